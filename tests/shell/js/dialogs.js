// The dialog facility with a real chooser: the test driver answers each
// dialog from outside with the keyboard once its window is shown.
bridge.ready();
const dir = await bridge.invoke("test:tempdir");
const filters = [{ name: "GeoTIFF", extensions: ["tif", "tiff"] }];
async function step(label, command, args) {
  await bridge.invoke("test:print", { text: `DIALOG ${label}` });
  const r = await rejection(command, args);
  check(!r.error, `${label}: ${r.error && r.error.message}`);
  return r.resolved;
}
equal(await step("cancel", "dialog:open", { title: "Test cancel", multiple: true, filters }), null, "cancelled chooser");
const pick = await bridge.invoke("test:env", { name: "ORVANE_TEST_PICK" });
equal(await step("pick", "dialog:open", { title: "Test pick", multiple: true, filters }), [pick], "chosen file");
const folder = pick.slice(0, pick.lastIndexOf("/"));
equal(await step("folder", "dialog:open", { title: "Test folder", directory: true, multiple: true }), [folder], "chosen folder");
// Opened in the folder it is given, which Return then chooses as it is.
equal(await step("start", "dialog:open", { title: "Test start folder", directory: true, defaultPath: folder }), [folder], "folder the chooser opened in");
equal(await step("save", "dialog:save", { title: "Test save", defaultPath: `${dir}/out.pmtiles` }), `${dir}/out.pmtiles`, "save path");
equal(await step("message", "dialog:message", { title: "Test message", message: "Hello", kind: "warning" }), null, "message answer");
await expectRefusal("dialog:message", { message: "x", kind: "loud" },
  'invalid args `kind` for command `dialog:message`: expected "info", "warning" or "error", found "loud"', "bad kind");
await expectRefusal("dialog:open", { filters: "tif" },
  "invalid args `filters` for command `dialog:open`: invalid type: expected an array or null, found a string", "bad filters");
await expectRefusal("dialog:open", { filters: [{ name: 5, extensions: ["tif"] }] },
  "invalid args `filters` for command `dialog:open`: each filter needs a name and a list of extensions", "filter name not a string");
return verdict();
