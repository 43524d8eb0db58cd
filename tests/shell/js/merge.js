// "Merge into one" in the real window: two rasters dropped, merged under the
// name typed in the page's dialog, converted as one COG.
//   ORVANE_TEST_DROP_PATHS  JSON array: the rasters
const env = (name) => bridge.invoke("test:env", { name });
const dropped = JSON.parse(await env("ORVANE_TEST_DROP_PATHS"));
const fileUri = (path) => "file://" + path.split("/").map(encodeURIComponent).join("/");
const cards = () => [...document.querySelectorAll("article")];
const dialog = () => document.querySelector('[role="dialog"]');
const buttonNamed = (root, pattern) => [...root.querySelectorAll("button")].find((b) => pattern.test(b.textContent.trim()));
const footer = () => document.querySelector("footer");
await waitFor(() => footer(), 10000, "the interface to render");
await bridge.invoke("test:drop", { type: "drop", uris: dropped.map(fileUri) });
await waitFor(() => cards().length === 2 && cards().every((c) => c.dataset.status === "queued"), 20000, "the inspections");
buttonNamed(footer(), /^Merge into one$/).click();
await waitFor(() => dialog()?.querySelector("input") === document.activeElement, 10000, "the name asked, in focus");
const field = dialog().querySelector("input");
field.value = "both";
field.dispatchEvent(new Event("input", { bubbles: true }));
// What Enter in the field does: the form's submission.
field.form.requestSubmit();
await waitFor(() => !dialog() && cards().length === 1, 5000, "one merged card");
equal(cards()[0].querySelector(".card-name")?.textContent, "both", "the merged card's name");
equal([...cards()[0].querySelectorAll(".merge-member-list li")].map((li) => li.textContent).join(", "),
      dropped.map((p) => p.split("/").pop()).join(", "), "the members");
buttonNamed(footer(), /^Convert all/).click();
await waitFor(() => ["done", "error"].includes(cards()[0].dataset.status), 60000, "the merge");
equal(cards()[0].dataset.status, "done", `the merge's status (${cards()[0].querySelector(".box.danger")?.textContent ?? ""})`);
return verdict({ saved: cards()[0].querySelector(".saved")?.title ?? null });
