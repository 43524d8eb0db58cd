// The window's native file and folder choosers, and its message box.
import { errorText, nativeBridge } from "./bridge";

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  /** The folder the chooser opens in. */
  defaultPath?: string;
  filters?: { name: string; extensions: string[] }[];
}

/** Paths the user chose; empty when the dialog was cancelled. */
export async function openDialog(options: OpenDialogOptions): Promise<string[]> {
  const bridge = nativeBridge();
  if (!bridge) return [];
  const answer = await bridge.invoke("dialog:open", { ...options });
  if (typeof answer === "string") return answer === "" ? [] : [answer];
  if (Array.isArray(answer)) return answer.filter((p): p is string => typeof p === "string" && p !== "");
  return [];
}

/** Shows a failure to the user: a message box in the window, the console elsewhere. */
export function reportFailure(title: string, err: unknown): void {
  const message = errorText(err);
  const bridge = nativeBridge();
  if (!bridge) {
    console.error(`${title}: ${message}`);
    return;
  }
  bridge
    .invoke("dialog:message", { title, message, kind: "error" })
    .catch((again) => console.error(`${title}: ${message} (${errorText(again)})`));
}
