// A dropped GeoTIFF converted in the real window, then its output on the map
// panel. Before the drop, and for paths the page merely names, the preview
// commands refuse; after it, the archive's own tiles are drawn inside the
// map's view, which holds the file's location. The panel closes with Escape
// and is opened again for the screenshot.
//   ORVANE_TEST_DROP_PATHS  JSON array with the one path to drop
//   ORVANE_TEST_FORMAT      output format chosen on the card (pmtiles or cog)
const env = (name) => bridge.invoke("test:env", { name });
const [input] = JSON.parse(await env("ORVANE_TEST_DROP_PATHS"));
const format = (await env("ORVANE_TEST_FORMAT")) ?? "pmtiles";
const fileUri = (path) => "file://" + path.split("/").map(encodeURIComponent).join("/");
const card = () => document.querySelector("article");
const buttonNamed = (root, pattern) => [...(root?.querySelectorAll("button") ?? [])].find((b) => pattern.test(b.textContent.trim()));
const notAllowed = (path) => `this file was not dropped, chosen or written here, so it cannot be previewed: \u201c${path}\u201d`;
bridge.ready();
await waitFor(() => buttonNamed(document, /^Choose files$/), 10000, "the interface to render");

// Naming a path is not handing it over.
await expectRefusal("locate_path", { path: input }, notAllowed(input), "before the drop");
await expectRefusal("inspect_path", { path: input },
  `this file was not dropped or chosen here, so it cannot be inspected: \u201c${input}\u201d`, "inspect_path before the drop");
await expectRefusal("locate_path", { path: "/etc/passwd" }, notAllowed("/etc/passwd"), "a system file");
await expectRefusal("read_range", { token: "feedbeef", offset: 0, length: 1 }, "read_range: unknown file token: feedbeef", "a made-up token");

await bridge.invoke("test:drop", { type: "drop", uris: [fileUri(input)] });
await waitFor(() => card()?.dataset.status === "queued", 30000, "the card to be queued");
const select = card()?.querySelector("select");
if (select) {
  select.value = format;
  select.dispatchEvent(new Event("change", { bubbles: true }));
}
const located = await bridge.invoke("locate_path", { path: input });
check(located.bounds && located.location, `the dropped input has no place: ${JSON.stringify(located)}`);
check(buttonNamed(card(), /^Show on map$/), "a queued card offers no Show on map");
buttonNamed(document.querySelector("footer"), /^Convert all/)?.click();
await waitFor(() => ["done", "error"].includes(card()?.dataset.status), 90000, "the conversion");
equal(card()?.dataset.status, "done", `status after converting (${card()?.innerText})`);
const output = card()?.querySelector(".saved")?.getAttribute("title") ?? "";
check(output.endsWith(format === "cog" ? ".tif" : ".pmtiles"), `unexpected output ${output}`);

const view = () => document.querySelector(".map-view");
const drawnTiles = () => [...document.querySelectorAll(".archive-tiles img")].filter(drawnImage);
async function openPreview() {
  const started = performance.now();
  buttonNamed(card(), /^Preview$/)?.click();
  await waitFor(() => view()?.dataset.state === "shown", 20000, "the map panel");
  if (format === "pmtiles") await waitFor(() => drawnTiles().length > 0, 20000, "archive tiles drawn");
  else await waitFor(() => [...document.querySelectorAll("img.raster-image")].some(drawnImage), 20000, "the output's picture on the map");
  return performance.now() - started;
}
const firstMs = await openPreview();
check(document.activeElement?.classList.contains("map-close"), "the close button has no focus when the panel opens");

const bounds = JSON.parse(view()?.dataset.bounds ?? "null");
const place = JSON.parse(view()?.dataset.location ?? "null");
check(place, "the panel knows no location of the output");
if (bounds && place) {
  check(bounds.west <= place.lon && place.lon <= bounds.east && bounds.south <= place.lat && place.lat <= bounds.north,
        `the map's view ${JSON.stringify(bounds)} does not hold the location ${JSON.stringify(place)}`);
}
let paintedPixels = 0;
if (format === "pmtiles") {
  // The tiles are the archive's own pictures: some pixels are not transparent.
  const img = drawnTiles()[0];
  const canvas = document.createElement("canvas");
  canvas.width = img.naturalWidth;
  canvas.height = img.naturalHeight;
  const context = canvas.getContext("2d");
  context.drawImage(img, 0, 0);
  const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
  for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 0) paintedPixels++;
  check(paintedPixels > 0, "the first drawn tile is empty");
  check(document.querySelector(".map-zooms")?.textContent.startsWith("Zoom"), "the zoom range is not shown");
} else {
  equal(view()?.dataset.shown, "image", "what the map shows of the COG");
  const picture = document.querySelector("img.raster-image");
  check(picture?.naturalWidth === 512, `the picture is ${picture?.naturalWidth} pixels wide, not 512`);
}

// The output's token reads its bytes, within bounds only.
const out = await bridge.invoke("locate_path", { path: output });
check(typeof out.token === "string", "the output has no token");
const head = atob(await bridge.invoke("read_range", { token: out.token, offset: 0, length: 7 }));
if (format === "pmtiles") equal(head, "PMTiles", "first bytes of the archive");
await expectRefusal("read_range", { token: out.token, offset: out.sizeBytes + 1, length: 1 },
                    /^read_range: offset \d+ lies past the end of /, "an offset past the end");
await expectRefusal("read_range", { token: out.token, offset: 0, length: 4194305 },
                    "read_range: at most 4194304 bytes can be read at once, not 4194305", "a length over the cap");

// Escape closes the panel and gives the focus back to the card's button.
window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
await waitFor(() => !document.querySelector(".map-panel"), 3000, "Escape to close the panel");
check(document.activeElement?.textContent.trim() === "Preview", "the focus did not return to Preview");
const againMs = await openPreview();
await sleep(300);
const dark = matchMedia("(prefers-color-scheme: dark)").matches;
return verdict({ format, output, firstMs, againMs, tiles: drawnTiles().length, paintedPixels, dark });
