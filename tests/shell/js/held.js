// Events sent before the page is ready are held, then delivered in order.
const got = [];
bridge.listen("test:burst", (p) => got.push(p.i));
await bridge.invoke("test:burst", { count: 5 });
await sleep(300);
equal(got, [], "events before ready()");
bridge.ready();
await waitFor(() => got.length === 5, 2000, "held events");
equal(got, [0, 1, 2, 3, 4], "held events after ready()");

// A burst that takes the page longer than one delivery slice (a listener
// that works 2 ms now and then): every event still arrives, in order, before
// the answer of the command that sent them.
const burst = [];
let inOrder = true;
const stop = bridge.listen("test:burst", (p) => {
  if (p.i !== burst.length) inOrder = false;
  burst.push(p.i);
  if (p.i % 500 === 0) { const end = performance.now() + 2; while (performance.now() < end); }
});
const answer = await bridge.invoke("test:burst", { count: 30000 });
equal(burst.length, 30000, "events received before the answer");
check(inOrder, "burst events out of order");
equal(answer.count, 30000, "burst answer");
stop();
return verdict();
