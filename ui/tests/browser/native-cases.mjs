// The interface inside a page that has the application window's bridge
// (window.orvane), whose commands and events the test drives.
import { cardLocator, drop, emit, text, until, waitForStatuses } from "./harness.mjs";

const calls = (page, command) =>
  page.evaluate((c) => window.__bridge.state.calls.filter((x) => x.command === c).map((x) => x.args), command);

export const nativeCases = [
  {
    name: "window: ready after the drag-drop listener; drops add normalised paths",
    bridge: true,
    async run({ page, url, assert }) {
      await page.goto(url);
      await until(() => page.evaluate(() => window.__bridge.state.readyCalls === 1), "ready()");
      assert.deepEqual(await page.evaluate(() => window.__bridge.state.listenersAtReady), ["window:drag-drop"]);
      assert.equal(await page.locator('input[type="file"]').count(), 0);
      assert.equal(await page.locator(".preview-note").count(), 0);
      assert.equal(await page.locator("button", { hasText: "Choose 3D Tiles folder" }).count(), 1);

      const zone = page.locator(".drop-zone");
      const dragging = () => zone.evaluate((el) => el.classList.contains("dragging"));
      await emit(page, "window:drag-drop", { type: "enter", paths: ["/data/map.tif"] });
      assert.equal(await dragging(), true);
      await emit(page, "window:drag-drop", { type: "leave", paths: [] });
      assert.equal(await dragging(), false);
      await emit(page, "window:drag-drop", { type: "over", paths: [] });
      assert.equal(await dragging(), true);
      await drop(page, []);
      assert.equal(await dragging(), false);
      assert.equal(await page.locator(".card").count(), 0);

      await drop(page, ["/data/city/Tileset.JSON", "/data/photo.jpg", "/data/DATA.LAZ", "/data/scan.v2", "/data/map.tif"]);
      await waitForStatuses(page, ["city:queued", "DATA.LAZ:queued", "map.tif:queued"]);
      assert.deepEqual(await calls(page, "inspect_path"), [{ path: "/data/city" }, { path: "/data/DATA.LAZ" }, { path: "/data/map.tif" }]);
      assert.match(await text(cardLocator(page, "city")), /Packs the tileset into one \.3tz file/);
      // Each file was measured by the native side.
      assert.match(await text(cardLocator(page, "map.tif").locator(".card-meta")), /^GeoTIFF•3\.3 MB•/);

      // A Shapefile's companions, dropped or chosen with it, go with it; one without its .shp is named.
      await drop(page, ["/data/roads.shp", "/data/roads.SHX", "/data/roads.dbf", "/data/roads.prj", "/data/roads.shp.xml", "/data/lakes.dbf"]);
      await waitForStatuses(page, ["city:queued", "DATA.LAZ:queued", "map.tif:queued", "roads.shp:queued"]);
      assert.equal(await text(page.locator(".notice-text")), "1 file was not added: lakes.dbf — part of a Shapefile: add lakes.shp with it");
      await page.evaluate(() => window.__bridge.answerNextDialog(["/data/lakes.shp", "/data/lakes.dbf", "/data/lakes.cpg"]));
      await page.locator("button", { hasText: "Choose files" }).click();
      await waitForStatuses(page, ["city:queued", "DATA.LAZ:queued", "map.tif:queued", "roads.shp:queued", "lakes.shp:queued"]);
      assert.deepEqual((await calls(page, "inspect_path")).slice(3), [{ path: "/data/roads.shp" }, { path: "/data/lakes.shp" }]);
    },
  },
  {
    name: "window: file, folder and output-folder dialogs",
    bridge: true,
    async run({ page, url, assert }) {
      await page.goto(url);
      const answer = (value) => page.evaluate((v) => window.__bridge.answerNextDialog(v), value);

      await answer(["/d/a.tif", "/d/b.jpg"]);
      await page.locator("button", { hasText: "Choose files" }).click();
      await waitForStatuses(page, ["a.tif:queued"]);
      await answer(null);
      await page.locator("button", { hasText: "Choose files" }).click();
      await answer(["/d/scan.v2"]);
      await page.locator("button", { hasText: "Choose 3D Tiles folder" }).click();
      await waitForStatuses(page, ["a.tif:queued", "scan.v2:queued"]);
      assert.deepEqual(await calls(page, "dialog:open"), [
        { multiple: true, filters: [{ name: "Maps", extensions: ["tif", "tiff", "mbtiles", "tpk", "tpkx", "zip", "3tz", "las", "laz", "gpkg", "shp", "geojson", "json", "geojsonl", "geojsons", "ndjson", "fgb", "kml", "kmz", "gpx", "csv", "pbf", "prj", "tfw"] }] },
        { multiple: true, filters: [{ name: "Maps", extensions: ["tif", "tiff", "mbtiles", "tpk", "tpkx", "zip", "3tz", "las", "laz", "gpkg", "shp", "geojson", "json", "geojsonl", "geojsons", "ndjson", "fgb", "kml", "kmz", "gpx", "csv", "pbf", "prj", "tfw"] }] },
        { directory: true, multiple: true, title: "Choose a 3D Tiles tileset folder" },
      ]);

      const saveTo = page.locator(".save-to");
      assert.equal(await text(saveTo), "Save to:same folder as inputChange…");
      await answer(["/exports/for-orvane/"]);
      await saveTo.locator("button", { hasText: "Change…" }).click();
      await until(async () => (await saveTo.locator(".folder").count()) === 1, "the chosen folder");
      assert.equal(await text(saveTo.locator(".folder")), "for-orvane");
      assert.equal(await saveTo.locator(".folder").getAttribute("title"), "/exports/for-orvane/");
      // The chooser opens in the first input's folder, and then in the folder chosen.
      assert.deepEqual((await calls(page, "dialog:open")).at(-1), { directory: true, multiple: false, title: "Choose output folder", defaultPath: "/d" });
      await answer(null);
      await saveTo.locator("button", { hasText: "Change…" }).click();
      await page.waitForTimeout(50);
      assert.equal(await text(saveTo.locator(".folder")), "for-orvane");
      assert.equal((await calls(page, "dialog:open")).at(-1).defaultPath, "/exports/for-orvane/");
      // The chosen folder is remembered for the next start.
      assert.deepEqual(await calls(page, "settings:write"), [{ outputDir: "/exports/for-orvane/" }]);

      await page.locator("button", { hasText: "Convert all (2)" }).click();
      await until(async () => (await calls(page, "convert_file")).length === 1, "the first conversion");
      assert.equal((await calls(page, "convert_file"))[0].req.outputDir, "/exports/for-orvane/");
      assert.equal(await saveTo.locator("button", { hasText: "Change…" }).isDisabled(), true);
      assert.equal(await saveTo.locator("button", { hasText: "Reset" }).isDisabled(), true);
    },
  },
  {
    name: "window: conversions with progress events, cancel, failure and the web map hand-off",
    bridge: true,
    async run({ page, url, shots, assert }) {
      await page.goto(url);
      await drop(page, ["/d/site_cog.tif", "/d/map.tif", "/d/city.mbtiles", "/d/cloud.laz", "/d/nocrs.tif", "/d/broken.tif"]);
      await waitForStatuses(page, [
        "site_cog.tif:ready",
        "map.tif:queued",
        "city.mbtiles:queued",
        "cloud.laz:queued",
        "nocrs.tif:invalid",
        "broken.tif:invalid",
      ]);
      assert.equal(await text(cardLocator(page, "broken.tif").locator(".box")), "gdalinfo failed: not a TIFF file");
      await cardLocator(page, "map.tif").locator("select").nth(1).selectOption({ label: "Web Mercator (EPSG:3857)" });
      assert.equal(await text(cardLocator(page, "map.tif").locator(".estimate")), "Output size about 2.2 MB");

      await page.locator("button", { hasText: "Convert all (3)" }).click();
      await until(async () => (await page.evaluate(() => window.__bridge.converting())).length === 1, "map.tif converting");
      assert.deepEqual(await calls(page, "convert_file"), [
        {
          req: {
            id: "map.tif-2-7",
            inputPath: "/d/map.tif",
            kind: "geotiff",
            outputFormat: "cog",
            outputDir: "/d",
            reproject: true,
            minZoom: null,
            maxZoom: null,
            assignCrs: null,
          },
        },
      ]);
      assert.equal(await page.evaluate(() => window.__bridge.listenerCount("convert:progress")), 1);
      await emit(page, "convert:progress", { id: "map.tif-2-7", fraction: 0.5, stage: "Reprojecting to Web Mercator + writing COG" });
      await emit(page, "convert:progress", { id: "someone-else-9-3", fraction: 0.9, stage: "Packing PMTiles" });
      const map = cardLocator(page, "map.tif");
      assert.equal(await text(map.locator(".progress-block")), "Reprojecting to Web Mercator + writing COG50%");
      await page.evaluate(() => window.__bridge.finish("map.tif-2-7", { outputPath: "/d/map_cog.tif", outputBytes: 4_650_000 }));

      await until(async () => (await page.evaluate(() => window.__bridge.converting()))[0] === "city.mbtiles-3-12", "city.mbtiles converting");
      await emit(page, "convert:progress", { id: "city.mbtiles-3-12", fraction: 0.46, stage: "Repacking to PMTiles" });
      const city = cardLocator(page, "city.mbtiles");
      await until(async () => (await text(city.locator(".percent"))) === "46%", "46%");
      assert.equal(await page.locator(".banner.handoff").count(), 0);
      await page.screenshot({ path: `${shots}window-light.png` });
      await page.click('button[aria-label="Toggle theme"]');
      await page.waitForTimeout(300); // the drop zone's colours fade over
      await page.screenshot({ path: `${shots}window-dark.png` });

      await city.locator("button", { hasText: "Cancel" }).click();
      await until(async () => (await calls(page, "cancel_file")).length === 1, "cancel_file");
      assert.deepEqual(await calls(page, "cancel_file"), [{ id: "city.mbtiles-3-12" }]);
      await until(async () => (await page.evaluate(() => window.__bridge.converting()))[0] === "cloud.laz-4-9", "cloud.laz converting");
      await page.evaluate(() => window.__bridge.fail("cloud.laz-4-9", "point-cloud tiler failed: MemoryError"));
      await waitForStatuses(page, [
        "site_cog.tif:ready",
        "map.tif:done",
        "city.mbtiles:cancelled",
        "cloud.laz:error",
        "nocrs.tif:invalid",
        "broken.tif:invalid",
      ]);
      assert.equal(await page.evaluate(() => window.__bridge.listenerCount("convert:progress")), 0);
      assert.equal(await text(map.locator(".saved")), "Saved → /d/map_cog.tif");
      assert.equal(await text(map.locator(".size")), "4.4 MB");
      assert.equal(await text(cardLocator(page, "cloud.laz").locator(".box")), "point-cloud tiler failed: MemoryError");

      const handoff = page.locator(".banner.handoff");
      assert.equal(await text(handoff.locator(".banner-text")), "2 files are ready for Orvane. Open Orvane and drag them onto your map to add them as layers.");
      await handoff.locator("button", { hasText: "Open Orvane ↗" }).click();
      assert.equal((await calls(page, "shell:open")).length, 1);
      assert.match((await calls(page, "shell:open"))[0].url, /^https:\/\//);
      await handoff.locator('button[aria-label="Dismiss"]').click();
      assert.equal(await handoff.count(), 0);
      // A further ready file brings the banner back.
      await drop(page, ["/d/more_cog.tif"]);
      await until(async () => (await handoff.count()) === 1, "the banner again");
      assert.match(await text(handoff), /3 files are ready for Orvane\./);
    },
  },
  {
    name: "window: a coordinate system assigned on the card and the zoom range reach convert_file",
    bridge: true,
    async run({ page, url, assert, shots }) {
      await page.goto(url);
      await drop(page, ["/d/nocrs.tif", "/d/map.tif"]);
      await waitForStatuses(page, ["nocrs.tif:invalid", "map.tif:queued"]);
      const bare = cardLocator(page, "nocrs.tif");
      const field = bare.locator(".crs-field");
      assert.equal(await text(bare.locator(".assign-crs .caption")), "Coordinate system");
      await field.fill("999999");
      await bare.locator("button", { hasText: "Assign" }).click();
      await until(async () => (await bare.locator(".crs-error").count()) === 1, "the unknown code's sentence");
      assert.equal(await text(bare.locator(".crs-error")), "unknown coordinate system: EPSG:999999 is not in GDAL's EPSG database");
      await page.screenshot({ path: `${shots}assign-crs-light.png` });
      await page.click('button[aria-label="Toggle theme"]');
      await page.waitForTimeout(300);
      await page.screenshot({ path: `${shots}assign-crs-dark.png` });

      await field.fill("EPSG:2992");
      await bare.locator("button", { hasText: "Assign" }).click();
      await waitForStatuses(page, ["nocrs.tif:queued", "map.tif:queued"]);
      assert.deepEqual(
        (await calls(page, "inspect_path")).filter((a) => a.assignCrs),
        [
          { path: "/d/nocrs.tif", assignCrs: "EPSG:999999" },
          { path: "/d/nocrs.tif", assignCrs: "EPSG:2992" },
        ],
      );
      assert.match(await text(bare), /Coordinate system assigned: EPSG:2992/);
      assert.match(await text(bare.locator(".card-meta")), /Oregon GIC Lambert/);

      // COG hides the zoom range; PMTiles shows it, and its range is sent.
      assert.equal(await bare.locator(".zoom").count(), 0);
      await bare.locator("select").first().selectOption({ label: "PMTiles" });
      const before = await text(bare.locator(".estimate"));
      await bare.locator(".zoom input[type=checkbox]").uncheck();
      await bare.locator('input[aria-label="Lowest zoom level"]').fill("3");
      await bare.locator('input[aria-label="Highest zoom level"]').fill("9");
      await bare.locator('input[aria-label="Highest zoom level"]').press("Enter");
      assert.notEqual(await text(bare.locator(".estimate")), before);
      await cardLocator(page, "map.tif").locator("select").first().selectOption({ label: "PMTiles" });
      await page.screenshot({ path: `${shots}assign-crs-placed-dark.png` });

      await page.locator("button", { hasText: "Convert all (2)" }).click();
      await until(async () => (await calls(page, "convert_file")).length === 1, "the first conversion");
      const [first] = await calls(page, "convert_file");
      assert.deepEqual([first.req.minZoom, first.req.maxZoom, first.req.assignCrs], [3, 9, "EPSG:2992"]);
      await page.evaluate((id) => window.__bridge.finish(id, { outputPath: "/d/nocrs.pmtiles", outputBytes: 1000 }), first.req.id);
      await until(async () => (await calls(page, "convert_file")).length === 2, "the second conversion");
      const second = (await calls(page, "convert_file"))[1];
      assert.deepEqual([second.req.minZoom, second.req.maxZoom, second.req.assignCrs], [null, null, null]);
    },
  },
];
