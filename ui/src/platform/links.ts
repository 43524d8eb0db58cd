// Opens outside addresses: with the desktop's default handler inside the
// application window, in a new, detached tab in a plain browser.
import { nativeBridge } from "./bridge";
import { reportFailure } from "./dialogs";

export function openExternal(url: string): void {
  const bridge = nativeBridge();
  if (bridge) {
    bridge.invoke("shell:open", { url }).catch((err) => reportFailure(`Couldn't open ${url}`, err));
    return;
  }
  window.open(url, "_blank", "noopener,noreferrer");
}
