// Remembered choices in the real window, by phase (ORVANE_TEST_PHASE):
//   write    the theme button and an output folder (a dropped folder, chosen
//            here) are stored; a folder not chosen here is refused
//   read     a new window starts with them
//   default  a damaged or missing file: the system's theme, no folder
//   ORVANE_TEST_FOLDER  the output folder
const env = (name) => bridge.invoke("test:env", { name });
const phase = await env("ORVANE_TEST_PHASE");
const folder = await env("ORVANE_TEST_FOLDER");
const footer = () => document.querySelector("footer");
const theme = () => document.documentElement.dataset.theme;
const savedTo = () => document.querySelector(".save-to .folder")?.getAttribute("title") ?? null;
await waitFor(() => footer(), 10000, "the interface to render");
await frame();

if (phase === "write") {
  equal(theme(), "light", "theme at start");
  document.querySelector('button[aria-label="Toggle theme"]').click();
  await waitFor(() => theme() === "dark", 2000, "the dark theme");
  await expectRefusal("settings:write", { outputDir: "/etc" }, 'invalid args `outputDir` for command `settings:write`: expected a folder chosen here, or null, found "/etc"', "a folder not chosen here");
  // Dropping the folder hands it over, as choosing it would.
  await bridge.invoke("test:drop", { type: "drop", uris: ["file://" + folder.split("/").map(encodeURIComponent).join("/")] });
  equal(await bridge.invoke("settings:write", { outputDir: folder }), null, "storing the chosen folder");
} else if (phase === "read") {
  equal(theme(), "dark", "theme remembered");
  equal(savedTo(), folder, "output folder remembered");
} else {
  equal(theme(), "light", "theme after a damaged or missing file");
  equal(savedTo(), null, "output folder after a damaged or missing file");
  check(footer().textContent.includes("same folder as input"), `footer: ${footer().textContent}`);
}
return verdict({ phase, theme: theme(), savedTo: savedTo() });
