// Waits for a real drop from another program and compares what arrived with
// the paths the test dragged (ORVANE_TEST_DROP_PATHS, a JSON array).
const expected = JSON.parse(await bridge.invoke("test:env", { name: "ORVANE_TEST_DROP_PATHS" }));
const events = [];
bridge.listen("window:drag-drop", (p) => events.push(p));
bridge.ready();
await bridge.invoke("test:print", { text: "WAITING" });
await waitFor(() => events.some((e) => e.type === "drop"), 60000, "a drop");
const types = events.map((e) => e.type);
const enter = events.find((e) => e.type === "enter");
const drop = events.find((e) => e.type === "drop");
equal(types[0], "enter", "first event");
equal(enter && enter.paths, expected, "paths on enter");
equal(drop && drop.paths, expected, "paths on drop");
check(types.includes("over"), `no "over" events: ${types.join(",")}`);
check(!types.includes("leave"), `a drop was reported as a leave: ${types.join(",")}`);
check(events.filter((e) => e.type !== "enter" && e.type !== "drop").every((e) => e.paths.length === 0),
  "paths on over/leave");
return verdict({ types: [...new Set(types)] });
