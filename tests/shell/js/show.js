// "Show in folder" on a done card: a raster dropped on the real window is
// converted to a COG, then its card's button is pressed; then a desktop
// notification is sent.
//   ORVANE_TEST_DROP_PATHS  JSON array: the raster
const dropped = JSON.parse(await bridge.invoke("test:env", { name: "ORVANE_TEST_DROP_PATHS" }));
const fileUri = (path) => "file://" + path.split("/").map(encodeURIComponent).join("/");
const card = () => document.querySelector("article");
const buttonNamed = (root, pattern) => [...root.querySelectorAll("button")].find((b) => pattern.test(b.textContent.trim()));
await waitFor(() => document.querySelector("footer"), 10000, "the interface to render");
await bridge.invoke("test:drop", { type: "drop", uris: dropped.map(fileUri) });
await waitFor(() => card()?.dataset.status === "queued", 20000, "the inspection");
buttonNamed(document.querySelector("footer"), /^Convert all/).click();
await waitFor(() => card()?.dataset.status === "done", 60000, "the conversion");
const shown = buttonNamed(card(), /^Show in folder$/);
check(shown, "no Show in folder button on the done card");
const r = await rejection("shell:show-in-folder", { path: "/etc/passwd" });
check(r.error && /not dropped, chosen or written here/.test(r.error.message), `a file not handed over was shown: ${JSON.stringify(r)}`);
shown?.click();
await sleep(1500);
// The desktop notification a long run sends when it ends in the background.
const noticed = await rejection("notify:send", { title: "Conversions finished", body: "1 file converted." });
check(!noticed.error, `notification: ${noticed.error?.message}`);
await sleep(500);
return verdict({ card: card()?.textContent });
