// A dropped 3D Tiles tileset folder on the map: "Show on map" on its card
// puts a marker with its name at the root's position, inside the map's view.
//   ORVANE_TEST_DROP_PATHS  JSON array with the folder to drop
const env = (name) => bridge.invoke("test:env", { name });
const [folder] = JSON.parse(await env("ORVANE_TEST_DROP_PATHS"));
const name = folder.slice(folder.lastIndexOf("/") + 1);
const fileUri = (path) => "file://" + path.split("/").map(encodeURIComponent).join("/");
const card = () => document.querySelector("article");
const buttonNamed = (root, pattern) => [...(root?.querySelectorAll("button") ?? [])].find((b) => pattern.test(b.textContent.trim()));
bridge.ready();
await waitFor(() => buttonNamed(document, /^Choose files$/), 10000, "the interface to render");
await bridge.invoke("test:drop", { type: "drop", uris: [fileUri(folder)] });
await waitFor(() => ["ready", "queued"].includes(card()?.dataset.status), 30000, "the tileset's card");
buttonNamed(card(), /^Show on map$/)?.click();
const view = () => document.querySelector(".map-view");
await waitFor(() => view()?.dataset.state === "shown", 20000, "the map panel");
equal(view()?.dataset.shown, "marker", "what the map shows of the tileset");
const place = JSON.parse(view()?.dataset.location ?? "null");
check(place && Math.abs(place.lat - 40.043) < 0.01 && Math.abs(place.lon + 75.612) < 0.01,
      `the marker is at ${JSON.stringify(place)}, not near 40.043° N, 75.612° W`);
await sleep(300);
const bounds = JSON.parse(view()?.dataset.bounds ?? "null");
if (bounds && place) {
  check(bounds.west <= place.lon && place.lon <= bounds.east && bounds.south <= place.lat && place.lat <= bounds.north,
        `the map's view ${JSON.stringify(bounds)} does not hold the marker ${JSON.stringify(place)}`);
}
check([...document.querySelectorAll(".leaflet-tooltip")].some((t) => t.textContent === name), `no label ${name} at the marker`);
return verdict({ place, bounds });
