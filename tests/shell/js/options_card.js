// A raster without a coordinate system and a raster with one, dropped on the
// real window: the first is given EPSG:32618 on its card (an unknown code
// first gives its sentence), the second a zoom range of z7 only, both are
// switched to PMTiles and converted.
//   ORVANE_TEST_DROP_PATHS  JSON array of the absolute paths to drop
const env = (name) => bridge.invoke("test:env", { name });
const dropped = JSON.parse(await env("ORVANE_TEST_DROP_PATHS"));
const fileUri = (path) => "file://" + path.split("/").map(encodeURIComponent).join("/");
const cards = () => [...document.querySelectorAll("article")];
const nameOf = (card) => card.querySelector(".card-name")?.textContent.trim();
const cardNamed = (name) => cards().find((card) => nameOf(card) === name);
const footer = () => document.querySelector("footer");
const buttonNamed = (root, pattern) => [...root.querySelectorAll("button")].find((b) => pattern.test(b.textContent.trim()));
// Typed, then committed as leaving the field would.
const type = (input, value) => {
  input.value = value;
  input.dispatchEvent(new Event("input", { bubbles: true }));
  input.dispatchEvent(new Event("change", { bubbles: true }));
};
const choose = (select, value) => {
  select.value = value;
  select.dispatchEvent(new Event("change", { bubbles: true }));
};

await waitFor(() => footer() && buttonNamed(document, /^Choose files$/), 10000, "the interface to render");
await bridge.invoke("test:drop", { type: "drop", uris: dropped.map(fileUri) });
await waitFor(() => cards().length >= 2 && cards().every((c) => c.dataset.status !== "validating"), 30000, "the inspections");
equal(cardNamed("stripped.tif")?.dataset.status, "invalid", "status of stripped.tif");
equal(cardNamed("ranged.tif")?.dataset.status, "queued", "status of ranged.tif");

const stripped = cardNamed("stripped.tif");
const field = stripped.querySelector(".crs-field");
check(field, "no coordinate system field on the rejected card");
type(field, "999999");
await frame();
buttonNamed(stripped, /^Assign$/).click();
await waitFor(() => stripped.querySelector(".crs-error"), 20000, "the unknown code's sentence");
equal(stripped.querySelector(".crs-error").textContent, "unknown coordinate system: EPSG:999999 is not in GDAL's EPSG database", "sentence");
type(stripped.querySelector(".crs-field"), "32618");
await frame();
buttonNamed(stripped, /^Assign$/).click();
await waitFor(() => cardNamed("stripped.tif")?.dataset.status === "queued", 20000, "the assigned coordinate system");
const placed = cardNamed("stripped.tif");
check(placed.innerText.includes("Coordinate system assigned: EPSG:32618"), `no note: ${placed.innerText}`);
check(placed.innerText.includes("WGS 84 / UTM zone 18N"), `no name: ${placed.innerText}`);
choose(placed.querySelector("select"), "pmtiles");

const ranged = cardNamed("ranged.tif");
choose(ranged.querySelector("select"), "pmtiles");
await frame();
ranged.querySelector(".zoom input[type=checkbox]").click();
await frame();
type(ranged.querySelector('input[aria-label="Lowest zoom level"]'), "7");
await frame();
type(ranged.querySelector('input[aria-label="Highest zoom level"]'), "7");
await frame(); await frame();

buttonNamed(footer(), /^Convert all/)?.click();
const finished = (name) => !["queued", "converting"].includes(cardNamed(name)?.dataset.status);
await waitFor(() => finished("stripped.tif") && finished("ranged.tif"), 60000, "both conversions");
for (const name of ["stripped.tif", "ranged.tif"]) {
  equal(cardNamed(name)?.dataset.status, "done", `status of ${name} after converting: ${cardNamed(name)?.innerText}`);
}
await frame(); await frame();
return verdict({ cards: cards().map((c) => `${nameOf(c)}: ${c.dataset.status}`) });
