// A tileset folder dropped on the real window becomes a card with the native
// findings, converts with "Convert all" into one .3tz next to it, and its
// card then says where the archive went. The window stays open for a
// screenshot (run with --hold).
//   ORVANE_TEST_DROP_PATHS  JSON array holding the tileset folder's path
const env = (name) => bridge.invoke("test:env", { name });
const [folder] = JSON.parse(await env("ORVANE_TEST_DROP_PATHS"));
const name = folder.slice(folder.lastIndexOf("/") + 1);
const output = `${folder.slice(0, folder.lastIndexOf("/"))}/${name}.3tz`;
const fileUri = (path) => "file://" + path.split("/").map(encodeURIComponent).join("/");
const card = () => [...document.querySelectorAll("article")].find((c) => c.querySelector(".card-name")?.textContent.trim() === name);
const footer = () => document.querySelector("footer");
const buttonNamed = (root, pattern) => [...root.querySelectorAll("button")].find((b) => pattern.test(b.textContent.trim()));

bridge.ready();
await waitFor(() => footer() && buttonNamed(document, /^Choose files$/), 10000, "the interface to render");
await bridge.invoke("test:drop", { type: "drop", uris: [fileUri(folder)] });
await waitFor(() => card() && card().dataset.status !== "validating", 20000, "the tileset to be inspected");
const native = await bridge.invoke("inspect_path", { path: folder });
equal(card()?.dataset.status, "queued", "status of the dropped tileset");
check(card()?.innerText.includes(native.detail), `the card does not show ${native.detail}: ${card()?.innerText}`);
check(card()?.innerText.includes(native.crsName), `the card does not show ${native.crsName}`);

buttonNamed(footer(), /^Convert all/)?.click();
await waitFor(() => card() && !["queued", "converting"].includes(card().dataset.status), 60000, "the conversion to end");
equal(card()?.dataset.status, "done", "status after the conversion");
// The text, not its lines: the path is laid out in two parts that shorten in the middle.
check(card()?.textContent.includes(`Saved → ${output}`), `the card does not say Saved → ${output}: ${card()?.textContent}`);
const written = await bridge.invoke("inspect_path", { path: output });
equal([written.kind, written.validation.code, written.detail], ["3tz", "ok", native.detail], "the written archive inspected");
card()?.scrollIntoView({ block: "nearest" });
await frame(); await frame();
return verdict({ card: card()?.innerText });
