// The replace question in the real window: a raster whose COG is there
// already (not made in this session) is converted, and the question is
// answered as ORVANE_TEST_ANSWER says ("Replace", "Keep both" or "Skip").
//   ORVANE_TEST_DROP_PATHS  JSON array: the raster
const env = (name) => bridge.invoke("test:env", { name });
const dropped = JSON.parse(await env("ORVANE_TEST_DROP_PATHS"));
const answer = await env("ORVANE_TEST_ANSWER");
const fileUri = (path) => "file://" + path.split("/").map(encodeURIComponent).join("/");
const card = () => document.querySelector("article");
const dialog = () => document.querySelector('[role="dialog"]');
const buttonNamed = (root, pattern) => [...root.querySelectorAll("button")].find((b) => pattern.test(b.textContent.trim()));
await waitFor(() => document.querySelector("footer"), 10000, "the interface to render");
await bridge.invoke("test:drop", { type: "drop", uris: dropped.map(fileUri) });
await waitFor(() => card()?.dataset.status === "queued", 20000, "the inspection");
buttonNamed(document.querySelector("footer"), /^Convert all/).click();
await waitFor(() => dialog(), 20000, "the replace question");
equal(dialog()?.querySelector(".modal-text")?.textContent, "map_cog.tif is there already and was not made here.", "question");
await waitFor(() => document.activeElement?.textContent === "Keep both", 2000, "the focus on Keep both");
buttonNamed(dialog(), new RegExp(`^${answer}$`)).click();
await waitFor(() => !buttonNamed(document.querySelector("footer"), /^Converting/), 60000, "the run");
const status = card()?.dataset.status;
equal(status, answer === "Skip" ? "queued" : "done", "status after the answer");
if (answer === "Replace") {
  // Converted again: this session made it, so it is replaced without a question.
  buttonNamed(card(), /^✕$/)?.click() ?? card().querySelector('button[aria-label="Remove"]').click();
  await bridge.invoke("test:drop", { type: "drop", uris: dropped.map(fileUri) });
  await waitFor(() => card()?.dataset.status === "queued", 20000, "the inspection again");
  buttonNamed(document.querySelector("footer"), /^Convert all/).click();
  await waitFor(() => card()?.dataset.status === "done" || dialog(), 60000, "the second run");
  check(!dialog(), "asked again about a file made in this session");
}
return verdict({ answer, status, saved: card()?.querySelector(".saved")?.title ?? null });
