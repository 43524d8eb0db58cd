// Events sent before the page is ready are held, then delivered in order.
const got = [];
bridge.listen("test:burst", (p) => got.push(p.i));
await bridge.invoke("test:burst", { count: 5 });
await sleep(300);
equal(got, [], "events before ready()");
bridge.ready();
await waitFor(() => got.length === 5, 2000, "held events");
equal(got, [0, 1, 2, 3, 4], "held events after ready()");
return verdict();
