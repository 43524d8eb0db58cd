// The backend is chosen once, on first use: native inside the application
// window, the preview everywhere else. The preview's code is loaded only in
// a plain browser, so that the window never carries it.
import { nativeBridge } from "../platform/bridge";
import type { Backend } from "./backend";
import { createNativeBackend } from "./native";

let chosen: Backend | null = null;

/** The backend at once inside the window; in a plain browser once its code has loaded. */
export function appBackend(): Backend | Promise<Backend> {
  if (chosen) return chosen;
  const bridge = nativeBridge();
  if (bridge) {
    chosen = createNativeBackend(bridge);
    return chosen;
  }
  return import("./preview").then((module) => (chosen ??= module.createPreviewBackend()));
}
