// Opens each .3tz with the 3d-tiles-tools reader and prints, as one JSON
// line per archive, every key it lists with the size of the value it finds
// for that key through the archive's index (-1 when it finds none).
//   node read_3tz.cjs TOOLS_FOLDER ARCHIVE...
const [toolsFolder, ...archives] = process.argv.slice(2);
const { TilesetSource3tz } = require(require.resolve("3d-tiles-tools", { paths: [toolsFolder] }));

async function read(archive) {
  const source = new TilesetSource3tz();
  await source.open(archive);
  const entries = [];
  for await (const key of await source.getKeys()) {
    const value = await source.getValue(key);
    entries.push([key, value === undefined ? -1 : value.length]);
  }
  await source.close();
  return entries;
}

(async () => {
  for (const archive of archives) {
    let line;
    try {
      line = JSON.stringify(await read(archive));
    } catch (error) {
      line = JSON.stringify(String(error && error.message ? error.message : error));
    }
    process.stdout.write(line + "\n");
  }
})();
