// A working session in the real window: nine files dropped at once with two
// that are not maps and a Shapefile's .dbf without its .shp, and then one already listed (one notice names them), a
// conversion cancelled and tried again, the list at the smallest window
// size with the hand-off banner, a new card scrolled into view, and
// screenshots at both sizes.
//   ORVANE_TEST_DROP_PATHS  JSON array: the files to list, first the one to cancel
//   ORVANE_TEST_LATE        a file dropped last, with the list scrolled to its top
//   ORVANE_TEST_SHOTS       screenshot path prefix (…-900.png, …-720.png are added)
const env = (name) => bridge.invoke("test:env", { name });
const dropped = JSON.parse(await env("ORVANE_TEST_DROP_PATHS"));
const late = await env("ORVANE_TEST_LATE");
const shots = await env("ORVANE_TEST_SHOTS");
const fileUri = (path) => "file://" + path.split("/").map(encodeURIComponent).join("/");
const drop = (paths) => bridge.invoke("test:drop", { type: "drop", uris: paths.map(fileUri) });
const nameOfPath = (path) => path.slice(path.lastIndexOf("/") + 1);
const folder = dropped[0].slice(0, dropped[0].lastIndexOf("/"));

const cards = () => [...document.querySelectorAll("article")];
const nameOf = (card) => card.querySelector(".card-name")?.textContent.trim();
const cardNamed = (name) => cards().find((card) => nameOf(card) === name);
const footer = () => document.querySelector("footer");
const notice = () => document.querySelector(".notice-text")?.textContent ?? null;
const buttonNamed = (root, pattern) => [...root.querySelectorAll("button")].find((b) => pattern.test(b.textContent.trim()));
const settled = () => cards().every((c) => !["validating", "converting"].includes(c.dataset.status));
const twoFrames = async () => { await frame(); await frame(); };
async function resize(width, height) {
  await bridge.invoke("test:resize", { width, height });
  await waitFor(() => window.innerWidth === width && window.innerHeight === height, 5000, `the page at ${width}×${height}`);
  await twoFrames();
}
// Cards whose whole box lies inside the list's visible part.
function cardsInView() {
  const list = document.querySelector(".queue").getBoundingClientRect();
  return cards().filter((card) => {
    const box = card.getBoundingClientRect();
    return box.top >= list.top - 1 && box.bottom <= list.bottom + 1;
  });
}
const footerLines = () => new Set([...footer().children].map((c) => {
  const box = c.getBoundingClientRect();
  return Math.round(box.top + box.height / 2);
})).size;

await waitFor(() => footer() && buttonNamed(document, /^Choose files$/), 10000, "the interface to render");
equal(document.querySelector(".drop-title")?.textContent, "Drop rasters, vector data, tile packages, 3D Tiles or point clouds", "headline");

await drop([...dropped, `${folder}/notes.txt`, `${folder}/Layers.tar`, `${folder}/lakes.dbf`]);
await waitFor(() => cards().length === dropped.length && settled(), 30000, "the inspections");
equal(
  notice(),
  "3 files were not added: notes.txt, Layers.tar — not a supported type; lakes.dbf — part of a Shapefile: add lakes.shp with it",
  "notice for files not taken",
);
check(document.querySelector(".drop-zone.compact"), "the drop zone did not fold into a bar once cards were listed");

await drop([dropped[1]]);
await waitFor(() => notice()?.includes("already"), 5000, "the duplicate's notice");
equal(notice(), `1 file was not added: ${nameOfPath(dropped[1])} — already in the list`, "notice for a duplicate");
equal(cards().length, dropped.length, "cards after dropping a listed file again");
buttonNamed(document.querySelector(".notice"), /✕/).click();
await frame();
equal(notice(), null, "notice after dismissing it");

// The first file is cancelled as soon as it converts, then tried again.
const first = nameOfPath(dropped[0]);
const select = cardNamed(first).querySelector("select");
select.value = "pmtiles";
select.dispatchEvent(new Event("change", { bubbles: true }));
await frame();
// Up to z11 (tiles enlarged from z9): long enough to be cancelled as it runs.
cardNamed(first).querySelector(".zoom input[type=checkbox]").click();
await frame();
const highest = cardNamed(first).querySelector('input[aria-label="Highest zoom level"]');
highest.value = "11";
highest.dispatchEvent(new Event("input", { bubbles: true }));
highest.dispatchEvent(new Event("change", { bubbles: true }));
await frame();
equal(cardNamed(first).querySelector(".enlarged")?.textContent, "Tiles above z9 are enlarged from z9 (×4 at z11).", "enlargement hint");
buttonNamed(footer(), /^Convert all/).click();
// Once it has reported progress: a cancel sent before the conversion's thread
// has started is lost when that thread starts.
await waitFor(() => cardNamed(first)?.dataset.status === "converting" && cardNamed(first).querySelector(".stage")?.textContent !== "Converting…",
  20000, "the first conversion's first stage");
buttonNamed(cardNamed(first), /^Cancel$/).click();
await waitFor(() => !document.querySelector(".action-bar .btn.primary")?.textContent.includes("Converting"), 120000, "the batch");
equal(cardNamed(first)?.dataset.status, "cancelled", `status of the cancelled file (${cardNamed(first)?.textContent}; dialog: ${document.querySelector('[role="dialog"]')?.textContent})`);
const again = buttonNamed(cardNamed(first), /^Try again$/);
if (!again) return verdict({ status: cardNamed(first)?.dataset.status, text: cardNamed(first)?.textContent });
again.click();
await waitFor(() => cardNamed(first)?.dataset.status === "queued", 20000, "the cancelled file inspected again");
equal(cardNamed(first).querySelector("select")?.value, "pmtiles", "output kept by Try again");
buttonNamed(footer(), /^Convert all/).click();
await waitFor(() => cardNamed(first)?.dataset.status === "done", 120000, "the file converted again");
await waitFor(() => document.querySelector(".banner.handoff"), 5000, "the hand-off banner");
const made = cardNamed(first)?.querySelector(".made-with")?.textContent ?? "";
check(/^Made as PMTiles · z7–11 · Web Mercator \(EPSG:3857\)$/.test(made), `made-with line: ${JSON.stringify(made)}`);

await bridge.invoke("test:screenshot", { width: 900, height: 740, path: `${shots}-900.png` });
await resize(720, 560);
document.querySelector(".queue").scrollTop = 0;
await twoFrames();
const inView = cardsInView().length;
check(inView >= 3, `only ${inView} cards wholly in view at 720×560 with the banner`);
equal(footerLines(), 1, "lines of the footer at 720 px");
await bridge.invoke("test:screenshot", { width: 720, height: 560, path: `${shots}-720.png` });

// A card added while the list is scrolled to its top comes into view.
await drop([late]);
await waitFor(() => cardNamed(nameOfPath(late))?.dataset.status === "queued", 20000, "the late card inspected");
await twoFrames();
{
  // In view: its top and most of it (cards laid out late around it may still move it a little).
  const box = cardNamed(nameOfPath(late)).getBoundingClientRect();
  const list = document.querySelector(".queue").getBoundingClientRect();
  check(box.top >= list.top - 1 && Math.min(box.bottom, list.bottom) - box.top >= 0.75 * box.height,
        `the new card was not scrolled into view: card ${box.top}–${box.bottom} (${cardNamed(nameOfPath(late)).dataset.status}), list ${list.top}–${list.bottom}, scrolled ${document.querySelector(".queue").scrollTop} of ${document.querySelector(".queue").scrollHeight} in ${document.querySelector(".queue").clientHeight}`);
}
return verdict({ inView, cards: cards().map((c) => `${nameOf(c)}: ${c.dataset.status}`) });
