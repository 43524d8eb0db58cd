// The choices the window remembers between runs (theme, output folder): the
// window hands them over before the page starts and stores what changes.
import { nativeBridge } from "./bridge";

export interface Remembered {
  theme?: "light" | "dark";
  outputDir?: string;
}

declare global {
  interface Window {
    __orvaneSettings?: unknown;
  }
}

/** What the window remembered; nothing in a plain browser. */
export function remembered(): Remembered {
  const stored = typeof window === "undefined" ? undefined : window.__orvaneSettings;
  if (typeof stored !== "object" || stored === null) return {};
  const { theme, outputDir } = stored as Record<string, unknown>;
  return {
    ...(theme === "light" || theme === "dark" ? { theme } : {}),
    ...(typeof outputDir === "string" && outputDir !== "" ? { outputDir } : {}),
  };
}

/** Stores a change (null forgets a choice); a failure only costs the memory of it. */
export function remember(change: { theme?: "light" | "dark"; outputDir?: string | null }): void {
  nativeBridge()
    ?.invoke("settings:write", change)
    .catch((err: unknown) => console.error(`the settings could not be saved: ${String(err)}`));
}
