// Opens a .3tz with the 3d-tiles-tools reader and prints, as one JSON line,
// every key it lists with the size of the value it finds for that key
// through the archive's index (-1 when it finds none).
//   node read_3tz.cjs TOOLS_FOLDER ARCHIVE
const [toolsFolder, archive] = process.argv.slice(2);
const { TilesetSource3tz } = require(require.resolve("3d-tiles-tools", { paths: [toolsFolder] }));

(async () => {
  const source = new TilesetSource3tz();
  await source.open(archive);
  const entries = [];
  for await (const key of await source.getKeys()) {
    const value = await source.getValue(key);
    entries.push([key, value === undefined ? -1 : value.length]);
  }
  await source.close();
  process.stdout.write(JSON.stringify(entries) + "\n");
})().catch((error) => {
  process.stderr.write(String(error && error.message ? error.message : error) + "\n");
  process.exit(1);
});
