// The application's version, read from the project() call of the top-level
// CMakeLists.txt, which is the one place it is written. The interface build
// puts it into the page (vite.config.ts) and the tests compare against it.
import { readFileSync } from "node:fs";

const cmakeLists = new URL("../../CMakeLists.txt", import.meta.url);

export function appVersion() {
  const text = readFileSync(cmakeLists, "utf8");
  const found = /^\s*project\s*\([^)]*\bVERSION\s+([0-9]+(?:\.[0-9]+)*)/m.exec(text);
  if (!found) throw new Error(`no project version in ${cmakeLists.pathname}`);
  return found[1];
}
