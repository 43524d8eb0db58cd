// Benchmark in the real window: from pressing "Preview" to the first archive
// tile drawn, for the PMTiles made from a dropped ~100 MB MBTiles, beside the
// time the same page takes to draw one plain image of the map's size.
//   ORVANE_TEST_DROP_PATHS  JSON array with the MBTiles to drop
//   ORVANE_BENCH_RUNS       runs of each measurement (default 7)
const env = (name) => bridge.invoke("test:env", { name });
const [input] = JSON.parse(await env("ORVANE_TEST_DROP_PATHS"));
const runs = Number((await env("ORVANE_BENCH_RUNS")) ?? 7);
const fileUri = (path) => "file://" + path.split("/").map(encodeURIComponent).join("/");
const card = () => document.querySelector("article");
const buttonNamed = (root, pattern) => [...(root?.querySelectorAll("button") ?? [])].find((b) => pattern.test(b.textContent.trim()));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const drawn = (selector) => [...document.querySelectorAll(selector)].some(drawnImage);
// The window paints on other threads: the animation frame after the one that
// drew a change comes once that change has been painted and shown.
const painted = () => frame().then(frame);
bridge.ready();
await waitFor(() => buttonNamed(document, /^Choose files$/), 10000, "the interface to render");
await bridge.invoke("test:drop", { type: "drop", uris: [fileUri(input)] });
await waitFor(() => card()?.dataset.status === "queued", 60000, "the MBTiles card");
buttonNamed(document.querySelector("footer"), /^Convert all/)?.click();
await waitFor(() => ["done", "error"].includes(card()?.dataset.status), 120000, "the conversion");
equal(card()?.dataset.status, "done", "status after converting");
const output = card()?.querySelector(".saved")?.getAttribute("title") ?? "";
const sizeBytes = (await bridge.invoke("locate_path", { path: output })).sizeBytes;

const phases = { mapBuilt: [], archiveOpened: [], frame: [] };
const plainFrame = [];
async function previewOnce() {
  const started = performance.now();
  buttonNamed(card(), /^Preview$/).click();
  await waitFor(() => document.querySelector(".map-view .leaflet-pane"), 20000, "the map");
  phases.mapBuilt.push(performance.now() - started);
  await waitFor(() => document.querySelector(".map-view")?.dataset.shown === "tiles", 20000, "the archive's header");
  phases.archiveOpened.push(performance.now() - started);
  await waitFor(() => drawn(".archive-tiles img"), 20000, "archive tiles");
  phases.frame.push((await frame()) - started);
  await frame();
  const ms = performance.now() - started;
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
  await waitFor(() => !document.querySelector(".map-panel"), 5000, "the panel to close");
  await painted();
  return ms;
}

// The baseline: one plain PNG of the map's size, from a blob as the tiles
// are, in a layer like the panel's.
const canvas = document.createElement("canvas");
canvas.width = 930;
canvas.height = 640;
const context = canvas.getContext("2d");
const noise = context.createImageData(canvas.width, canvas.height);
for (let i = 0; i < noise.data.length; i++) noise.data[i] = (i * 2654435761) >>> 24;
context.putImageData(noise, 0, 0);
const picture = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
async function plainOnce() {
  const started = performance.now();
  const layer = document.createElement("div");
  layer.className = "map-layer";
  const img = document.createElement("img");
  img.className = "plain-image";
  img.src = URL.createObjectURL(picture);
  layer.append(img);
  document.body.append(layer);
  await waitFor(() => drawn(".plain-image"), 20000, "the plain image");
  plainFrame.push((await frame()) - started);
  await frame();
  const ms = performance.now() - started;
  URL.revokeObjectURL(img.src);
  layer.remove();
  await painted();
  return ms;
}

const firstMs = await previewOnce();  // also loads the panel's code
const preview = [], plain = [];
for (let i = 0; i < runs; i++) {
  plain.push(await plainOnce());
  preview.push(await previewOnce());
}
return verdict({
  archiveMB: sizeBytes / 1048576,
  firstOpenMs: firstMs,
  previewMedianMs: median(preview),
  plainImageMedianMs: median(plain),
  plainImageBytes: picture.size,
  ratio: median(preview) / median(plain),
  previewFrameMedianMs: median(phases.frame.slice(1)),
  plainImageFrameMedianMs: median(plainFrame),
  mapBuiltMedianMs: median(phases.mapBuilt.slice(1)),
  archiveOpenedMedianMs: median(phases.archiveOpened.slice(1)),
  preview,
  plain,
});
