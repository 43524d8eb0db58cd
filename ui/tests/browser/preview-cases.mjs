// The interface in a plain browser, with its preview backend.
import { appVersion } from "../../scripts/app-version.mjs";
import { cardLocator, text, until, waitForStatuses } from "./harness.mjs";

const VERSION = appVersion();
// A version newer than this build's, as an update manifest would announce it.
const NEWER = `${Number(VERSION.split(".")[0]) + 1}.0.0`;

const MANIFEST = /latest\.json$/;

function file(name, size = 3000) {
  return { name, mimeType: "application/octet-stream", buffer: Buffer.alloc(size, 7) };
}

/** Records window.open calls instead of opening tabs. */
async function recordWindowOpen(page) {
  await page.addInitScript(() => {
    window.__opened = [];
    window.open = (...args) => {
      window.__opened.push(args);
      return null;
    };
  });
}

function routeManifest(page, answer) {
  return page.route(MANIFEST, (route) =>
    route.fulfill({
      status: answer.status ?? 200,
      contentType: "application/json",
      headers: { "access-control-allow-origin": "*" },
      body: JSON.stringify(answer.body ?? {}),
    }),
  );
}

export const previewCases = [
  {
    name: "preview: an update server that cannot be reached is named, not the browser's words",
    async run({ page, url, assert }) {
      await page.route(MANIFEST, (route) => route.abort("connectionrefused"));
      await page.goto(url);
      await page.click('button[aria-label="Help"]');
      const line = page.locator(".version-text");
      await until(async () => (await text(line)).includes("Couldn’t"), "the failed check");
      assert.equal(await text(line), `Couldn’t check for updates (no connection to the update server). You have v${VERSION}.`);
    },
  },
  {
    name: "preview: pick files, convert all, cancel one, clear finished",
    async run({ page, url, shots, assert }) {
      await page.goto(url);
      assert.equal(await page.title(), "Orvane Tile Converter");
      assert.equal(await text(page.locator(".queue")), "No files yet — drop some in to get started.");
      assert.equal(await page.locator("button", { hasText: "Choose 3D Tiles folder" }).count(), 0);
      assert.equal(
        await text(page.locator(".preview-note")),
        "⚠ Mock backend (browser preview) — conversions are simulated",
      );
      const picker = page.locator('input[type="file"]');
      assert.equal(await picker.getAttribute("accept"), ".tif,.tiff,.mbtiles,.tpk,.tpkx,.zip,.3tz,.las,.laz,.gpkg,.shp,.geojson,.json,.geojsonl,.geojsons,.ndjson,.fgb,.kml,.kmz,.gpx,.csv,.pbf");
      await picker.setInputFiles(["map.tif", "dem.tif", "nocrs.tif", "x.mbtiles", "cloud.laz", "site_cog.tif"].map((n) => file(n)));
      await waitForStatuses(page, [
        "map.tif:queued",
        "dem.tif:queued",
        "nocrs.tif:invalid",
        "x.mbtiles:queued",
        "cloud.laz:queued",
        "site_cog.tif:ready",
      ]);
      // The picker is reset, so the same file can be picked again.
      assert.equal(await picker.evaluate((el) => el.value), "");
      assert.equal(await text(page.locator(".summary")), "6 files · 4 to convert · 1 ready as-is");
      assert.equal(await text(cardLocator(page, "map.tif").locator(".estimate")), "Output size about 2.9 KB");
      assert.match(await text(cardLocator(page, "nocrs.tif")), /“nocrs\.tif” has no coordinate system\./);

      const dem = cardLocator(page, "dem.tif");
      await dem.locator("select").first().selectOption("pmtiles");
      assert.match(await text(dem), /⚠ This is a 1-band Float32 raster\. PMTiles bakes it/);

      await page.locator("button", { hasText: "Convert all (4)" }).click();
      const busy = page.locator("button.primary", { hasText: "Converting…" });
      await busy.waitFor();
      assert.equal(await busy.isDisabled(), true);
      assert.equal(await page.locator(".banner.handoff").count(), 0);
      // The point cloud converts last and longest (five stages): cancel it on the way.
      const cloud = cardLocator(page, "cloud.laz");
      await until(async () => (await cloud.getAttribute("data-status")) === "converting", "cloud.laz converting", 10000);
      await cloud.locator("button", { hasText: "Cancel" }).click();
      await waitForStatuses(
        page,
        ["map.tif:done", "dem.tif:done", "nocrs.tif:invalid", "x.mbtiles:done", "cloud.laz:cancelled", "site_cog.tif:ready"],
        10000,
      );
      assert.equal(await text(cardLocator(page, "map.tif").locator(".saved")), "Saved → ./map_cog.tif");
      assert.equal(await text(cardLocator(page, "dem.tif").locator(".saved")), "Saved → ./dem.pmtiles");
      assert.equal(await text(page.locator(".summary")), "6 files · 1 ready as-is · 3 done");
      assert.match(await text(page.locator(".banner.handoff")), /4 files are ready for Orvane\./);
      await page.screenshot({ path: `${shots}preview-light.png` });

      await page.locator("button", { hasText: "Clear finished" }).click();
      await waitForStatuses(page, ["nocrs.tif:invalid", "site_cog.tif:ready"]);
      assert.equal(await page.locator("button", { hasText: "Clear finished" }).count(), 0);
      assert.equal(await page.locator("button.primary", { hasText: /^Convert all$/ }).isDisabled(), true);
    },
  },
  {
    name: "preview: the theme follows the system and toggles",
    colorScheme: "dark",
    async run({ page, url, assert }) {
      await page.goto(url);
      const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      // The theme is applied as the page renders, which a busy machine may
      // not have done yet when the call returns.
      const settled = (colour) => until(async () => (await background()) === colour, `the background ${colour}`);
      const toggle = page.locator('button[aria-label="Toggle theme"]');
      await settled("rgb(21, 23, 26)").catch(() => undefined);
      assert.equal(await background(), "rgb(21, 23, 26)");
      assert.equal(await text(toggle), "☀");
      assert.equal(await toggle.getAttribute("data-tip"), "Toggle light/dark");
      await toggle.click();
      await settled("rgb(245, 245, 245)").catch(() => undefined);
      assert.equal(await background(), "rgb(245, 245, 245)");
      assert.equal(await text(toggle), "☾");
      assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme), "light");
    },
  },
  {
    name: "preview: an available update shows the banner and the help panel",
    colorScheme: "dark",
    async run({ page, url, shots, assert }) {
      await recordWindowOpen(page);
      await routeManifest(page, {
        body: { version: NEWER, date: "2026-12-01", highlights: ["Faster COG writing", "Clearer error messages"], url: `https://dl.test/${NEWER}` },
      });
      await page.goto(url);
      const banner = page.locator(".banner.update");
      await banner.waitFor();
      assert.equal(await text(banner.locator(".banner-text")), `Version ${NEWER} is available (you have v${VERSION}).`);
      await banner.locator("button", { hasText: "Download" }).click();
      assert.deepEqual(await page.evaluate(() => window.__opened), [[`https://dl.test/${NEWER}`, "_blank", "noopener,noreferrer"]]);

      await banner.locator("button", { hasText: "What’s new" }).click();
      const panel = page.locator(".help-panel");
      await panel.waitFor();
      await page.waitForTimeout(300); // let the slide-in finish before the picture
      assert.equal(await text(panel.locator(".version-text")), `You have v${VERSION} — v${NEWER} is available.`);
      assert.deepEqual(await panel.locator(".highlights li").allTextContents(), ["Faster COG writing", "Clearer error messages"]);
      const box = await panel.boundingBox();
      assert.equal(Math.round(box.width), 460);
      assert.equal(Math.round(box.x + box.width), 900);
      await page.screenshot({ path: `${shots}help-dark.png` });
      // A click on the dimmed layer outside the panel closes it.
      await page.mouse.click(100, 400);
      await panel.waitFor({ state: "detached" });

      await banner.locator('button[aria-label="Dismiss"]').click();
      assert.equal(await banner.count(), 0);
    },
  },
  {
    name: "preview: a failed update check is shown and can be repeated",
    async run({ page, url, assert }) {
      await routeManifest(page, { status: 404 });
      await page.goto(url);
      await page.click('button[aria-label="Help"]');
      const line = page.locator(".version-text");
      await until(async () => (await text(line)).includes("Couldn’t"), "the failed check");
      assert.equal(await text(line), `Couldn’t check for updates (HTTP 404). You have v${VERSION}.`);
      await page.unroute(MANIFEST);
      let answer;
      const answered = new Promise((resolve) => (answer = resolve));
      await page.route(MANIFEST, async (route) => {
        await answered;
        await route.fulfill({ contentType: "application/json", headers: { "access-control-allow-origin": "*" }, body: JSON.stringify({ version: VERSION }) });
      });
      const check = page.locator("button", { hasText: "Check for updates" });
      await check.click();
      await until(async () => (await text(line)).endsWith("checking for updates…"), "the check under way");
      assert.equal(await check.isDisabled(), true);
      answer();
      await until(async () => (await text(line)).endsWith("the latest version."), "the repeated check");
      assert.equal(await text(line), `You have v${VERSION} — the latest version.`);
      assert.equal(await page.locator(".banner.update").count(), 0);
      await page.click('button[aria-label="Close help"]');
      assert.equal(await page.locator(".help-panel").count(), 0);
    },
  },
  {
    name: "preview: dragging files over the zone highlights it and dropping adds them",
    async run({ page, url, assert }) {
      await page.goto(url);
      const zone = page.locator(".drop-zone");
      const transfer = await page.evaluateHandle(() => {
        const dt = new DataTransfer();
        dt.items.add(new File([new Uint8Array(2048)], "dropped.tif"));
        return dt;
      });
      await zone.dispatchEvent("dragenter", { dataTransfer: transfer });
      await zone.dispatchEvent("dragover", { dataTransfer: transfer });
      assert.equal(await zone.evaluate((el) => el.classList.contains("dragging")), true);
      await page.waitForTimeout(200); // the highlight fades in
      const look = await zone.evaluate((el) => getComputedStyle(el).borderTopColor);
      assert.equal(look, "rgb(15, 146, 217)");
      await zone.dispatchEvent("drop", { dataTransfer: transfer });
      assert.equal(await zone.evaluate((el) => el.classList.contains("dragging")), false);
      await waitForStatuses(page, ["dropped.tif:queued"]);
      assert.match(await text(cardLocator(page, "dropped.tif").locator(".card-meta")), /^GeoTIFF•2\.0 KB•/);
    },
  },
];
