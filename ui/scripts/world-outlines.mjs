// Vite plugin: the module "virtual:world-outlines" holds Natural Earth's
// coastlines and country borders (world-atlas, 1:110m) as GeoJSON lines with
// coordinates rounded to 0.01° and split at the 180° meridian, made from the
// TopoJSON when the interface is built.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { mesh } from "topojson-client";

const require = createRequire(import.meta.url);
const id = "virtual:world-outlines";
const resolved = "\0" + id;

const round = (lines) => lines.map((line) => line.map(([x, y]) => [Math.round(x * 100) / 100, Math.round(y * 100) / 100]));

// Natural Earth cuts what crosses the 180° meridian and stores the cut's two
// sides at -180 and 180 in one line: drawn as they are, such steps run across
// the whole map. Lines are split there, and the cut itself (a piece along the
// meridian) is left out.
const onMeridian = ([x1], [x2]) => Math.abs(x1) === 180 && x1 === x2;
function splitAtMeridian(lines) {
  const split = [];
  for (const line of lines) {
    let part = [line[0]];
    for (let i = 1; i < line.length; i++) {
      const [a, b] = [line[i - 1], line[i]];
      if (Math.abs(b[0] - a[0]) > 180 || onMeridian(a, b)) {
        if (part.length > 1) split.push(part);
        part = [b];
      } else {
        part.push(b);
      }
    }
    if (part.length > 1) split.push(part);
  }
  return split;
}

function outlines() {
  const land = JSON.parse(readFileSync(require.resolve("world-atlas/land-110m.json"), "utf8"));
  const countries = JSON.parse(readFileSync(require.resolve("world-atlas/countries-110m.json"), "utf8"));
  const coastlines = mesh(land, land.objects.land);
  const borders = mesh(countries, countries.objects.countries, (a, b) => a !== b);
  return {
    coastlines: { type: "MultiLineString", coordinates: splitAtMeridian(round(coastlines.coordinates)) },
    borders: { type: "MultiLineString", coordinates: splitAtMeridian(round(borders.coordinates)) },
  };
}

export function worldOutlines() {
  return {
    name: "world-outlines",
    resolveId: (source) => (source === id ? resolved : null),
    load: (source) => (source === resolved ? `export default ${JSON.stringify(outlines())};` : null),
  };
}
