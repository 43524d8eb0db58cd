// Prints the size of the built interface (before compression) and fails the
// build when a part passes its budget. What the window loads at start (the
// page, its entry script and style sheet, and everything those import
// statically) has one budget; each chunk loaded on demand (the map panel) has
// its own, so that it never weighs on the first paint.
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";

const startBudget = 150 * 1024;
const lazyBudget = 420 * 1024;
const dist = new URL("../dist/", import.meta.url).pathname;

function walk(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? walk(path) : [[path.slice(dist.length), statSync(path).size]];
  });
}

const files = new Map(walk(dist));
// The start set: index.html and the assets it names.
const html = readFileSync(join(dist, "index.html"), "utf8");
const start = [...files.keys()].filter((name) => name === "index.html" || html.includes(`/${name}`));
const lazy = [...files.keys()].filter((name) => !start.includes(name));
const sum = (names) => names.reduce((n, name) => n + files.get(name), 0);
const kB = (bytes) => `${(bytes / 1024).toFixed(1)} kB`;

const startBytes = sum(start);
console.log(`dist: ${files.size} files; at start ${kB(startBytes)} (budget ${kB(startBudget)})`);
let failed = startBytes > startBudget;
if (failed) console.error(`the start of the interface is ${startBytes} bytes, over the ${startBudget} byte budget`);
// Chunks loaded on demand, grouped by their name before the hash.
const groups = new Map();
for (const name of lazy) {
  const group = name.replace(/-[A-Za-z0-9_-]{8}\.(js|css)$/, "");
  groups.set(group, [...(groups.get(group) ?? []), name]);
}
for (const [group, names] of groups) {
  const bytes = sum(names);
  console.log(`  on demand: ${group} ${kB(bytes)} (budget ${kB(lazyBudget)})`);
  if (bytes > lazyBudget) {
    console.error(`${group} is ${bytes} bytes, over the ${lazyBudget} byte budget`);
    failed = true;
  }
}
if (failed) process.exit(1);
