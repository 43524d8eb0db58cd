// A LAZ point cloud dropped on the real window becomes a queued card with
// what the point-cloud script found; "Convert all" tiles it into a .3tz next
// to its input. A cloud without a coordinate system is refused on its card.
//   ORVANE_TEST_DROP_PATHS  JSON array: the cloud to convert, then the refused one
const dropped = JSON.parse(await bridge.invoke("test:env", { name: "ORVANE_TEST_DROP_PATHS" }));
const [cloud, refused] = dropped;
const base = (path) => path.slice(path.lastIndexOf("/") + 1);
const fileUri = (path) => "file://" + path.split("/").map(encodeURIComponent).join("/");
const cards = () => [...document.querySelectorAll("article")];
const cardNamed = (name) => cards().find((card) => card.querySelector(".card-name")?.textContent.trim() === name);
const footer = () => document.querySelector("footer");
const buttonNamed = (root, pattern) => [...root.querySelectorAll("button")].find((b) => pattern.test(b.textContent.trim()));

await waitFor(() => footer() && buttonNamed(document, /^Choose files$/), 10000, "the interface to render");
await bridge.invoke("test:drop", { type: "drop", uris: dropped.map(fileUri) });
await waitFor(() => cards().length === 2 && cards().every((c) => c.dataset.status !== "validating"), 30000, "the inspections");

const native = await bridge.invoke("inspect_path", { path: cloud });
const card = cardNamed(base(cloud));
equal(card?.dataset.status, "queued", "status of the cloud");
for (const text of [native.detail, native.crsName]) {
  check(card.innerText.includes(text), `the cloud's card does not show ${JSON.stringify(text)}: ${JSON.stringify(card.innerText)}`);
}
const no = cardNamed(base(refused));
equal(no?.dataset.status, "invalid", "status of the cloud without a coordinate system");
const refusal = (await bridge.invoke("inspect_path", { path: refused })).validation.message;
check(no.innerText.includes(refusal), `the refused card does not show ${JSON.stringify(refusal)}: ${JSON.stringify(no.innerText)}`);

const stages = new Set();
const observer = new MutationObserver(() => {
  const text = cardNamed(base(cloud))?.innerText ?? "";
  for (const stage of ["Reading points", "Tiling points", "Writing 3D Tiles", "Packing tiles"]) {
    if (text.includes(stage)) stages.add(stage);
  }
});
observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
buttonNamed(footer(), /^Convert all/)?.click();
await waitFor(() => !["queued", "converting"].includes(cardNamed(base(cloud))?.dataset.status), 120000, "the conversion to end");
observer.disconnect();

const done = cardNamed(base(cloud));
const output = cloud.replace(/\.laz$/, ".3tz");
equal(done.dataset.status, "done", "status after the conversion");
// The text, not its lines: the path is laid out in two parts that shorten in the middle.
check(done.textContent.includes(`Saved → ${output}`), `the card does not say Saved → ${output}: ${JSON.stringify(done.textContent)}`);
check(stages.has("Tiling points"), `the card never showed Tiling points (saw ${[...stages].join(", ")})`);
const written = await bridge.invoke("inspect_path", { path: output });
equal([written.kind, written.validation.code], ["3tz", "ok"], "the written archive, inspected");
done.scrollIntoView({ block: "nearest" });
await frame(); await frame();
return verdict({ card: done.innerText, stages: [...stages], written: written.detail });
