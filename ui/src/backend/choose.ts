// The backend is chosen once, on first use: native inside the application
// window, the preview everywhere else.
import { nativeBridge } from "../platform/bridge";
import type { Backend } from "./backend";
import { createNativeBackend } from "./native";
import { createPreviewBackend } from "./preview";

let chosen: Backend | null = null;

export function appBackend(): Backend {
  if (!chosen) {
    const bridge = nativeBridge();
    chosen = bridge ? createNativeBackend(bridge) : createPreviewBackend();
  }
  return chosen;
}
