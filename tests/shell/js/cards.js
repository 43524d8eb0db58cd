// Paths dropped on the real window become job cards of the real interface
// that show what the native inspection found; "Convert all" turns one queued
// GeoTIFF into a COG next to its input, and that COG dropped again is ready
// as it is.
//   ORVANE_TEST_DROP_PATHS  JSON array of the absolute paths to drop
//   ORVANE_TEST_DROP        "call": the test hands them to the function a real
//                           drop ends in; "drag": it prints WAITING and the
//                           driver drags them in from another program.
const env = (name) => bridge.invoke("test:env", { name });
const dropped = JSON.parse(await env("ORVANE_TEST_DROP_PATHS"));
const mode = await env("ORVANE_TEST_DROP");
const folderOf = (path) => path.slice(0, path.lastIndexOf("/"));
const dir = folderOf(dropped[0]);
const fileUri = (path) => "file://" + path.split("/").map(encodeURIComponent).join("/");
const dropPaths = (paths) => bridge.invoke("test:drop", { type: "drop", uris: paths.map(fileUri) });

const cards = () => [...document.querySelectorAll("article")];
// Read from the DOM, not the rendering: cards out of view are not rendered.
const nameOf = (card) => card.querySelector(".card-name")?.textContent.trim();
const cardNamed = (name) => cards().find((card) => nameOf(card) === name);
const footer = () => document.querySelector("footer");
const buttonNamed = (root, pattern) => [...root.querySelectorAll("button")].find((b) => pattern.test(b.textContent.trim()));

// A card far down the queue is not rendered until it comes into view, so
// each one is scrolled to before its text is read.
async function readCard(card) {
  // Again while waiting: cards above it laid out for the first time may push it out of view.
  await waitFor(() => {
    card.scrollIntoView({ block: "nearest" });
    return card.innerText.trim() !== "";
  }, 5000, "a card to render once scrolled into view");
  const meta = card.querySelector(".card-meta");
  return {
    name: nameOf(card),
    status: card.dataset.status,
    meta: meta ? meta.innerText.split("•").map((part) => part.trim()).filter((part) => part !== "") : [],
    text: card.innerText,
  };
}

// Byte size text for the sizes this test meets (below 10 KB).
const sizeText = (bytes) => (bytes < 1024 ? `${bytes} B` : `${(bytes / 1024).toFixed(1)} KB`);

// What each accepted path must show: card name, meta line, status and the
// text that status shows.
const nogeorefMessage = "“byte_nogeoref.tif” isn't georeferenced (no location information). " +
  "This looks like a plain image, not a map.";
const expected = [
  { name: "byte.tif", meta: ["GeoTIFF", "736 B", "NAD27 / UTM zone 11N (EPSG:26711)"], status: "queued" },
  { name: "utmsmall.tif", meta: ["GeoTIFF", "10 KB", "NAD27 / UTM zone 11N (EPSG:26711)"], status: "queued" },
  { name: "byte_nogeoref.tif", meta: ["GeoTIFF", "546 B"], status: "invalid", shows: nogeorefMessage },
  { name: "byte.mbtiles", meta: ["MBTiles", "4.0 KB", "Web Mercator (EPSG:3857)"], status: "queued" },
  { name: "Usa_lod5.tpkx", meta: ["TPKX (Esri)", "379 KB", "Web Mercator (EPSG:3857)"], status: "queued" },
];
// The 3D Tiles entries: their names and kinds are fixed here; their verdict
// is the one the native inspection gives for the same path.
const tilesets = [
  { name: "valid.3tz", kind: "3D Tiles archive (.3tz)", path: `${dir}/valid.3tz`, acceptedAs: "ready" },
  { name: "Tileset", kind: "3D Tiles folder", path: `${dir}/Tileset`, acceptedAs: "queued" },
];
const statusText = { queued: "Output size about ", ready: "✓ Ready", invalid: "" };
const handoff = (usable) => `${usable === 1 ? "Your file is" : `${usable} files are`} ready for Orvane.`;

// The drop.
await waitFor(() => footer() && buttonNamed(document, /^Choose files$/), 10000, "the interface to render");
if (mode === "drag") await bridge.invoke("test:print", { text: "WAITING" });
else await dropPaths(dropped);
const dropAt = performance.now();
await waitFor(() => cards().length >= expected.length + tilesets.length, mode === "drag" ? 60000 : 20000,
  "a card per accepted path");
await waitFor(() => cards().every((card) => card.dataset.status !== "validating"), 30000, "the inspections");
const inspectMs = Math.round(performance.now() - dropAt);
// Dropped, the tilesets may be inspected by the page itself too.
for (const t of tilesets) {
  const native = await bridge.invoke("inspect_path", { path: t.path });
  const ok = native.validation.code === "ok";
  expected.push({ name: t.name, kind: t.kind, status: ok ? t.acceptedAs : "invalid",
    shows: ok ? native.detail : native.validation.message });
}

// A dropped raster's tiles are sampled through the window for its estimate;
// a raster that was not handed over is not.
const sampleReq = (path) => ({ req: { id: "s", inputPath: path, kind: "geotiff", outputFormat: "pmtiles",
  outputDir: folderOf(path), reproject: false } });
const sampled = await bridge.invoke("sample_tiles", sampleReq(`${dir}/byte.tif`));
check(sampled.filled >= 1 && sampled.meanTileBytes > 0 && sampled.windowBytes > 0,
  `sample_tiles of byte.tif answered ${JSON.stringify(sampled)}`);
await expectRefusal("sample_tiles", sampleReq("/etc/passwd"), undefined, "a file not handed over");

const seen = [];
for (const card of cards()) seen.push(await readCard(card));
equal(seen.map((c) => c.name), expected.map((e) => e.name), "cards (the .txt left out, tileset.json as its folder)");
for (const want of expected) {
  const card = seen.find((c) => c.name === want.name);
  if (!card) continue;
  if (want.meta) equal(card.meta, want.meta, `meta line of ${want.name}`);
  else equal(card.meta[0], want.kind, `kind on the meta line of ${want.name}`);
  check(!card.meta.includes("Inspecting…"), `${want.name} still says Inspecting…`);
  equal(card.status, want.status, `status of ${want.name}`);
  for (const text of [statusText[want.status], want.shows]) {
    if (text) check(card.text.includes(text), `${want.name} (${want.status}) does not show ${JSON.stringify(text)}: ${JSON.stringify(card.text)}`);
  }
}
const count = (status) => expected.filter((e) => e.status === status).length;
const summary = [`${expected.length} files`];
if (count("queued") > 0) summary.push(`${count("queued")} to convert`);
if (count("ready") > 0) summary.push(`${count("ready")} ready as-is`);
// The text, not its lines: the summary puts its counts under the number of files.
check(footer().textContent.includes(summary.join(" · ")), `summary is not ${summary.join(" · ")}: ${footer().textContent}`);

// Only byte.tif stays queued: the other queued cards are removed with their ✕.
for (const want of expected.filter((e) => e.status === "queued" && e.name !== "byte.tif")) {
  const card = cardNamed(want.name);
  card?.querySelector('button[aria-label="Remove"]')?.click();
  await waitFor(() => !cardNamed(want.name), 5000, `${want.name} to be removed`);
}
const convertAll = buttonNamed(footer(), /^Convert all/);
equal(convertAll?.textContent.trim(), "Convert all (1)", "the convert button with one queued job");

// Convert, noting every state the card and the button go through.
const states = new Set();
const note = () => {
  const card = cardNamed("byte.tif");
  if (card?.dataset.status === "converting") {
    states.add("converting");
    if (buttonNamed(card, /^Cancel$/)) states.add("cancel button");
    if (card.querySelector('[role="progressbar"]')) states.add("progress bar");
  }
  if (buttonNamed(footer(), /^Converting…$/)) states.add("button Converting…");
};
const observer = new MutationObserver(note);
observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
const convertAt = performance.now();
convertAll?.click();
await waitFor(() => cardNamed("byte.tif")?.dataset.status !== "queued" && cardNamed("byte.tif")?.dataset.status !== "converting",
  60000, "the conversion to end");
observer.disconnect();
const convertMs = Math.round(performance.now() - convertAt);
equal([...states].sort(), ["button Converting…", "cancel button", "converting", "progress bar"], "states seen while converting");

const output = `${dir}/byte_cog.tif`;
const done = await readCard(cardNamed("byte.tif"));
equal(done.status, "done", "status after the conversion");
check(done.text.includes("✓ Done"), `no "✓ Done" on the converted card: ${JSON.stringify(done.text)}`);
// The text, not its lines: the path is laid out in two parts that shorten in the middle.
check(cardNamed("byte.tif").textContent.includes(`Saved → ${output}`), `the card does not say Saved → ${output}: ${JSON.stringify(done.text)}`);
const written = await bridge.invoke("inspect_path", { path: output });
check(written.sizeBytes > 0, `the output ${output} is missing or empty`);
check(done.text.includes(sizeText(written.sizeBytes)), `the card does not show the output size ${sizeText(written.sizeBytes)}`);
const readyBefore = count("ready");
check(document.body.innerText.includes(handoff(readyBefore + 1)), `no hand-off banner "${handoff(readyBefore + 1)}"`);

// The COG just written, dropped in, is ready as it is.
await dropPaths([output]);
await waitFor(() => cardNamed("byte_cog.tif")?.dataset.status && cardNamed("byte_cog.tif").dataset.status !== "validating",
  20000, "the written COG to be inspected");
const cog = await readCard(cardNamed("byte_cog.tif"));
equal([cog.status, cog.meta[0]], ["ready", "COG"], "the written COG's status and kind");
for (const text of ["✓ Ready", "✓ Already a Cloud-Optimized GeoTIFF — ready to use in Orvane as-is. No conversion needed."]) {
  check(cog.text.includes(text), `the written COG's card does not show ${JSON.stringify(text)}: ${JSON.stringify(cog.text)}`);
}
check(footer().textContent.includes(`${readyBefore + 1} ready as-is · 1 done`), `summary after the second drop: ${footer().textContent}`);
check(document.body.innerText.includes(handoff(readyBefore + 2)), `no hand-off banner "${handoff(readyBefore + 2)}"`);

return verdict({ mode, cards: seen.map((c) => `${c.name}: ${c.status}`), output, inspectMs, convertMs });
