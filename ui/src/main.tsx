import { render } from "preact";
import type { Backend } from "./backend/backend";
import { appBackend } from "./backend/choose";
import { App } from "./frame/App";
import { applyTheme, prefersDark } from "./frame/theme";
import { remembered } from "./platform/remembered";
import { createJobStore } from "./store/store";
import "./styles.css";

// Files dropped outside the drop zone must not replace the page.
for (const type of ["dragover", "drop"]) {
  window.addEventListener(type, (e) => e.preventDefault());
}

applyTheme(prefersDark());
function start(backend: Backend): void {
  const store = createJobStore(backend);
  const folder = remembered().outputDir;
  if (folder) store.setGlobalOutputDir(folder);
  render(<App store={store} />, document.getElementById("app")!);
}
const backend = appBackend();
if (backend instanceof Promise) void backend.then(start);
else start(backend);
