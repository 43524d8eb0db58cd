// Prints the size of the built interface (every file under dist/, before
// compression) and fails the build when it passes the budget.
import { readdirSync, statSync } from "node:fs";
import { join } from "node:path";

const budget = 150 * 1024;
const dist = new URL("../dist/", import.meta.url).pathname;

function walk(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? walk(path) : [[path, statSync(path).size]];
  });
}

const files = walk(dist);
const total = files.reduce((sum, [, size]) => sum + size, 0);
console.log(`dist: ${files.length} files, ${(total / 1024).toFixed(1)} kB (budget ${budget / 1024} kB)`);
if (total > budget) {
  console.error(`dist is ${total} bytes, over the ${budget} byte budget`);
  process.exit(1);
}
