// Vite plugin: the module "virtual:world-outlines" holds Natural Earth's
// coastlines and country borders (world-atlas, 1:110m) as GeoJSON lines with
// coordinates rounded to 0.01°, made from the TopoJSON when the interface is built.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { mesh } from "topojson-client";

const require = createRequire(import.meta.url);
const id = "virtual:world-outlines";
const resolved = "\0" + id;

const round = (lines) => lines.map((line) => line.map(([x, y]) => [Math.round(x * 100) / 100, Math.round(y * 100) / 100]));

function outlines() {
  const land = JSON.parse(readFileSync(require.resolve("world-atlas/land-110m.json"), "utf8"));
  const countries = JSON.parse(readFileSync(require.resolve("world-atlas/countries-110m.json"), "utf8"));
  const coastlines = mesh(land, land.objects.land);
  const borders = mesh(countries, countries.objects.countries, (a, b) => a !== b);
  return {
    coastlines: { type: "MultiLineString", coordinates: round(coastlines.coordinates) },
    borders: { type: "MultiLineString", coordinates: round(borders.coordinates) },
  };
}

export function worldOutlines() {
  return {
    name: "world-outlines",
    resolveId: (source) => (source === id ? resolved : null),
    load: (source) => (source === resolved ? `export default ${JSON.stringify(outlines())};` : null),
  };
}
