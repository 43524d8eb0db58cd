// Every state of the job card, driven through the window's bridge, in both
// themes. Each scene checks the card texts and the look of its controls,
// then saves a picture of the whole queue at the window's width.
import { cardLocator, drop, emit, text, until, waitForStatuses } from "./harness.mjs";

const converting = (page) => page.evaluate(() => window.__bridge.converting());

const NO_COLOUR = "This file has no colour, so the points will draw in a single colour.";
const NOT_ON_GLOBE =
  "This tileset isn't placed on the globe (its root has no transform to Earth-centred coordinates), so it won't show up in the right place in Orvane. Re-export it georeferenced if you can.";

/** Inspection answers by file name, on top of the fake bridge's defaults. */
const ANSWERS = {
  "coastline_2026.tif": "pending",
  "ortho_utm33.tif": {
    kind: "geotiff",
    epsg: 32633,
    crsName: "WGS 84 / UTM zone 33N",
    outputs: ["cog", "pmtiles"],
    bandSummary: "3-band Byte",
    sizeBytes: 48_200_000,
  },
  "harbour.las": {
    kind: "las",
    epsg: 2193,
    crsName: "NZGD2000 / New Zealand Transverse Mercator 2000 · near 36.843° S, 174.767° E",
    detail: "2,480,113 points · LAS 1.4",
    note: NO_COLOUR,
    outputs: ["3tz"],
    sizeBytes: 84_000_000,
  },
  "bathymetry_dem.tif": {
    kind: "geotiff",
    epsg: 32760,
    crsName: "WGS 84 / UTM zone 60S",
    outputs: ["cog", "pmtiles"],
    dataRaster: true,
    bandSummary: "1-band Float32",
    sizeBytes: 12_000_000,
  },
  "downtown.3tz": {
    kind: "3tz",
    epsg: 4978,
    crsName: "Earth-centred, near 37.170° S, 139.774° E",
    detail: "1,204 files · 3D Tiles 1.1",
    outputs: ["3tz"],
    sizeBytes: 260_000_000,
  },
  "plant_scan.zip": {
    kind: "tileset-zip",
    crsName: "Local coordinates",
    detail: "312 files",
    note: NOT_ON_GLOBE,
    outputs: ["3tz"],
    sizeBytes: 91_000_000,
  },
  "basemap.tpkx": { kind: "tpkx", epsg: 3857, crsName: "WGS 84 / Pseudo-Mercator", outputs: ["pmtiles"], sizeBytes: 20_000_000 },
};

/** Drops the paths (keys) and waits for each card to reach its status (value). */
async function dropAndWait(page, statuses) {
  const paths = Object.keys(statuses);
  await drop(page, paths);
  await waitForStatuses(page, paths.map((path) => `${path.split("/").pop()}:${statuses[path]}`));
}

async function openWithAnswers(page, url) {
  await page.goto(url);
  await page.evaluate((answers) => {
    for (const [name, answer] of Object.entries(answers)) window.__bridge.inspectAs(name, answer);
  }, ANSWERS);
}

/** Computed colours of the given elements, as "background / text". */
const looks = (locator) =>
  locator.evaluateAll((els) =>
    els.map((el) => {
      const s = getComputedStyle(el);
      return `${s.backgroundColor} / ${s.color}`;
    }),
  );

/** Theme tokens as the browser reports them. */
const THEME = {
  light: {
    soft: "rgb(238, 241, 244)",
    panel2: "rgb(251, 252, 253)",
    hairline: "rgb(231, 233, 236)",
    text: "rgb(42, 42, 42)",
    accent: "rgb(26, 122, 74)",
    danger: "rgb(214, 56, 56)",
    warn: "rgb(183, 121, 31)",
  },
  dark: {
    soft: "rgb(27, 30, 34)",
    panel2: "rgb(35, 39, 46)",
    hairline: "rgb(44, 49, 58)",
    text: "rgb(232, 234, 237)",
    accent: "rgb(78, 194, 126)",
    danger: "rgb(240, 101, 101)",
    warn: "rgb(224, 176, 87)",
  },
};

/**
 * Nothing in a card or the action bar is cut off (except the texts that end
 * in an ellipsis by design) or sticks out of its panel, neighbouring parts of
 * a row do not overlap, and (when `oneLine`) the action bar keeps to one line.
 */
async function assertLayout(page, assert, { oneLine }) {
  const faults = await page.evaluate((oneLine) => {
    const found = [];
    const name = (el) => `${el.closest(".card")?.dataset.id ?? "action bar"}: ${el.className || el.tagName.toLowerCase()}`;
    const cutOff = (el) => el.closest(".saved, .folder, select, option, input");
    // The part of an element's box that its clipping ancestors let show.
    const visible = (el, panel) => {
      const box = el.getBoundingClientRect();
      let [left, right] = [box.left, box.right];
      for (let up = el.parentElement; up && up !== panel; up = up.parentElement) {
        if (getComputedStyle(up).overflowX === "visible") continue;
        const clip = up.getBoundingClientRect();
        [left, right] = [Math.max(left, clip.left), Math.min(right, clip.right)];
      }
      return { left, right, width: Math.max(0, right - left) };
    };
    for (const panel of document.querySelectorAll(".card, .action-bar")) {
      const outer = panel.getBoundingClientRect();
      for (const el of panel.querySelectorAll("*")) {
        if (cutOff(el)) continue;
        const box = visible(el, panel);
        if (box.width === 0) continue;
        if (el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== "visible") found.push(`${name(el)} is clipped`);
        if (box.left < outer.left - 0.5 || box.right > outer.right + 0.5) found.push(`${name(el)} sticks out`);
      }
    }
    const rows = ".card-head, .card-actions, .controls, .control, .zoom-range, .card-row, .ready-box, .action-bar, .save-to, .action-buttons";
    for (const row of document.querySelectorAll(rows)) {
      const parts = [...row.children].map((c) => [c, c.getBoundingClientRect()]).filter(([, b]) => b.width > 0);
      for (let i = 0; i < parts.length; i++) {
        for (let j = i + 1; j < parts.length; j++) {
          const [a, b] = [parts[i][1], parts[j][1]];
          const apart = a.right <= b.left + 0.5 || b.right <= a.left + 0.5 || a.bottom <= b.top + 0.5 || b.bottom <= a.top + 0.5;
          if (!apart) found.push(`${name(parts[i][0])} overlaps ${parts[j][0].className || parts[j][0].tagName.toLowerCase()}`);
        }
      }
    }
    const folder = document.querySelector(".save-to .folder");
    if (folder && folder.getBoundingClientRect().width < 36) found.push("the folder's name is squeezed out of view");
    const bar = document.querySelector(".action-bar");
    const middles = new Set([...bar.children].map((c) => Math.round(c.getBoundingClientRect().top + c.getBoundingClientRect().height / 2)));
    if (oneLine && middles.size > 1) found.push(`the action bar wraps (${bar.children.length} parts on ${middles.size} lines)`);
    return found;
  }, oneLine);
  assert.deepEqual(faults, [], `at ${page.viewportSize().width} px`);
}

/**
 * A picture of the whole queue, the window made as tall as its content so
 * that every card is laid out; `check` runs while it is.
 */
async function shootQueue(page, path, check) {
  const extra = await page.locator(".queue").evaluate((q) => q.scrollHeight - q.clientHeight);
  const size = page.viewportSize();
  await page.setViewportSize({ width: size.width, height: size.height + Math.max(0, extra) });
  await page.screenshot({ path });
  await check();
  await page.setViewportSize(size);
}

/**
 * Each scene opens the page, drops the paths of `drops` and waits for their
 * statuses (see dropAndWait), then `run` checks the cards with the theme's
 * tokens `t`.
 */
const scenes = [
  {
    scene: "arrival",
    title: "inspecting, rejected, ready, queued raster with every control, single output, point cloud without colour",
    drops: {
      "/survey/coastline_2026.tif": "validating",
      "/survey/scan_nocrs.tif": "invalid",
      "/survey/site_cog.tif": "ready",
      "/survey/ortho_utm33.tif": "queued",
      "/survey/roads.mbtiles": "queued",
      "/survey/harbour.las": "queued",
    },
    async run({ page, assert, t, shots }) {
      const inspecting = cardLocator(page, "coastline_2026.tif");
      assert.equal(await text(inspecting.locator(".card-meta")), "Inspecting…");
      assert.equal(await text(inspecting.locator(".card-actions")), "✕");

      const rejected = cardLocator(page, "scan_nocrs.tif");
      assert.equal(
        await text(rejected.locator(".box.danger")),
        "“scan_nocrs.tif” has no coordinate system. Orvane can't place it on the map. If a .prj/.tfw file came with this image, drop it in too.",
      );
      // The rejected card's border takes the danger tint; the others keep the hairline.
      const border = (card) => card.evaluate((el) => getComputedStyle(el).borderTopColor);
      assert.equal(await border(cardLocator(page, "roads.mbtiles")), t.hairline);
      assert.notEqual(await border(rejected), t.hairline);
      assert.equal(await rejected.locator(".box.danger").evaluate((el) => getComputedStyle(el).color), t.danger);

      const ready = cardLocator(page, "site_cog.tif");
      assert.equal(await text(ready.locator(".card-actions")), "✓ ReadyShow on map✕");
      assert.equal(
        await text(ready.locator(".ready-box")),
        "✓ Already a Cloud-Optimized GeoTIFF — ready to use in Orvane as-is. No conversion needed.Re-process…",
      );
      assert.equal(await ready.locator(".ready-box").evaluate((el) => getComputedStyle(el).color), t.accent);

      const raster = cardLocator(page, "ortho_utm33.tif");
      assert.equal(await text(raster.locator(".card-meta")), "GeoTIFF•46 MB•WGS 84 / UTM zone 33N (EPSG:32633)");
      assert.equal(await raster.locator('.card-meta [title="Input coordinate system"]').count(), 1);
      assert.deepEqual(await raster.locator("select").first().locator("option").allTextContents(), ["COG", "PMTiles"]);
      assert.deepEqual(await raster.locator("select").nth(1).locator("option").allTextContents(), [
        "Same as input — WGS 84 / UTM zone 33N",
        "Web Mercator (EPSG:3857)",
        "Web Mercator, aligned to map tiles",
      ]);
      // The zoom range belongs to PMTiles outputs only.
      assert.equal(await raster.getByLabel("All zoom levels").count(), 0);
      await raster.locator("select").first().selectOption({ label: "PMTiles" });
      await raster.getByLabel("All zoom levels").uncheck();
      const lowest = raster.getByLabel("Lowest zoom level");
      const highest = raster.getByLabel("Highest zoom level");
      assert.deepEqual([await lowest.inputValue(), await highest.inputValue()], ["0", "16"]);
      await lowest.fill("3");
      await highest.fill("18");
      // A typed level counts once committed.
      await highest.press("Enter");
      assert.deepEqual([await lowest.inputValue(), await highest.inputValue()], ["3", "18"]);
      assert.equal(await text(raster.locator(".zoom-range")), "z–");
      assert.equal(await text(raster.locator(".estimate")), "Output size about 4.6 MB");
      // Inputs in the theme's colours, also in the dark one.
      assert.deepEqual(await looks(raster.locator(".controls").first().locator("select, input[type=number]")), Array(3).fill(`${t.panel2} / ${t.text}`));
      // The tile options open under the controls, and fold away again.
      await raster.locator(".tile-options summary").click();
      assert.equal(await raster.locator(".tile-options select").count(), 3);
      // Lossless WebP has no quality to set.
      const encoding = raster.locator(".tile-options select").first();
      await encoding.selectOption("webp-lossless");
      assert.equal(await raster.getByLabel("Tile quality").isDisabled(), true);
      await raster.screenshot({ path: `${shots}card-tile-options-${t.text === "rgb(42, 42, 42)" ? "light" : "dark"}.png` });
      await encoding.selectOption("webp");
      assert.equal(await raster.getByLabel("Tile quality").isDisabled(), false);
      await raster.locator(".tile-options summary").click();

      const single = cardLocator(page, "roads.mbtiles");
      assert.equal(await text(single.locator(".controls")), "Output: PMTilesOutput CRS: Web Mercator (EPSG:3857)All zoom levelsOutput size about 2.8 MB");

      const cloud = cardLocator(page, "harbour.las");
      assert.equal(await text(cloud.locator(".box.warn")), `⚠ ${NO_COLOUR}`);
      assert.equal(await cloud.locator(".box.warn").evaluate((el) => getComputedStyle(el).color), t.warn);
      assert.equal(await text(cloud.locator(".controls")), "Output: .3tz (3D Tiles archive)Output size about 52 MB");
      assert.match(await text(cloud.locator(".hint")), /^Tiles the point cloud into 3D Tiles/);
    },
  },
  {
    scene: "options",
    title: "data raster bound for PMTiles, re-processed COG and .3tz, point cloud and tilesets with their hints",
    drops: {
      "/in/bathymetry_dem.tif": "queued",
      "/in/site_cog.tif": "ready",
      "/in/cloud.laz": "queued",
      "/in/downtown.3tz": "ready",
      "/in/campus": "queued",
      "/in/plant_scan.zip": "queued",
    },
    async run({ page, assert, t }) {
      const dem = cardLocator(page, "bathymetry_dem.tif");
      await dem.locator("select").first().selectOption({ label: "PMTiles" });
      assert.equal(
        await text(dem.locator(".box.warn")),
        "⚠ This is a 1-band Float32 raster. PMTiles bakes it to a fixed image — you'll lose stretch & styling in the app. Use COG to keep it editable.",
      );
      await dem.getByLabel("All zoom levels").uncheck();
      await dem.getByLabel("Lowest zoom level").fill("5");
      await dem.getByLabel("Highest zoom level").fill("14");
      await dem.getByLabel("Highest zoom level").press("Tab");
      // 12,000,000 × (1.4 + 0.12 × 9)
      assert.equal(await text(dem.locator(".estimate")), "Output size about 940 KB");
      assert.equal(await text(dem.locator('[title="Output coordinate system"]')), "Output CRS: Web Mercator (EPSG:3857)");

      const cog = cardLocator(page, "site_cog.tif");
      await cog.locator("button", { hasText: "Re-process…" }).click();
      await until(async () => (await cog.getAttribute("data-status")) === "queued", "site_cog.tif queued");
      assert.equal(await text(cog.locator('[title="Output coordinate system"]')), "Output CRS: WGS 84 / Pseudo-Mercator (EPSG:3857)");
      assert.equal(
        await text(cog.locator(".hint")),
        "Re-tiles with a full overview pyramid + DEFLATE compression (useful to rebuild missing overviews, recompress, or repair a malformed COG). Saved as _cog so your original is kept.",
      );

      const archive = cardLocator(page, "downtown.3tz");
      assert.equal(
        await text(archive.locator(".ready-box")),
        "✓ Already a 3D Tiles archive — ready to use in Orvane as-is. No conversion needed.Re-process…",
      );
      await archive.locator("button", { hasText: "Re-process…" }).click();
      await until(async () => (await archive.getAttribute("data-status")) === "queued", "downtown.3tz queued");
      assert.equal(
        await text(archive.locator(".hint")),
        "Repacks the archive and rebuilds its @3dtilesIndex1@ lookup index (useful if another tool wrote it without one). Saved as _repack.3tz.",
      );
      assert.equal(await text(archive.locator(".card-meta")), "3D Tiles archive (.3tz)•248 MB•1,204 files · 3D Tiles 1.1•Earth-centred, near 37.170° S, 139.774° E (EPSG:4978)");

      assert.equal(
        await text(cardLocator(page, "cloud.laz").locator(".hint")),
        "Tiles the point cloud into 3D Tiles (reprojected from its coordinate system onto the globe) and packs it into one .3tz — it streams level-of-detail in Orvane, so even very large surveys stay smooth.",
      );
      const packing =
        "Packs the tileset into one .3tz file with a lookup index — drop it into Orvane, and it syncs to the cloud and shares like any other layer.";
      assert.equal(await text(cardLocator(page, "campus").locator(".hint")), packing);
      const zipped = cardLocator(page, "plant_scan.zip");
      assert.equal(await text(zipped.locator(".hint")), packing);
      assert.equal(await text(zipped.locator(".box.warn")), `⚠ ${NOT_ON_GLOBE}`);
      assert.equal(await text(zipped.locator(".card-meta")), "3D Tiles (zipped)•87 MB•312 files•Local coordinates");
      // Code fragments stand on the soft background of the theme.
      assert.equal(await zipped.locator(".hint code").evaluate((el) => getComputedStyle(el).backgroundColor), t.soft);
    },
  },
  {
    scene: "run",
    title: "done, cancelled, failed, converting and waiting cards during a run",
    drops: {
      "/d/map.tif": "queued",
      "/d/roads.mbtiles": "queued",
      "/d/cloud.laz": "queued",
      "/d/ortho_utm33.tif": "queued",
      "/d/basemap.tpkx": "queued",
    },
    async run({ page, assert, t }) {
      await page.evaluate(() => window.__bridge.answerNextDialog(["/home/survey/exports for orvane"]));
      await page.locator("button", { hasText: "Change…" }).click();
      await until(async () => (await page.locator(".save-to .folder").count()) === 1, "the chosen folder");
      await cardLocator(page, "ortho_utm33.tif").locator("select").nth(1).selectOption({ label: "Web Mercator (EPSG:3857)" });

      await page.locator("button", { hasText: "Convert all (5)" }).click();
      const next = async (id) => until(async () => (await converting(page))[0] === id, `${id} converting`);
      await next("map.tif-1-7");
      await page.evaluate(() =>
        window.__bridge.finish("map.tif-1-7", { outputPath: "/home/survey/exports for orvane/map_cog.tif", outputBytes: 4_650_000 }),
      );
      await next("roads.mbtiles-2-13");
      await cardLocator(page, "roads.mbtiles").locator("button", { hasText: "Cancel" }).click();
      await next("cloud.laz-3-9");
      await page.evaluate(() => window.__bridge.fail("cloud.laz-3-9", "point-cloud tiler failed: MemoryError: Unable to allocate 2.1 GiB"));
      await next("ortho_utm33.tif-4-15");
      await emit(page, "convert:progress", { id: "ortho_utm33.tif-4-15", fraction: 0.623, stage: "Reprojecting to Web Mercator + writing COG" });
      await waitForStatuses(page, ["map.tif:done", "roads.mbtiles:cancelled", "cloud.laz:error", "ortho_utm33.tif:converting", "basemap.tpkx:queued"]);

      const done = cardLocator(page, "map.tif");
      assert.equal(await text(done.locator(".card-actions")), "✓ DonePreview✕");
      assert.equal(await text(done.locator(".card-row")), "Saved → /home/survey/exports for orvane/map_cog.tif4.4 MB");
      assert.equal(await done.locator(".saved").getAttribute("title"), "/home/survey/exports for orvane/map_cog.tif");
      assert.equal(await page.locator(".save-to .folder").getAttribute("title"), "/home/survey/exports for orvane");
      assert.equal(await text(cardLocator(page, "roads.mbtiles").locator(".card-actions")), "CancelledTry again✕");
      const failed = cardLocator(page, "cloud.laz");
      assert.equal(await text(failed.locator(".card-actions")), "FailedTry again✕");
      assert.equal(await text(failed.locator(".box.danger")), "point-cloud tiler failed: MemoryError: Unable to allocate 2.1 GiB");
      assert.equal(await failed.locator(".badge").evaluate((el) => getComputedStyle(el).color), t.danger);

      const running = cardLocator(page, "ortho_utm33.tif");
      await until(async () => (await text(running.locator(".percent"))) === "62%", "62%");
      assert.equal(await text(running.locator(".card-actions")), "Cancel");
      assert.equal(await text(running.locator(".progress-block")), "Reprojecting to Web Mercator + writing COG62%");
      assert.equal(await running.locator(".progress-fill").evaluate((el) => el.style.width), "62%");

      const waiting = cardLocator(page, "basemap.tpkx");
      assert.equal(await text(waiting.locator(".controls")), "Output: PMTilesOutput CRS: Web Mercator (EPSG:3857)All zoom levelsOutput size about 13 MB");
      assert.equal(await waiting.getByLabel("All zoom levels").isDisabled(), true);

      // While converting the footer follows the run: three of its five files have ended.
      assert.match(await text(page.locator(".batch-text")), /^3 of 5 files done · \d+ s$/);
      assert.equal(await page.locator("button.primary", { hasText: "Converting…" }).isDisabled(), true);
      assert.equal(await page.locator("button", { hasText: "Clear finished" }).count(), 0);
      assert.equal(await page.locator(".banner.handoff").count(), 0);
    },
    async after({ page, assert }) {
      // Where the bar has room for little more than the folder control's
      // buttons, it takes a second line rather than hiding the folder's name.
      for (const width of [780, 800, 820, 840]) {
        await page.setViewportSize({ width, height: 740 });
        await assertLayout(page, assert, { oneLine: false });
      }
    },
  },
  {
    scene: "merge",
    title: "queued rasters merged into one card, named in the page's dialog from the keyboard",
    drops: {
      "/d/ortho_1.tif": "queued",
      "/d/ortho_2.tif": "queued",
      "/d/roads.mbtiles": "queued",
      "/d/ortho_3.tif": "queued",
    },
    async run({ page, assert, shots, t }) {
      const theme = t.text === "rgb(42, 42, 42)" ? "light" : "dark";
      // With the merge button the bar may take two lines, but nothing is cut off.
      for (const width of [720, 900]) {
        await page.setViewportSize({ width, height: 740 });
        await assertLayout(page, assert, { oneLine: false });
      }
      await page.locator("button", { hasText: "Merge into one" }).click();
      const dialog = page.getByRole("dialog");
      await dialog.waitFor();
      assert.equal(await dialog.locator("input").inputValue(), "ortho");
      assert.equal(await dialog.locator("input").evaluate((el) => el === document.activeElement), true);
      await page.screenshot({ path: `${shots}merge-dialog-${theme}.png` });
      // The name is selected: typing replaces it, Enter merges.
      await page.keyboard.type("harbour ortho");
      await page.keyboard.press("Enter");
      await dialog.waitFor({ state: "detached" });
      const merged = cardLocator(page, "harbour ortho");
      assert.deepEqual(await merged.locator(".merge-member-list li").allTextContents(), ["ortho_1.tif", "ortho_2.tif", "ortho_3.tif"]);
      assert.match(await text(merged.locator(".card-meta")), /^GeoTIFF•.*•Mosaic of 3 rasters•WGS 84 \/ UTM zone 33N \(EPSG:32633\)$/);
      assert.equal(await page.locator("button", { hasText: "Merge into one" }).count(), 0);
      await page.locator("button", { hasText: "Convert all (2)" }).click();
      await until(async () => (await converting(page)).length === 1, "the merge converting");
      const sent = await page.evaluate(() => window.__bridge.state.calls.filter((c) => c.command === "convert_file").pop().args.req);
      assert.deepEqual(sent.merge, { name: "harbour ortho", members: ["/d/ortho_1.tif", "/d/ortho_2.tif", "/d/ortho_3.tif"] });
      await page.evaluate((id) => window.__bridge.fail(id, "ortho_3.tif can't be merged: it has 4 bands, the others 3."), sent.id);
      await until(async () => (await merged.getAttribute("data-status")) === "error", "the merge failed");
      assert.equal(await text(merged.locator(".box.danger")), "ortho_3.tif can't be merged: it has 4 bands, the others 3.");
      await until(async () => (await converting(page)).length === 1, "roads converting");
      await page.evaluate((id) => window.__bridge.finish(id, { outputPath: "/d/roads.pmtiles", outputBytes: 1000 }), (await converting(page))[0]);
      await until(async () => (await page.locator("button", { hasText: "Separate again" }).count()) === 1, "the way back");
    },
  },
];

export const stateCases = ["light", "dark"].flatMap((theme) =>
  scenes.map(({ scene, title, drops, run, after }) => ({
    name: `card states (${theme}): ${title}`,
    bridge: true,
    colorScheme: theme,
    async run(args) {
      const { page, url, shots, assert } = args;
      await openWithAnswers(page, url);
      await dropAndWait(page, drops);
      await run({ ...args, t: THEME[theme] });
      await page.mouse.move(0, 0);
      await page.evaluate(() => document.activeElement?.blur());
      await shootQueue(page, `${shots}states-${scene}-${theme}.png`, () => assertLayout(page, assert, { oneLine: true }));
      // The smallest window the application allows.
      await page.setViewportSize({ width: 720, height: 560 });
      await shootQueue(page, `${shots}states-${scene}-narrow-${theme}.png`, () => assertLayout(page, assert, { oneLine: false }));
      await after?.(args);
    },
  })),
);
