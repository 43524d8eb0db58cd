// Prints the size of the built interface (before compression) and fails the
// build when a part passes its budget. What the window loads at start (the
// page, its entry script and style sheet, and everything those import
// statically) has one budget; each chunk loaded on demand (the map panel) has
// its own, so that it never weighs on the first paint.
import { distParts } from "./dist-parts.mjs";

const startBudget = 150 * 1024;
const lazyBudget = 420 * 1024;
const parts = distParts(new URL("../dist/", import.meta.url).pathname);
const kB = (bytes) => `${(bytes / 1024).toFixed(1)} kB`;

console.log(`dist: ${parts.fileCount} files; at start ${kB(parts.startBytes)} (budget ${kB(startBudget)})`);
let failed = parts.startBytes > startBudget;
if (failed) console.error(`the start of the interface is ${parts.startBytes} bytes, over the ${startBudget} byte budget`);
for (const { group, bytes } of parts.onDemand) {
  console.log(`  on demand: ${group} ${kB(bytes)} (budget ${kB(lazyBudget)})`);
  if (bytes > lazyBudget) {
    console.error(`${group} is ${bytes} bytes, over the ${lazyBudget} byte budget`);
    failed = true;
  }
}
if (failed) process.exit(1);
