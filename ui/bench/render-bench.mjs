// Render cost of progress updates with a long queue, measured in Chromium
// on the built interface (dist/), inside a page that has the window's
// bridge (the native backend's code path).
//
// Per update: script, style and layout of one progress event (one card
// changes), against a baseline in the same run: the update that re-renders
// every card (the conversion loop starting). Per frame: the browser's main
// thread work for each frame drawn while the events arrive (style, layout,
// paint, compositing), from a trace. Also prints the size of what dist/
// loads at start.
import { existsSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { distParts } from "../scripts/dist-parts.mjs";
import { startHarness } from "../tests/browser/harness.mjs";

const JOBS = Number(process.env.BENCH_JOBS ?? 500);
const UPDATES = 300; // three seconds at 100 events a second
const INTERVAL_MS = 10;
const BUDGET_MS = 16;
const SIZE_BUDGET = 150 * 1024;

const dist = fileURLToPath(new URL("../dist/", import.meta.url));
if (!existsSync(join(dist, "index.html"))) {
  console.error("dist/ is missing: run `npm run build` first");
  process.exit(1);
}

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1], count: sorted.length };
}

const ms = (v) => `${v.toFixed(2)} ms`;
const line = (s) => `median ${ms(s.median)}, p95 ${ms(s.p95)}, max ${ms(s.max)}`;

/** Durations of the renderer's main-thread frames in a Chromium trace. */
function frameDurations(tracePath) {
  const trace = JSON.parse(readFileSync(tracePath, "utf8"));
  const events = Array.isArray(trace) ? trace : trace.traceEvents;
  return events
    .filter((e) => e.ph === "X" && e.name === "ProxyMain::BeginMainFrame" && typeof e.dur === "number")
    .map((e) => e.dur / 1000);
}

const harness = await startHarness();
const tracePath = process.env.BENCH_TRACE ?? join(tmpdir(), `orvane-ui-bench-${process.pid}.json`);
try {
  const context = await harness.browser.newContext({ viewport: { width: 900, height: 740 } });
  await context.route((address) => !address.href.startsWith(harness.url), (route) => route.abort());
  const page = await context.newPage();
  await page.addInitScript({ path: fileURLToPath(new URL("../tests/browser/fake-bridge.js", import.meta.url)) });
  await page.goto(harness.url);
  await page.addScriptTag({
    content: `
      // Preact renders in a microtask queued by the update; this one runs
      // after it, then style and layout are forced.
      window.__afterRender = () => new Promise((resolve) => queueMicrotask(() => { document.body.offsetHeight; resolve(); }));
      window.__touched = new Set();
      new MutationObserver((records) => {
        for (const r of records) {
          const node = r.target.nodeType === 1 ? r.target : r.target.parentElement;
          const card = node && node.closest(".card");
          if (card) window.__touched.add(card);
        }
      }).observe(document.querySelector(".queue"), { subtree: true, childList: true, characterData: true, attributes: true });
    `,
  });

  const paths = Array.from({ length: JOBS }, (_, i) => `/bench/raster-${i}.tif`);
  await page.evaluate((p) => window.__bridge.emit("window:drag-drop", { type: "drop", paths: p }), paths);
  await page.waitForFunction((n) => document.querySelectorAll('.card[data-status="queued"]').length === n, JOBS);

  const baseline = await page.evaluate(async () => {
    window.__touched = new Set();
    const t0 = performance.now();
    [...document.querySelectorAll("button")].find((b) => b.textContent.startsWith("Convert all")).click();
    await window.__afterRender();
    const time = performance.now() - t0;
    const cards = window.__touched.size;
    while (window.__bridge.converting().length === 0) await new Promise((r) => setTimeout(r, 1));
    return { time, cards };
  });

  await harness.browser.startTracing(page, { path: tracePath, categories: ["cc"] });
  const run = await page.evaluate(
    async ({ updates, interval }) => {
      const [id] = window.__bridge.converting();
      const times = [];
      let cards = 0;
      const start = performance.now();
      for (let i = 1; i <= updates; i++) {
        const due = start + i * interval;
        while (performance.now() < due) await new Promise((r) => setTimeout(r, Math.max(0, due - performance.now() - 1)));
        window.__touched = new Set();
        const t = performance.now();
        window.__bridge.emit("convert:progress", { id, fraction: i / updates, stage: "Writing Cloud-Optimized GeoTIFF" });
        await window.__afterRender();
        times.push(performance.now() - t);
        cards = Math.max(cards, window.__touched.size);
      }
      const elapsed = performance.now() - start;
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50)));
      const shown = document.querySelector(`.card[data-id="${CSS.escape(id)}"] .percent`)?.textContent;
      return { times, cards, elapsed, shown };
    },
    { updates: UPDATES, interval: INTERVAL_MS },
  );
  await harness.browser.stopTracing();

  const update = stats(run.times);
  const frames = stats(frameDurations(tracePath));
  // What the window loads before its first paint; the map panel's chunk is
  // loaded when a map is first opened and has a budget of its own (dist-size).
  const size = distParts(dist).startBytes;
  console.log(`queue: ${JOBS} jobs; ${UPDATES} progress events at ${(UPDATES / (run.elapsed / 1000)).toFixed(0)} a second (shown at the end: ${run.shown})`);
  console.log(`baseline, an update re-rendering every card: ${ms(baseline.time)} (${baseline.cards} cards changed)`);
  console.log(`progress update (script, style, layout): ${line(update)}; cards changed per update: ${run.cards}`);
  console.log(`frames drawn meanwhile (${frames.count}, main thread): ${line(frames)}`);
  console.log(`ratio baseline / median progress update: ${(baseline.time / update.median).toFixed(0)}x`);
  console.log(`target ≤ ${BUDGET_MS} ms per update: ${update.max <= BUDGET_MS ? "met" : "MISSED"}; per frame: ${frames.max <= BUDGET_MS ? "met" : "MISSED"}`);
  console.log(`dist, loaded at start: ${(size / 1024).toFixed(1)} kB before compression; target ≤ 150 kB: ${size <= SIZE_BUDGET ? "met" : "MISSED"}`);
  await context.close();
} finally {
  if (!process.env.BENCH_TRACE) rmSync(tracePath, { force: true });
  await harness.close();
}
