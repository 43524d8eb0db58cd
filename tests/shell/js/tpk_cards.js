// Esri .tpk packages dropped on the real window: all three are queued (the
// one whose LevelIDs are not its zooms too), and "Convert all" turns them
// into PMTiles next to their inputs.
//   ORVANE_TEST_DROP_PATHS  JSON array of the absolute paths to drop
const env = (name) => bridge.invoke("test:env", { name });
const dropped = JSON.parse(await env("ORVANE_TEST_DROP_PATHS"));
const dir = dropped[0].slice(0, dropped[0].lastIndexOf("/"));
const fileUri = (path) => "file://" + path.split("/").map(encodeURIComponent).join("/");
const cards = () => [...document.querySelectorAll("article")];
const nameOf = (card) => card.querySelector(".card-name")?.textContent.trim();
const cardNamed = (name) => cards().find((card) => nameOf(card) === name);
const footer = () => document.querySelector("footer");
const buttonNamed = (root, pattern) => [...root.querySelectorAll("button")].find((b) => pattern.test(b.textContent.trim()));

const expected = [
  { name: "states_filled.tpk", status: "queued" },
  { name: "alt_root_name.tpk", status: "queued" },
  { name: "nonstandard_zoom_levels.tpk", status: "queued" },
];

await waitFor(() => footer() && buttonNamed(document, /^Choose files$/), 10000, "the interface to render");
await bridge.invoke("test:drop", { type: "drop", uris: dropped.map(fileUri) });
await waitFor(() => cards().length >= expected.length, 20000, "a card per package");
await waitFor(() => cards().every((card) => card.dataset.status !== "validating"), 30000, "the inspections");
for (const want of expected) {
  const card = cardNamed(want.name);
  if (!check(card, `no card for ${want.name}`)) continue;
  equal(card.dataset.status, want.status, `status of ${want.name}`);
  check(card.innerText.includes("TPK (Esri)"), `${want.name} is not shown as TPK (Esri): ${card.innerText}`);
  if (want.shows) check(card.innerText.includes(want.shows), `${want.name} does not show ${want.shows}: ${card.innerText}`);
}

buttonNamed(footer(), /^Convert all/)?.click();
const finished = (name) => !["queued", "converting"].includes(cardNamed(name)?.dataset.status);
const stems = ["states_filled", "alt_root_name", "nonstandard_zoom_levels"];
await waitFor(() => stems.every((stem) => finished(`${stem}.tpk`)), 60000, "the conversions");
const outputs = {};
for (const name of stems) {
  const card = cardNamed(`${name}.tpk`);
  equal(card?.dataset.status, "done", `status of ${name}.tpk after converting`);
  const output = `${dir}/${name}.pmtiles`;
  // The text, not its lines: the path is laid out in two parts that shorten in the middle.
  check(card?.textContent.includes(`Saved → ${output}`), `${name}.tpk does not say Saved → ${output}: ${card?.textContent}`);
  outputs[name] = (await bridge.invoke("inspect_path", { path: output })).sizeBytes;
  check(outputs[name] > 0, `${output} is missing or empty`);
}
cardNamed("states_filled.tpk")?.scrollIntoView({ block: "start" });
await frame(); await frame();
return verdict({ cards: cards().map((c) => `${nameOf(c)}: ${c.dataset.status}`), outputs });
