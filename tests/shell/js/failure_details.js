// A raster cut short after its header, dropped on the real window: it is
// inspected as a GeoTIFF, "Convert all" fails on its pixels, and the failed
// card shows the sentence about the file with GDAL's own words behind a
// "Details" disclosure: closed at first, its text selectable, its "Copy"
// button putting that text on the clipboard.
//   ORVANE_TEST_DROP_PATHS  JSON array with the raster's absolute path
const env = (name) => bridge.invoke("test:env", { name });
const dropped = JSON.parse(await env("ORVANE_TEST_DROP_PATHS"));
const fileUri = (path) => "file://" + path.split("/").map(encodeURIComponent).join("/");
const card = () => document.querySelector("article");
const footer = () => document.querySelector("footer");
const buttonNamed = (root, pattern) => [...root.querySelectorAll("button")].find((b) => pattern.test(b.textContent.trim()));
const name = dropped[0].slice(dropped[0].lastIndexOf("/") + 1);
const sentence = `“${name}” is damaged or cut short: GDAL can't read its image data. Copy it again from its source.`;

await waitFor(() => footer() && buttonNamed(document, /^Choose files$/), 10000, "the interface to render");
await bridge.invoke("test:drop", { type: "drop", uris: dropped.map(fileUri) });
await waitFor(() => card() && card().dataset.status === "queued", 30000, "the raster to be queued");
buttonNamed(footer(), /^Convert all/)?.click();
await waitFor(() => card()?.dataset.status === "error", 60000, "the conversion to fail");

const failed = card();
equal(failed?.querySelector(".box.danger")?.textContent, sentence, "the failed card's sentence");
const details = failed?.querySelector("details.failure-details");
const out = {};
if (check(details, "no Details disclosure on the failed card")) {
  equal(details.open, false, "the disclosure starts closed");
  equal(details.querySelector("summary")?.textContent, "Details", "the disclosure's label");
  details.querySelector("summary").click();
  await frame(); await frame();
  equal(details.open, true, "the disclosure opens on a click");
  const shown = details.querySelector(".failure-details-text");
  out.detail = shown?.textContent;
  check(out.detail?.startsWith("gdal_translate failed: ERROR 1: "), `the details are not GDAL's text: ${out.detail}`);
  check(!out.detail?.includes("\n"), "the details hold more than the engine's line");
  const style = getComputedStyle(shown);
  check([style.userSelect, style.webkitUserSelect].includes("text"), `the details are not selectable: ${style.userSelect}`);
  const rect = shown.getBoundingClientRect();
  check(rect.width > 200 && rect.height > 0, `the details text is not laid out: ${rect.width}x${rect.height}`);
  // The selection a person makes holds the text.
  const range = document.createRange();
  range.selectNodeContents(shown);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  equal(getSelection().toString(), out.detail, "the selected details");
  getSelection().removeAllRanges();
  // A real click on "Copy" (the clipboard wants a person's gesture), then a
  // real paste into a field made for it: the clipboard holds the details.
  const copy = buttonNamed(details, /^Copy$/);
  if (check(copy, "no Copy button in the details")) {
    const box = copy.getBoundingClientRect();
    await bridge.invoke("test:print", { text: `CLICK ${Math.round(box.x + box.width / 2)} ${Math.round(box.y + box.height / 2)}` });
    if (await waitFor(() => buttonNamed(details, /^Copied$/), 10000, "the Copy button to say Copied")) {
      const field = document.createElement("textarea");
      field.style.cssText = "position: fixed; left: 10px; top: 10px; width: 200px; height: 40px; z-index: 99";
      document.body.append(field);
      field.focus();
      await frame(); await frame();
      await bridge.invoke("test:print", { text: "PASTE 110 30" });
      await waitFor(() => field.value !== "", 10000, "the pasted clipboard");
      out.clipboard = field.value;
      equal(out.clipboard, out.detail, "the copied text");
      field.remove();
    }
    await waitFor(() => buttonNamed(details, /^Copy$/), 5000, "the Copy button to read Copy again");
  }
}
await frame(); await frame();
return verdict(out);
