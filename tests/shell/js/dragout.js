// A converted output dragged out of the real window: a raster dropped on it
// is converted to a COG; the verdict gives where its card's saved line is,
// for the driver to drag it from there onto another program's window.
//   ORVANE_TEST_DROP_PATHS  JSON array: the raster
const dropped = JSON.parse(await bridge.invoke("test:env", { name: "ORVANE_TEST_DROP_PATHS" }));
const fileUri = (path) => "file://" + path.split("/").map(encodeURIComponent).join("/");
const card = () => document.querySelector("article");
await waitFor(() => document.querySelector("footer"), 10000, "the interface to render");
await bridge.invoke("test:drop", { type: "drop", uris: dropped.map(fileUri) });
await waitFor(() => card()?.dataset.status === "queued", 20000, "the inspection");
[...document.querySelectorAll("footer button")].find((b) => /^Convert all/.test(b.textContent)).click();
await waitFor(() => card()?.dataset.status === "done", 60000, "the conversion");
await frame(); await frame();
const saved = card().querySelector(".saved");
check(saved?.draggable, "the saved line cannot be dragged");
const box = saved.getBoundingClientRect();
return verdict({ x: Math.round(box.left + 40), y: Math.round(box.top + box.height / 2) });
