// The parts of the built interface (dist/) and their sizes before
// compression: the start set (index.html and the assets it names, which the
// window loads before its first paint) and the chunks loaded on demand,
// grouped by their name before the hash (the map panel's script and styles).
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";

function walk(root, dir = root) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? walk(root, path) : [[path.slice(root.length), statSync(path).size]];
  });
}

export function distParts(dist) {
  const root = dist.endsWith("/") ? dist : `${dist}/`;
  const files = new Map(walk(root));
  const html = readFileSync(join(root, "index.html"), "utf8");
  const start = [...files.keys()].filter((name) => name === "index.html" || html.includes(`/${name}`));
  const sum = (names) => names.reduce((n, name) => n + files.get(name), 0);
  const groups = new Map();
  for (const name of files.keys()) {
    if (start.includes(name)) continue;
    const group = name.replace(/-[A-Za-z0-9_-]{8}\.(js|css)$/, "");
    groups.set(group, [...(groups.get(group) ?? []), name]);
  }
  return {
    fileCount: files.size,
    startBytes: sum(start),
    onDemand: [...groups].map(([group, names]) => ({ group, bytes: sum(names) })),
  };
}
