// Browser tests: the built interface (dist/) in Debian's Chromium.
import { chromium } from "playwright-core";
import { fileURLToPath } from "node:url";
import { startStaticServer } from "./static-server.mjs";

const dist = fileURLToPath(new URL("../../dist/", import.meta.url));
const server = await startStaticServer(dist);
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
let failed = 0;
try {
  const page = await browser.newPage();
  await page.goto(server.url);
  const title = await page.title();
  if (title !== "Orvane Tile Converter") {
    console.error(`FAIL page title: ${title}`);
    failed++;
  }
} finally {
  await browser.close();
  await server.close();
}
console.log(`${1 - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
