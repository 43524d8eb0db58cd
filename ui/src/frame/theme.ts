// Light and dark themes: the one chosen in an earlier run, else the
// system's preference, at start; then the theme button.
import { remembered } from "../platform/remembered";

export function prefersDark(): boolean {
  const chosen = remembered().theme;
  if (chosen) return chosen === "dark";
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-color-scheme: dark)").matches;
}

export function applyTheme(dark: boolean): void {
  document.documentElement.dataset.theme = dark ? "dark" : "light";
}
