import { render } from "preact";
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
const store = createJobStore(appBackend());
render(<App store={store} />, document.getElementById("app")!);
