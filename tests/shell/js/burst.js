// 10,000 events from a worker thread: main-thread time spent delivering them
// and whether the page keeps painting meanwhile; then the same number sent
// one script evaluation each, for comparison.
bridge.ready();
const count = 10000;

async function measure(start, eventName, counter) {
  let frames = 0, last = performance.now(), longest = 0, running = true;
  const tick = (now) => {
    frames++; longest = Math.max(longest, now - last); last = now;
    if (running) requestAnimationFrame(tick);
  };
  await frame();
  last = performance.now();
  requestAnimationFrame(tick);
  const t0 = performance.now();
  const startAnswer = await start();
  await waitFor(() => counter() >= count, 30000, `${count} ${eventName} events`);
  const elapsed = performance.now() - t0;
  await frame();
  running = false;
  return { elapsedMs: elapsed, frames, longestFrameGapMs: longest, startAnswer };
}

await sleep(300);  // let the interface settle
let idleFrames = 0;
{
  let on = true;
  const tick = () => { idleFrames++; if (on) requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  await sleep(500);
  on = false;
}

let batchedGot = 0;
bridge.listen("test:burst", () => batchedGot++);
const before = await bridge.invoke("test:event-stats");
const batched = await measure(() => bridge.invoke("test:burst", { count }), "batched", () => batchedGot);
const after = await bridge.invoke("test:event-stats");
batched.mainThreadMs = after.mainThreadMs - before.mainThreadMs;
batched.flushes = after.flushes - before.flushes;

let naiveGot = 0;
bridge.listen("test:naive", () => naiveGot++);
const naive = await measure(() => bridge.invoke("test:naive-burst", { count }), "naive", () => naiveGot);
naive.mainThreadMs = naive.startAnswer;

return verdict({ idleFramesPer500ms: idleFrames, batched, naive });
