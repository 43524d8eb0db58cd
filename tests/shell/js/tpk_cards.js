// Esri .tpk packages and a .tpkx dropped on the real window: all are queued
// (the .tpk whose LevelIDs are not its zooms too), and "Convert all" turns
// them into PMTiles next to their inputs; the .tpkx's card says which of its
// tiles were left out.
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
  { name: "Usa.tpkx", status: "queued", label: "TPKX (Esri)" },
];

await waitFor(() => footer() && buttonNamed(document, /^Choose files$/), 10000, "the interface to render");
await bridge.invoke("test:drop", { type: "drop", uris: dropped.map(fileUri) });
await waitFor(() => cards().length >= expected.length, 20000, "a card per package");
await waitFor(() => cards().every((card) => card.dataset.status !== "validating"), 30000, "the inspections");
for (const want of expected) {
  const card = cardNamed(want.name);
  if (!check(card, `no card for ${want.name}`)) continue;
  equal(card.dataset.status, want.status, `status of ${want.name}`);
  const label = want.label ?? "TPK (Esri)";
  check(card.innerText.includes(label), `${want.name} is not shown as ${label}: ${card.innerText}`);
  if (want.shows) check(card.innerText.includes(want.shows), `${want.name} does not show ${want.shows}: ${card.innerText}`);
}

buttonNamed(footer(), /^Convert all/)?.click();
const finished = (name) => !["queued", "converting"].includes(cardNamed(name)?.dataset.status);
const inputs = ["states_filled.tpk", "alt_root_name.tpk", "nonstandard_zoom_levels.tpk", "Usa.tpkx"];
await waitFor(() => inputs.every(finished), 60000, "the conversions");
const outputs = {};
for (const input of inputs) {
  const name = input.slice(0, input.lastIndexOf("."));
  const card = cardNamed(input);
  equal(card?.dataset.status, "done", `status of ${input} after converting`);
  const output = `${dir}/${name}.pmtiles`;
  // The text, not its lines: the path is laid out in two parts that shorten in the middle.
  check(card?.textContent.includes(`Saved → ${output}`), `${input} does not say Saved → ${output}: ${card?.textContent}`);
  outputs[name] = (await bridge.invoke("inspect_path", { path: output })).sizeBytes;
  check(outputs[name] > 0, `${output} is missing or empty`);
}
const note = cardNamed("Usa.tpkx")?.querySelector(".box.warn")?.textContent ?? "";
check(note.includes("2 damaged tiles were left out."), `Usa.tpkx does not say its tiles left out: ${note}`);
cardNamed("nonstandard_zoom_levels.tpk")?.scrollIntoView({ block: "start" });
await frame(); await frame();
return verdict({ cards: cards().map((c) => `${nameOf(c)}: ${c.dataset.status}`), outputs });
