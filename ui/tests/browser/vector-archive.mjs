// A small vector PMTiles archive for the map panel's tests: one tile at zoom
// 0 holding three layers over central Europe — "areas" (a polygon), "roads"
// (a line) and "places" (two points) — and the layers listed in its metadata.
import { writeArchive } from "../../scripts/sample-archive.mjs";

export const vectorBounds = { west: 5, south: 44, east: 15, north: 52 };
export const vectorLayers = ["areas", "roads", "places"];

const EXTENT = 4096;

function varint(out, value) {
  while (value >= 0x80) {
    out.push((value & 0x7f) | 0x80);
    value = Math.floor(value / 128);
  }
  out.push(value);
}
function field(out, number, bytes) {
  varint(out, (number << 3) | 2);
  varint(out, bytes.length);
  out.push(...bytes);
}
function packed(values) {
  const out = [];
  for (const v of values) varint(out, v);
  return out;
}
const zigzag = (n) => (n << 1) ^ (n >> 31);
const command = (id, count) => (id & 7) | (count << 3);

// Zoom 0 tile coordinates of a longitude and latitude.
function tileXY([lon, lat]) {
  const r = (lat * Math.PI) / 180;
  return [
    Math.round(((lon + 180) / 360) * EXTENT),
    Math.round(((1 - Math.log(Math.tan(r) + 1 / Math.cos(r)) / Math.PI) / 2) * EXTENT),
  ];
}

// The geometry commands of one feature: `parts` of [lon, lat] points.
function geometry(type, parts) {
  const out = [];
  let [cx, cy] = [0, 0];
  const moveBy = ([x, y]) => {
    out.push(zigzag(x - cx), zigzag(y - cy));
    [cx, cy] = [x, y];
  };
  for (const part of parts) {
    const points = part.map(tileXY);
    out.push(command(1, 1));
    moveBy(points[0]);
    if (points.length > 1) {
      out.push(command(2, points.length - 1));
      points.slice(1).forEach(moveBy);
    }
    if (type === 3) out.push(command(7, 1));
  }
  return out;
}

function layer(name, features) {
  const out = [];
  varint(out, (15 << 3) | 0);
  varint(out, 2);
  field(out, 1, [...Buffer.from(name)]);
  features.forEach(([type, parts], i) => {
    const feature = [];
    varint(feature, (1 << 3) | 0);
    varint(feature, i + 1);
    varint(feature, (3 << 3) | 0);
    varint(feature, type);
    field(feature, 4, packed(geometry(type, parts)));
    field(out, 2, feature);
  });
  varint(out, (5 << 3) | 0);
  varint(out, EXTENT);
  return out;
}

export function vectorArchive() {
  const tile = [];
  // A clockwise ring on screen (y grows southwards), as the format wants.
  field(tile, 3, layer("areas", [[3, [[[6, 51], [14, 51], [14, 45], [6, 45]]]]]));
  field(tile, 3, layer("roads", [[2, [[[5.5, 44.5], [10, 48], [14.5, 51.5]]]]]));
  field(tile, 3, layer("places", [[1, [[[7, 47]]]], [1, [[[12, 49]]]]]));
  return writeArchive({
    tiles: [{ z: 0, x: 0, y: 0, data: Buffer.from(tile) }],
    tileType: 1,
    metadata: { name: "vector sample", vector_layers: vectorLayers.map((id) => ({ id, fields: {} })) },
    minZoom: 0,
    maxZoom: 0,
    bounds: vectorBounds,
  });
}
