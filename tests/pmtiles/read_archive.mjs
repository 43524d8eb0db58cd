// Reads a PMTiles archive with the npm `pmtiles` reader (ui/'s dependency,
// not our code) and prints JSON: the header, the metadata and the named
// tiles as the SHA-256 of their bytes (null for a tile it does not find).
//
//   node read_archive.mjs UI_DIR ARCHIVE Z/X/Y...
import { createHash } from "node:crypto";
import { openSync, readSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [uiDir, archive, ...wanted] = process.argv.slice(2);
const { PMTiles } = await import(pathToFileURL(join(uiDir, "node_modules/pmtiles/dist/esm/index.js")).href);

const fd = openSync(archive, "r");
const source = {
  getKey: () => archive,
  getBytes: async (offset, length) => {
    const buffer = Buffer.alloc(length);
    const got = readSync(fd, buffer, 0, length, offset);
    const data = buffer.buffer.slice(buffer.byteOffset, buffer.byteOffset + got);
    return { data };
  },
};
const pmtiles = new PMTiles(source);
const header = await pmtiles.getHeader();
const metadata = await pmtiles.getMetadata();
const tiles = {};
for (const key of wanted) {
  const [z, x, y] = key.split("/").map(Number);
  const found = await pmtiles.getZxy(z, x, y);
  tiles[key] = found ? createHash("sha256").update(Buffer.from(found.data)).digest("hex") : null;
}
console.log(JSON.stringify({ header, metadata, tiles }));
