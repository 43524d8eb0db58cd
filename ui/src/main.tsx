import { render } from "preact";
import type { Backend } from "./backend/backend";
import { appBackend } from "./backend/choose";
import { App } from "./frame/App";
import { applyTheme, prefersDark } from "./frame/theme";
import { createJobStore } from "./store/store";
import "./styles.css";

// Files dropped outside the drop zone must not replace the page.
for (const type of ["dragover", "drop"]) {
  window.addEventListener(type, (e) => e.preventDefault());
}

applyTheme(prefersDark());
function start(backend: Backend): void {
  render(<App store={createJobStore(backend)} />, document.getElementById("app")!);
}
const backend = appBackend();
if (backend instanceof Promise) void backend.then(start);
else start(backend);
