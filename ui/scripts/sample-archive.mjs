// Vite plugin: the module "virtual:sample-archive" holds the small PMTiles
// archive that the browser preview's map panel shows: raster tiles of zooms
// 0 to 4 over a patch of central Europe, each a tinted square with a border,
// written here when the interface is built.
import { deflateSync } from "node:zlib";
import { zxyToTileId } from "pmtiles";

const id = "virtual:sample-archive";
const resolved = "\0" + id;
export const bounds = { west: 5, south: 44, east: 15, north: 52 };
const maxZoom = 4;

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "latin1");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
function png(size, pixel) {
  const rows = Buffer.alloc(size * (1 + size * 4));
  for (let y = 0; y < size; y++) {
    rows[y * (1 + size * 4)] = 0;
    for (let x = 0; x < size; x++) rows.set(pixel(x, y), y * (1 + size * 4) + 1 + x * 4);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}
function tileRange(z) {
  const n = 2 ** z;
  const x = (lon) => Math.min(n - 1, Math.floor(((lon + 180) / 360) * n));
  const y = (lat) => {
    const r = (lat * Math.PI) / 180;
    return Math.min(n - 1, Math.floor(((1 - Math.log(Math.tan(r) + 1 / Math.cos(r)) / Math.PI) / 2) * n));
  };
  return { x0: x(bounds.west), x1: x(bounds.east), y0: y(bounds.north), y1: y(bounds.south) };
}
function varints(values) {
  const out = [];
  for (let v of values) {
    while (v >= 0x80) {
      out.push((v & 0x7f) | 0x80);
      v = Math.floor(v / 128);
    }
    out.push(v);
  }
  return Buffer.from(out);
}

/**
 * A PMTiles v3 archive of `tiles` ({z, x, y, data}), stored uncompressed in one
 * root directory: small archives for the map panel's sample and its tests.
 * `tileType` is the header's code (1 vector tiles, 2 PNG).
 */
export function writeArchive({ tiles: given, tileType, metadata, minZoom, maxZoom, centreZoom = minZoom, bounds: place }) {
  const tiles = given.map((t) => ({ id: zxyToTileId(t.z, t.x, t.y), data: t.data }));
  tiles.sort((a, b) => a.id - b.id);
  let offset = 0;
  const entries = tiles.map((t) => {
    const e = { id: t.id, offset, length: t.data.length };
    offset += t.data.length;
    return e;
  });
  let last = 0;
  const directory = Buffer.concat([
    varints([entries.length]),
    varints(entries.map((e) => { const d = e.id - last; last = e.id; return d; })),
    varints(entries.map(() => 1)),
    varints(entries.map((e) => e.length)),
    varints(entries.map((e, i) => (i > 0 ? 0 : e.offset + 1))),
  ]);
  const meta = Buffer.from(JSON.stringify(metadata));
  const data = Buffer.concat(tiles.map((t) => t.data));
  const header = Buffer.alloc(127);
  header.write("PMTiles", 0, "latin1");
  header[7] = 3;
  const at = { root: 127, meta: 127 + directory.length, data: 127 + directory.length + meta.length };
  const u64 = (value, pos) => header.writeBigUInt64LE(BigInt(value), pos);
  u64(at.root, 8); u64(directory.length, 16);
  u64(at.meta, 24); u64(meta.length, 32);
  u64(0, 40); u64(0, 48);
  u64(at.data, 56); u64(data.length, 64);
  u64(tiles.length, 72); u64(tiles.length, 80); u64(tiles.length, 88);
  header.set([1, 1, 1, tileType, minZoom, maxZoom], 96);
  const e7 = (value, pos) => header.writeInt32LE(Math.round(value * 1e7), pos);
  e7(place.west, 102); e7(place.south, 106); e7(place.east, 110); e7(place.north, 114);
  header[118] = centreZoom;
  e7((place.west + place.east) / 2, 119); e7((place.south + place.north) / 2, 123);
  return Buffer.concat([header, directory, meta, data]);
}

function archive() {
  const tiles = [];
  for (let z = 0; z <= maxZoom; z++) {
    const { x0, x1, y0, y1 } = tileRange(z);
    const tint = [
      [15, 146, 217],
      [53, 148, 73],
      [214, 56, 56],
      [183, 121, 31],
      [120, 80, 200],
    ][z];
    for (let x = x0; x <= x1; x++) {
      for (let y = y0; y <= y1; y++) {
        const data = png(256, (px, py) => (px < 3 || py < 3 ? [...tint, 255] : [...tint, 110]));
        tiles.push({ z, x, y, data });
      }
    }
  }
  return writeArchive({ tiles, tileType: 2, metadata: { name: "sample", format: "png" }, minZoom: 0, maxZoom, centreZoom: 2, bounds });
}

export function sampleArchive() {
  return {
    name: "sample-archive",
    resolveId: (source) => (source === id ? resolved : null),
    load: (source) =>
      source === resolved
        ? `export const archiveBase64 = ${JSON.stringify(archive().toString("base64"))};\n` +
          `export const bounds = ${JSON.stringify(bounds)};`
        : null,
  };
}
