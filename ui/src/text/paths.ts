// Splitting paths written with slashes or backslashes.

function lastSeparator(path: string): number {
  return Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
}

/** Text after the last slash or backslash (the whole path when it has neither). */
export function finalComponent(path: string): string {
  return path.slice(lastSeparator(path) + 1);
}

/** Text before the last slash or backslash ("" when there is none). */
export function folderOf(path: string): string {
  const cut = lastSeparator(path);
  return cut < 0 ? "" : path.slice(0, cut);
}

/** The last non-empty component: "/data/out/" gives "out". */
export function lastNonEmptyComponent(path: string): string {
  const parts = path.split(/[\\/]/).filter((part) => part !== "");
  return parts[parts.length - 1] ?? path;
}
