// A GeoPackage, an MBTiles of vector tiles and a Shapefile with its companion
// files dropped on the real window: the companions go with the .shp (no card,
// no notice), the vector cards list the layers and name the coordinate
// system once, "Convert all" makes a vector PMTiles of each (the MBTiles
// repacked), and each output's features are drawn on the map panel. The window is saved with the finished cards, with the points on the
// map and, at the end (run with --hold), with the countries on the map.
//   ORVANE_TEST_DROP_PATHS  JSON array: the GeoPackage, the MBTiles, then the Shapefile's files, its .shp last
//   ORVANE_TEST_SHOTS       screenshot path prefix (…-cards.png and …-map-STEM.png of the first
//                           two outputs are added; the last one is the script's own screenshot)
const env = (name) => bridge.invoke("test:env", { name });
const dropped = JSON.parse(await env("ORVANE_TEST_DROP_PATHS"));
const shots = await env("ORVANE_TEST_SHOTS");
const fileUri = (path) => "file://" + path.split("/").map(encodeURIComponent).join("/");
const nameOfPath = (path) => path.slice(path.lastIndexOf("/") + 1);
const cards = () => [...document.querySelectorAll("article")];
const cardNamed = (name) => cards().find((card) => card.querySelector(".card-name")?.textContent.trim() === name);
const footer = () => document.querySelector("footer");
const buttonNamed = (root, pattern) => [...(root?.querySelectorAll("button") ?? [])].find((b) => pattern.test(b.textContent.trim()));
const settled = () => cards().every((c) => !["validating", "converting"].includes(c.dataset.status));
const page = () => document.body.innerText.slice(0, 400);
const companion = (path) => /\.(cpg|dbf|prj|shx)$/i.test(path);
const names = dropped.filter((path) => !companion(path)).map(nameOfPath);
const layers = {
  "test_gpkg_nulls.gpkg": "test_gpkg_nulls",
  "countries.mbtiles": "naturalearth_lowres",
  "naturalearth_lowres.shp": "naturalearth_lowres",
};

bridge.ready();
await waitFor(() => footer() && buttonNamed(document, /^Choose files$/), 10000, "the interface to render");
await bridge.invoke("test:drop", { type: "drop", uris: dropped.map(fileUri) });
await waitFor(() => cards().length >= names.length && settled(), 30000, `the inspections (page: ${page()})`);
equal(cards().length, names.length, `cards for ${dropped.length} files of ${names.length} maps`);
equal(document.querySelector(".notice-text")?.textContent ?? null, null, "notice after the Shapefile's files were dropped with it");
for (const name of names) {
  const card = cardNamed(name);
  if (!check(card, `no card for ${name}; the page reads: ${page()}`)) continue;
  equal(card.dataset.status, "queued", `status of ${name} (${card.innerText})`);
  if (name.endsWith(".mbtiles")) continue;
  const meta = card.querySelector(".card-meta")?.textContent ?? "";
  equal(meta.split("WGS 84").length - 1, 1, `times the meta line of ${name} names WGS 84 (${meta})`);
  check(card.querySelector(".vector-layers")?.textContent.includes(layers[name]), `${name}'s card does not list its layer`);
}
if (failures.length) return verdict({ cards: cards().map((c) => c.innerText) });

buttonNamed(footer(), /^Convert all/)?.click();
await waitFor(() => settled() && cards().every((c) => c.dataset.status !== "queued"), 120000, "the conversions");
for (const name of names) equal(cardNamed(name)?.dataset.status, "done", `status of ${name} after converting (${cardNamed(name)?.innerText})`);
await frame(); await frame();
await bridge.invoke("test:screenshot", { width: 900, height: 740, path: `${shots}-cards.png` });

const view = () => document.querySelector(".map-view");
// Pixels the vector tiles painted inside the map (their canvases are
// transparent elsewhere; tiles are made only inside the archive's bounds).
function painted() {
  const map = view().getBoundingClientRect();
  let count = 0;
  for (const canvas of document.querySelectorAll(".vector-tiles canvas")) {
    const tile = canvas.getBoundingClientRect();
    if (tile.width === 0 || canvas.width === 0) continue;
    const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    const scale = canvas.width / tile.width;
    for (let y = 0; y < canvas.height; y += 2) {
      for (let x = 0; x < canvas.width; x += 2) {
        const px = tile.left + x / scale, py = tile.top + y / scale;
        if (px < map.left || px > map.right || py < map.top || py > map.bottom) continue;
        if (pixels[(y * canvas.width + x) * 4 + 3] > 0) count++;
      }
    }
  }
  return count;
}
const results = {};
for (const name of names) {
  const card = cardNamed(name);
  const started = performance.now();
  buttonNamed(card, /^Preview$/)?.click();
  await waitFor(() => view()?.dataset.state === "shown", 20000, `the map panel of ${name}`);
  equal(view()?.dataset.shown, "tiles", `what the map shows of ${name}'s output`);
  equal(document.querySelector(".map-note")?.textContent ?? null, null, `the note on ${name}'s map`);
  equal([...document.querySelectorAll(".map-legend li")].map((li) => li.textContent), [layers[name]], `the legend of ${name}'s map`);
  await waitFor(() => view()?.dataset.drawn === "yes", 20000, `${name}'s first tile drawn`);
  // Every tile in view drawn (the view is fitted again as the panel settles).
  const tiles = () => [...document.querySelectorAll(".vector-tiles canvas")];
  await waitFor(() => tiles().length > 0 && tiles().every((t) => t.classList.contains("leaflet-tile-loaded")), 10000,
                `${name}'s tiles drawn`);
  results[name] = { painted: painted(), drawnMs: Math.round(performance.now() - started) };
  // The window shows drawn canvases a little later than the page has them.
  await sleep(300);
  check(results[name].painted > 0, `no feature of ${name} was drawn on the map`);
  if (name !== names[names.length - 1]) {
    await bridge.invoke("test:screenshot", { width: 900, height: 740, path: `${shots}-map-${name.slice(0, name.lastIndexOf("."))}.png` });
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    await waitFor(() => !document.querySelector(".map-panel"), 3000, "Escape to close the panel");
  }
}
const dark = matchMedia("(prefers-color-scheme: dark)").matches;
return verdict({ shown: results, dark });
