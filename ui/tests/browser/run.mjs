// Browser tests: the built interface (dist/) in Debian's Chromium, once as
// the browser preview and once inside a page that has the window's bridge.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, rmSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { startHarness } from "./harness.mjs";
import { mapCases } from "./map-cases.mjs";
import { nativeCases } from "./native-cases.mjs";
import { previewCases } from "./preview-cases.mjs";
import { stateCases } from "./states-cases.mjs";

const shots = fileURLToPath(new URL("../../test-results/", import.meta.url));
mkdirSync(shots, { recursive: true });
// Pictures of failures are from the last run only.
for (const name of readdirSync(shots)) if (name.startsWith("failed-")) rmSync(shots + name);

if (!existsSync(fileURLToPath(new URL("../../dist/index.html", import.meta.url)))) {
  console.error("dist/ is missing: run `npm run build` before the browser tests");
  process.exit(1);
}

const harness = await startHarness();
// BROWSER_TESTS=text runs only the cases whose name contains that text.
const only = process.env.BROWSER_TESTS ?? "";
const cases = [...previewCases, ...nativeCases, ...stateCases, ...mapCases].filter(({ name }) => name.includes(only));
let passed = 0;
let failed = 0;
try {
  for (const { name, run, colorScheme = "light", bridge = false } of cases) {
    const context = await harness.browser.newContext({ viewport: { width: 900, height: 740 }, colorScheme });
    // Nothing leaves the machine: requests beyond the local server fail.
    await context.route((address) => !address.href.startsWith(harness.url), (route) => route.abort());
    const page = await context.newPage();
    const pageErrors = [];
    page.on("pageerror", (err) => pageErrors.push(err.message));
    if (bridge) await page.addInitScript({ path: fileURLToPath(new URL("./fake-bridge.js", import.meta.url)) });
    try {
      await run({ page, context, url: harness.url, shots, assert });
      assert.deepEqual(pageErrors, [], "errors in the page");
      passed++;
      console.log(`ok   ${name}`);
    } catch (err) {
      failed++;
      console.log(`FAIL ${name}\n     ${String(err?.stack ?? err).split("\n").slice(0, 6).join("\n     ")}`);
      await page.screenshot({ path: `${shots}failed-${name.replace(/\W+/g, "-")}.png` }).catch(() => {});
    } finally {
      await context.close();
    }
  }
} finally {
  await harness.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
