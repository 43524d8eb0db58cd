// A dropped file on the map panel, shown by its place rather than its own
// tiles: a point cloud, a tileset or vector data as a marker with its name
// (and the area it covers) at its inspected place; a local tileset with the sentence that
// says it has none; a vector archive repacked from MBTiles as its tiles and
// its zoom range. The marker's label is checked to lie inside the
// map on screen, and the place inside the map's view.
//   ORVANE_TEST_DROP_PATHS  JSON array with the one path to drop
//   ORVANE_TEST_CASE        pointcloud, pointcloud-assigned, tileset, local-tileset,
//                           vector or vector-pmtiles
const env = (name) => bridge.invoke("test:env", { name });
const [input] = JSON.parse(await env("ORVANE_TEST_DROP_PATHS"));
const kase = await env("ORVANE_TEST_CASE");
const cases = {
  // autzen-utm.las: NAD83 / UTM zone 10N, the centre of its header's bounds.
  pointcloud: { shown: "footprint", lon: -123.0687, lat: 44.0563 },
  // simple.laz has no coordinate system: placed by the one assigned on its card.
  "pointcloud-assigned": { assign: "2994", shown: "footprint", lon: -123.0687, lat: 44.0563 },
  tileset: { shown: "footprint", lon: -75.612, lat: 40.043 },
  // test_gpkg_nulls.gpkg: four points from 0° to 4° E and N.
  vector: { shown: "footprint", lon: 2, lat: 2 },
  "local-tileset": { shown: "none", note: "This tileset is local: it has no place on the globe, so the map cannot show it." },
  // The archive the test wrote: bounds 5.9° to 10.5° E, 45.8° to 47.8° N, zooms 0 to 2,
  // its layer named in the metadata: drawn as tiles (empty ones).
  "vector-pmtiles": { convert: true, shown: "tiles", lon: 8.2, lat: 46.8, zooms: "Zooms 0–2" },
};
const want = cases[kase];
check(want, `unknown case ${kase}`);
const fileUri = (path) => "file://" + path.split("/").map(encodeURIComponent).join("/");
const card = () => document.querySelector("article");
const buttonNamed = (root, pattern) => [...(root?.querySelectorAll("button") ?? [])].find((b) => pattern.test(b.textContent.trim()));
bridge.ready();
await waitFor(() => buttonNamed(document, /^Choose files$/), 10000, "the interface to render");
await bridge.invoke("test:drop", { type: "drop", uris: [fileUri(input)] });
await waitFor(() => ["ready", "queued", "invalid", "error"].includes(card()?.dataset.status), 30000, "the card");
if (want.assign) {
  const field = card()?.querySelector(".crs-field");
  check(field, `no coordinate system field on the card: ${card()?.innerText}`);
  if (field) {
    field.value = want.assign;
    field.dispatchEvent(new Event("input", { bubbles: true }));
    await frame();
    buttonNamed(card(), /^Assign$/)?.click();
    await waitFor(() => ["ready", "queued"].includes(card()?.dataset.status), 20000, "the assigned coordinate system");
  }
}
check(["ready", "queued"].includes(card()?.dataset.status), `the card is not accepted: ${card()?.innerText}`);
let name = input.slice(input.lastIndexOf("/") + 1);
if (want.convert) {
  buttonNamed(document.querySelector("footer"), /^Convert all/)?.click();
  await waitFor(() => ["done", "error"].includes(card()?.dataset.status), 90000, "the conversion");
  equal(card()?.dataset.status, "done", `status after converting (${card()?.innerText})`);
  const output = card()?.querySelector(".saved")?.getAttribute("title") ?? "";
  check(output.endsWith(".pmtiles"), `unexpected output ${output}`);
  name = output.slice(output.lastIndexOf("/") + 1);
  buttonNamed(card(), /^Preview$/)?.click();
} else {
  buttonNamed(card(), /^Show on map$/)?.click();
}
const view = () => document.querySelector(".map-view");
await waitFor(() => view()?.dataset.state === "shown", 20000, "the map panel");
// Drawn: two frames after the panel says so.
await frame();
await frame();
equal(view()?.dataset.shown, want.shown, "what the map shows");
const note = document.querySelector(".map-note")?.textContent ?? null;
equal(note, want.note ?? null, "the panel's note");
if (want.zooms) equal(document.querySelector(".map-zooms")?.textContent, want.zooms, "the zoom range");
const place = JSON.parse(view()?.dataset.location ?? "null");
const bounds = JSON.parse(view()?.dataset.bounds ?? "null");
if (want.lon === undefined) {
  check(!place, `a local tileset has a place: ${JSON.stringify(place)}`);
  check(!document.querySelector(".leaflet-tooltip"), "a local tileset has a marker");
} else {
  check(place && Math.abs(place.lat - want.lat) < 0.01 && Math.abs(place.lon - want.lon) < 0.01,
        `the place is ${JSON.stringify(place)}, not near ${want.lat}° N, ${want.lon}° E`);
  check(bounds && place && bounds.west <= place.lon && place.lon <= bounds.east &&
        bounds.south <= place.lat && place.lat <= bounds.north,
        `the map's view ${JSON.stringify(bounds)} does not hold the place ${JSON.stringify(place)}`);
  if (!want.convert) {
    // The marker's label, on screen inside the map.
    const label = [...document.querySelectorAll(".leaflet-tooltip")].find((t) => t.textContent === name);
    check(label, `no label ${name} at the marker`);
    const box = label?.getBoundingClientRect(), map = view()?.getBoundingClientRect();
    check(box && map && box.left >= map.left && box.right <= map.right && box.top >= map.top && box.bottom <= map.bottom,
          `the label ${JSON.stringify(box)} lies outside the map ${JSON.stringify(map)}`);
  }
}
const dark = matchMedia("(prefers-color-scheme: dark)").matches;
return verdict({ kase, name, place, bounds, note, dark });
