// Two rasters without a coordinate system dropped with their .prj files:
// scan.prj (from another folder, ESRI's dialect) gives scan.tif its system as
// if its code were typed on the card; bare.prj, beside bare.tif, names none,
// which the notice says, and bare.tif still asks for a code.
//   ORVANE_TEST_DROP_PATHS  JSON array: scan.tif, scan.prj, bare.tif, bare.prj
const env = (name) => bridge.invoke("test:env", { name });
const dropped = JSON.parse(await env("ORVANE_TEST_DROP_PATHS"));
const fileUri = (path) => "file://" + path.split("/").map(encodeURIComponent).join("/");
const cardNamed = (name) => [...document.querySelectorAll("article")].find((a) => a.querySelector(".card-name")?.textContent === name);
const footer = () => document.querySelector("footer");
const buttonNamed = (root, pattern) => [...root.querySelectorAll("button")].find((b) => pattern.test(b.textContent.trim()));

await waitFor(() => footer() && buttonNamed(document, /^Choose files$/), 10000, "the interface to render");
await bridge.invoke("test:drop", { type: "drop", uris: dropped.map(fileUri) });
await waitFor(() => cardNamed("scan.tif")?.dataset.status === "queued", 30000, "scan.tif to be placed by its .prj");
const notice = () => document.querySelector(".notice-text")?.textContent;
await waitFor(() => notice()?.includes("bare.prj"), 30000, "the notice about bare.prj");

const out = {};
const scan = cardNamed("scan.tif");
out.scanMeta = scan?.querySelector(".card-meta")?.textContent;
check(out.scanMeta?.includes("NAD83 / UTM zone 10N (EPSG:26910)"), `scan.tif's card does not show its system: ${out.scanMeta}`);
equal(scan?.querySelector(".box.warn")?.textContent, "⚠ Coordinate system assigned: EPSG:26910 (the file itself is unchanged).", "scan.tif's note");
equal(document.querySelectorAll("article").length, 2, "cards (the .prj files are none)");
out.notice = notice();
equal(out.notice, "“bare.prj” doesn't name a coordinate system Orvane knows: enter its EPSG code on the card.", "the notice");
const bare = cardNamed("bare.tif");
equal(bare?.dataset.status, "invalid", "bare.tif's status");
check(bare?.querySelector(".crs-field"), "bare.tif's card has no field for its code");
await frame(); await frame();
return verdict(out);
