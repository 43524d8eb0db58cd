// The map panel in a plain browser: the preview backend shows the sample
// archive built into the interface; opened and closed with mouse and
// keyboard, at the window's smallest width, in both themes.
import { cardLocator, until, waitForStatuses } from "./harness.mjs";

function file(name, size = 3000) {
  return { name, mimeType: "application/octet-stream", buffer: Buffer.alloc(size, 7) };
}

const drawnTiles = (page) =>
  page.evaluate(
    () =>
      [...document.querySelectorAll(".archive-tiles img")].filter(
        (i) => i.complete && i.naturalWidth > 0 && getComputedStyle(i).visibility === "visible",
      ).length,
  );

export const mapCases = [
  {
    name: "map: a PMTiles output's tiles, Escape and the close button, keyboard, 720 px",
    async run({ page, url, shots, assert }) {
      await page.setViewportSize({ width: 720, height: 560 });
      await page.goto(url);
      await page.locator('input[type="file"]').setInputFiles([file("x.mbtiles")]);
      await waitForStatuses(page, ["x.mbtiles:queued"]);
      const card = cardLocator(page, "x.mbtiles");
      assert.equal(await card.locator("button", { hasText: "Show on map" }).count(), 1);
      await page.locator("button", { hasText: "Convert all (1)" }).click();
      await waitForStatuses(page, ["x.mbtiles:done"], 10000);
      const preview = card.locator("button", { hasText: "Preview" });
      await preview.click();
      const panel = page.locator(".map-panel");
      await panel.waitFor();
      await until(async () => (await drawnTiles(page)) > 0, "sample tiles drawn", 10000);
      assert.equal(await panel.locator(".map-zooms").textContent(), "Zooms 0–4");
      assert.equal(await page.evaluate(() => document.activeElement?.classList.contains("map-close")), true);
      const box = await panel.boundingBox();
      assert.ok(box && box.width <= 720 && box.x >= 0, `panel box ${JSON.stringify(box)}`);
      await page.screenshot({ path: `${shots}map-light-720.png` });

      await page.keyboard.press("Escape");
      await panel.waitFor({ state: "detached" });
      assert.equal(await page.evaluate(() => document.activeElement?.textContent?.trim()), "Preview");
      // Keyboard only: Enter on the focused button opens, Enter on the close button closes.
      await page.keyboard.press("Enter");
      await panel.waitFor();
      await until(
        () => page.evaluate(() => document.activeElement?.classList.contains("map-close") === true),
        "focus on the close button",
      );
      await page.keyboard.press("Enter");
      await panel.waitFor({ state: "detached" });
      await preview.click();
      await panel.waitFor();
      await panel.locator("button.map-close").click();
      await panel.waitFor({ state: "detached" });
    },
  },
  {
    name: "map: an accepted input's footprint, dark theme",
    colorScheme: "dark",
    async run({ page, url, shots, assert }) {
      await page.goto(url);
      await page.locator('input[type="file"]').setInputFiles([file("site_cog.tif")]);
      await waitForStatuses(page, ["site_cog.tif:ready"]);
      await cardLocator(page, "site_cog.tif").locator("button", { hasText: "Show on map" }).click();
      const view = page.locator(".map-view");
      await until(async () => (await view.getAttribute("data-state")) === "shown", "the map shown", 10000);
      assert.equal(await view.getAttribute("data-shown"), "footprint");
      const bounds = JSON.parse((await view.getAttribute("data-bounds")) ?? "null");
      const place = JSON.parse((await view.getAttribute("data-location")) ?? "null");
      assert.ok(bounds.west <= place.lon && place.lon <= bounds.east && bounds.south <= place.lat && place.lat <= bounds.north);
      await page.screenshot({ path: `${shots}map-dark.png` });
      await page.keyboard.press("Escape");
      await page.locator(".map-panel").waitFor({ state: "detached" });
    },
  },
];
