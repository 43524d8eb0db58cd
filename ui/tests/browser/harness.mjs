// Starting Chromium and the built interface, and small helpers for reading
// the page, driving the fake window bridge and waiting.
import { chromium } from "playwright-core";
import { fileURLToPath } from "node:url";
import { startStaticServer } from "./static-server.mjs";

const CHROMIUM_ARGS = [
  "--headless",
  "--disable-gpu",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export async function startHarness() {
  const dist = fileURLToPath(new URL("../../dist/", import.meta.url));
  const server = await startStaticServer(dist);
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
  });
  return {
    url: server.url,
    browser,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

/** Polls `probe` until it returns a truthy value; fails with `what` after `ms`. */
export async function until(probe, what, ms = 5000) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    last = await probe();
    if (last) return last;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

/** Status of each card, as "name:status". */
export function cardStatuses(page) {
  return page.$$eval(".card", (cards) =>
    cards.map((c) => `${c.querySelector(".card-name").textContent}:${c.dataset.status}`),
  );
}

export function cardLocator(page, name) {
  return page.locator(".card", { has: page.locator(".card-name", { hasText: new RegExp(`^${name.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`) }) });
}

export async function waitForStatuses(page, expected, ms = 5000) {
  const want = JSON.stringify(expected);
  let seen = "";
  try {
    await until(async () => (seen = JSON.stringify(await cardStatuses(page))) === want, "cards", ms);
  } catch {
    throw new Error(`cards: expected ${want}, saw ${seen}`);
  }
}

/** The element's text with its white space collapsed. */
export const text = (locator) => locator.evaluate((el) => el.textContent.replace(/\s+/g, " ").trim());

/** Sends an event through the fake window bridge. */
export const emit = (page, event, payload) => page.evaluate(([e, p]) => window.__bridge.emit(e, p), [event, payload]);

/** Drops the paths onto the window, as its drag-and-drop event does. */
export const drop = (page, paths) => emit(page, "window:drag-drop", { type: "drop", paths });
