// The bridge inside the real window with the real embedded interface: the
// app's commands on real sample files, a real conversion with its events, a
// cancellation, and what the command layer refuses.
const geotiff = `${ORVANE_SHARED_DATA}/geotiff`;
const fileUri = (path) => "file://" + path.split("/").map(encodeURIComponent).join("/");
bridge.ready();

// inspect_path and convert_file serve only paths the user handed over: a
// path the page merely names is refused before anything reads it, and so is
// an output folder that is neither the input's nor one the user gave.
const dir = await bridge.invoke("test:tempdir");
const notGiven = (path, action) => `this file was not dropped or chosen here, so it cannot be ${action}: \u201c${path}\u201d`;
const never = `${ORVANE_SHARED_DATA}/las/autzen-utm.las`;
for (const path of [never, "/etc/passwd", `${geotiff}/byte.tif`, `${geotiff}/../geotiff/byte.tif`, "byte.tif"]) {
  await expectRefusal("inspect_path", { path }, notGiven(path, "inspected"), `inspect_path of ${path}, never given`);
  const req = { id: "never", inputPath: path, kind: "geotiff", outputFormat: "cog", outputDir: dir, reproject: false };
  await expectRefusal("convert_file", { req }, notGiven(path, "converted"), `convert_file of ${path}, never given`);
}
await bridge.invoke("test:drop", { type: "drop",
  uris: [`${geotiff}/byte.tif`, `${geotiff}/byte_nogeoref.tif`, `${geotiff}/RGB.byte.tif`, `${ORVANE_SHARED_DATA}/SOURCES.md`].map(fileUri) });
const outsideDir = { id: "elsewhere", inputPath: `${geotiff}/byte.tif`, kind: "geotiff", outputFormat: "cog", outputDir: dir,
  reproject: false };
await expectRefusal("convert_file", { req: outsideDir },
  `the output can be written only next to the input or into a folder chosen here, not into \u201c${dir}\u201d`,
  "convert_file into a folder never given");
await bridge.invoke("test:drop", { type: "drop", uris: [fileUri(dir)] });
// The page's kind is not believed: the file itself says what it is.
await expectRefusal("convert_file", { req: { ...outsideDir, inputPath: `${ORVANE_SHARED_DATA}/SOURCES.md` } },
  /^Unsupported file type\./, "a text file sent as geotiff");

equal(await bridge.invoke("app:name"), "Orvane Tile Converter", "app:name");
equal(await bridge.invoke("app:version"), ORVANE_VERSION, "app:version");

// inspect_path: kinds and verdicts, with every key of the result in order.
const keys = ["kind", "validation", "nativeMaxZoom", "minZoomFloor", "epsg", "crsName", "outputs",
  "sizeBytes", "dataRaster", "bandSummary", "detail", "note", "layers", "rasterBytes", "tileLevels", "assignedCrs"];
for (const [path, kind, code] of [
  [`${geotiff}/byte.tif`, "geotiff", "ok"],
  [`${geotiff}/byte_nogeoref.tif`, "geotiff", null],
  [`${ORVANE_SHARED_DATA}/SOURCES.md`, "unknown", "unsupported"],
]) {
  const r = await rejection("inspect_path", { path });
  if (!check(!r.error, `inspect_path ${path} failed: ${r.error?.message}`)) continue;
  const result = r.resolved;
  equal(Object.keys(result), keys, `inspect_path ${path} keys`);
  equal(result.kind, kind, `inspect_path ${path} kind`);
  if (code) equal(result.validation.code, code, `inspect_path ${path} code`);
  else check(result.validation.code !== "ok", `inspect_path ${path} was accepted`);
}
const byte = await bridge.invoke("inspect_path", { path: `${geotiff}/byte.tif` });
equal(byte.outputs, ["cog", "pmtiles"], "outputs of byte.tif");
equal(byte.sizeBytes, 736, "size of byte.tif");

// Malformed arguments are refused with the decoder's message; nothing runs.
const req = { id: "job-1", inputPath: `${geotiff}/byte.tif`, kind: "geotiff", outputFormat: "cog",
  outputDir: dir, reproject: false };
const { reproject, ...withoutReproject } = req;
for (const [args, field] of [
  [{ req: withoutReproject }, "reproject"],
  [{ req: { ...req, reproject: "no" } }, "reproject"],
  [{ req: { ...req, id: 7 } }, "id"],
  [{ req: "byte.tif" }, null],
  [{}, null],
]) {
  const message = await expectRefusal("convert_file", args, undefined, `malformed req ${JSON.stringify(args)}`);
  if (message === null) continue;
  check(message.includes("req") && message.includes("convert_file"),
    `decoder message names neither req nor convert_file: ${message}`);
  if (field) check(message.includes(field), `decoder message does not name ${field}: ${message}`);
}

// A real conversion: ordered progress, "Done" at 1.0 before the answer, and
// every listener gets every event.
const seen = [], second = [];
let answeredAt = -1;
const stopFirst = bridge.listen("convert:progress", (p) => { if (p.id === "job-1") seen.push(p); });
const stopSecond = bridge.listen("convert:progress", (p) => { if (p.id === "job-1") second.push(p); });
const converted = await rejection("convert_file", { req });
answeredAt = seen.length;
stopFirst(); stopSecond();
if (check(!converted.error, `convert_file failed: ${converted.error?.message}`)) {
  const result = converted.resolved;
  equal(Object.keys(result), ["outputPath", "outputBytes"], "ConvertResult keys");
  check(result.outputPath.startsWith(dir + "/") && result.outputPath.endsWith(".tif"), `output path ${result.outputPath}`);
  check(result.outputBytes > 0, `output size ${result.outputBytes}`);
  check(seen.length >= 2, `only ${seen.length} progress events`);
  const last = seen[seen.length - 1];
  equal(last && [last.stage, last.fraction], ["Done", 1], "last event");
  equal(answeredAt, seen.length, "events after the answer");
  for (let i = 1; i < seen.length; i++) {
    check(seen[i].fraction >= seen[i - 1].fraction, `fractions out of order: ${JSON.stringify(seen)}`);
  }
  check(seen.every((p) => p.fraction >= 0 && p.fraction <= 1), "fraction outside 0..1");
  equal(second, seen, "the second listener's events");
}

// cancel_file during a conversion; one for an unknown id changes nothing.
equal(await bridge.invoke("cancel_file", { id: "never-ran" }), null, "cancel_file of an unknown id");
const big = { ...req, id: "job-2", inputPath: `${geotiff}/RGB.byte.tif`, outputFormat: "pmtiles" };
let cancelSent = false;
const stopCancel = bridge.listen("convert:progress", (p) => {
  if (p.id === "job-2" && !cancelSent) {
    cancelSent = true;
    bridge.invoke("cancel_file", { id: "job-2" });
  }
});
const cancelled = await rejection("convert_file", { req: big });
stopCancel();
check(cancelSent, "no progress event arrived for the conversion to cancel");
check(cancelled.error && cancelled.error.message === "cancelled",
  `cancelled conversion answered ${cancelled.error ? cancelled.error.message : JSON.stringify(cancelled.resolved)}`);

// Ungranted and unknown commands.
for (const name of ["fs:read_file", "shell:execute", "window:create", "http:fetch", "inspect_path ", "test"]) {
  await expectRefusal(name, {}, `command not allowed: ${name}`, "ungranted command");
}
// The shell facility opens web addresses only.
for (const url of ["file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "http:///etc/passwd"]) {
  await expectRefusal("shell:open", { url }, /only http and https|not a valid address/, `shell:open ${url}`);
}
// The window's own commands read their arguments as the command layer does:
// refused before any dialog or program is started, in one form.
const badArgs = [
  ["shell:open", {}, "invalid args `url` for command `shell:open`: missing argument `url`"],
  ["shell:open", { url: 5 }, "invalid args `url` for command `shell:open`: invalid type: expected a string, found a number"],
  ["dialog:message", { message: 5 }, "invalid args `message` for command `dialog:message`: invalid type: expected a string, found a number"],
  ["dialog:message", { message: "x", title: true }, "invalid args `title` for command `dialog:message`: invalid type: expected a string or null, found a boolean"],
  ["dialog:open", { directory: "yes" }, "invalid args `directory` for command `dialog:open`: invalid type: expected a boolean or null, found a string"],
  ["dialog:open", { filters: [{ name: "GeoTIFF", extensions: ["tif", 7] }] }, "invalid args `filters` for command `dialog:open`: filter extensions must be strings"],
  ["dialog:save", { defaultPath: ["/tmp/a"] }, "invalid args `defaultPath` for command `dialog:save`: invalid type: expected a string or null, found an array"],
  ["notify:send", { title: "t" }, "invalid args `body` for command `notify:send`: missing argument `body`"],
  ["shell:show-in-folder", { path: null }, "invalid args `path` for command `shell:show-in-folder`: invalid type: expected a string, found null"],
  ["settings:write", { theme: "blue" }, "invalid args `theme` for command `settings:write`: expected \"light\", \"dark\" or null, found \"blue\""],
  ["settings:write", 5, "invalid args for command `settings:write`: expected an object, found a number"],
];
for (const [command, args, message] of badArgs) {
  await expectRefusal(command, args, message, `${command} ${JSON.stringify(args)}`);
}

// A drop delivered by the function a real drop ends in: paths decoded intact.
const drops = [];
const stopDrops = bridge.listen("window:drag-drop", (p) => drops.push(p));
await bridge.invoke("test:drop", { type: "drop", uris: ["file:///tmp/a%20b/%C3%A4%23.tif", "file:///srv/las"] });
await waitFor(() => drops.length > 0, 2000, "the drop event");
stopDrops();
equal(drops, [{ type: "drop", paths: ["/tmp/a b/ä#.tif", "/srv/las"] }], "dropped paths");

// A listener that throws does not keep others from their events.
const after = [];
const stopThrow = bridge.listen("test:burst", () => { throw new Error("listener failure"); });
const stopAfter = bridge.listen("test:burst", (p) => after.push(p.i));
await bridge.invoke("test:burst", { count: 3 });
await waitFor(() => after.length === 3, 2000, "events past a throwing listener");
stopThrow(); stopAfter();
equal(after, [0, 1, 2], "events past a throwing listener");

// The app's scheme serves embedded files by their normalised path, without
// the query; anything else fails to load (and the window goes on).
const index = await (await fetch("/index.html")).text();
for (const [address, served] of [
  ["orvane://app/index.html?x=1#y", true],
  ["orvane://app/assets/../index.html", true],
  ["orvane://app/%2e%2e/%2E%2E/index.html", true],
  ["orvane://app", true],
  ["orvane://app/nope.js", false],
  ["orvane://app/assets/", false],
  ["orvane:", false],
]) {
  let text = null;
  try { text = await (await fetch(address)).text(); } catch { text = null; }
  equal(text === index, served, `fetch ${address}`);
}

// The page cannot leave its own scheme nor open windows (were it allowed to,
// this script would end with the page).
const here = location.href;
equal(window.open("https://example.org/"), null, "window.open");
for (const address of ["https://example.org/", "file:///etc/passwd", "orvane://elsewhere/index.html"]) {
  location.assign(address);
  await sleep(300);
  equal(location.href, here, `navigation to ${address}`);
}

return verdict({ events: seen.length });
