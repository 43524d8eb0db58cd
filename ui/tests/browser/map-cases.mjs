// The map panel in a plain browser: the preview backend shows the sample
// archive built into the interface; opened and closed with mouse and
// keyboard, at the window's smallest width, in both themes. Inside a page
// with the window's bridge, a vector archive is read through it and drawn.
import { cardLocator, drop, until, waitForStatuses } from "./harness.mjs";
import { vectorArchive, vectorBounds, vectorLayers } from "./vector-archive.mjs";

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

// The vector tiles' pixel at a place on the map: the most opaque one within
// `reach` screen pixels of it, as [r, g, b, a], or null where no tile is.
function vectorPixels(page, places, reach) {
  return page.evaluate(
    ({ places, reach }) => {
      const view = document.querySelector(".map-view");
      const box = view.getBoundingClientRect();
      const shown = JSON.parse(view.dataset.bounds);
      const mercator = (lat) => Math.log(Math.tan(Math.PI / 4 + (lat * Math.PI) / 360));
      const screen = ([lon, lat]) => [
        box.left + ((lon - shown.west) / (shown.east - shown.west)) * box.width,
        box.top + ((mercator(shown.north) - mercator(lat)) / (mercator(shown.north) - mercator(shown.south))) * box.height,
      ];
      const canvases = [...document.querySelectorAll(".vector-tiles canvas")].map((canvas) => ({
        canvas,
        rect: canvas.getBoundingClientRect(),
        data: canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data,
      }));
      const at = (x, y) => {
        const tile = canvases.find(({ rect }) => x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom);
        if (!tile) return null;
        const scale = tile.canvas.width / tile.rect.width;
        const i = (Math.floor((y - tile.rect.top) * scale) * tile.canvas.width + Math.floor((x - tile.rect.left) * scale)) * 4;
        return [...tile.data.slice(i, i + 4)];
      };
      return places.map((place) => {
        const [x, y] = screen(place);
        let best = null;
        for (let dy = -reach; dy <= reach; dy++) {
          for (let dx = -reach; dx <= reach; dx++) {
            const pixel = at(x + dx, y + dy);
            if (pixel && (!best || pixel[3] > best[3])) best = pixel;
          }
        }
        return best;
      });
    },
    { places, reach },
  );
}

const near = (a, b) => a && b && a.slice(0, 3).every((v, i) => Math.abs(v - b[i]) <= 6);

function vectorCase(theme) {
  return {
    name: `map: a vector archive read through the window's bridge, each layer drawn in the colour its legend shows, ${theme} theme`,
    bridge: true,
    colorScheme: theme,
    async run({ page, url, shots, assert }) {
      await page.goto(url);
      await page.evaluate(
        ([layers]) =>
          window.__bridge.inspectAs("europe.gpkg", {
            kind: "vector",
            epsg: 4326,
            crsName: "WGS 84 · near 48.000° N, 10.000° E",
            outputs: ["pmtiles"],
            detail: "3 layers · 4 features",
            layers: layers.map((name) => ({ name, geometryType: "Unknown", featureCount: null })),
          }),
        [vectorLayers],
      );
      await drop(page, ["/data/europe.gpkg"]);
      await waitForStatuses(page, ["europe.gpkg:queued"]);
      await page.locator("button", { hasText: "Convert all (1)" }).click();
      await until(() => page.evaluate(() => window.__bridge.converting().length === 1), "the conversion");
      const archive = vectorArchive();
      await page.evaluate(
        ([base64, bounds]) => {
          window.__bridge.serve("/data/europe.pmtiles", base64, bounds);
          window.__bridge.finish(window.__bridge.converting()[0], { outputPath: "/data/europe.pmtiles", outputBytes: 367 });
        },
        [archive.toString("base64"), vectorBounds],
      );
      await waitForStatuses(page, ["europe.gpkg:done"]);
      await cardLocator(page, "europe.gpkg").locator("button", { hasText: "Preview" }).click();
      const view = page.locator(".map-view");
      await until(async () => (await view.getAttribute("data-drawn")) === "yes", "the first vector tile drawn", 10000);
      await until(
        () => page.evaluate(() => [...document.querySelectorAll(".vector-tiles canvas")].every((c) => c.classList.contains("leaflet-tile-loaded"))),
        "every vector tile drawn",
      );
      assert.equal(await view.getAttribute("data-shown"), "tiles");
      assert.equal(await page.locator(".map-note").count(), 0);
      assert.equal(await page.locator(".map-zooms").textContent(), "Zoom 0");

      // Inside the area, away from the road and the places; on its edge; on
      // the road; on a place; and outside the archive's bounds on both sides.
      const [area, edge, road, west, east] = await vectorPixels(page, [[13, 46.5], [14, 47.5], [10, 48], [3, 48], [17, 48]], 2);
      // A place's middle (its rim is of the background's colour).
      const [place] = await vectorPixels(page, [[7, 47]], 0);
      // The legend names each layer with its colour, and that is the colour it is drawn in.
      const legend = await page.$$eval(".map-legend li", (items) =>
        items.map((li) => [li.textContent, getComputedStyle(li.querySelector(".swatch")).backgroundColor]),
      );
      assert.deepEqual(legend.map(([name]) => name), vectorLayers);
      const colour = Object.fromEntries(legend.map(([name, rgb]) => [name, rgb.match(/\d+/g).map(Number)]));
      assert.equal(new Set(legend.map(([, rgb]) => rgb)).size, vectorLayers.length, `layers share a colour: ${legend}`);
      assert.ok(area && area[3] > 40 && area[3] < 130 && near(area, colour.areas), `the area is not filled translucent in its colour: ${area}`);
      // A line one pixel wide, antialiased: more opaque than the fill, not wholly.
      assert.ok(edge && edge[3] > area[3] + 50 && near(edge, colour.areas), `no outline ${edge} in the area's colour`);
      assert.ok(road && road[3] > 200 && near(road, colour.roads), `the road is ${road}, not ${colour.roads}`);
      assert.ok(place && place[3] > 200 && near(place, colour.places), `the place is ${place}, not ${colour.places}`);
      assert.ok(!west?.[3] && !east?.[3], `painted outside the archive's bounds: ${west} ${east}`);
      await page.screenshot({ path: `${shots}map-vector-${theme}.png` });
    },
  };
}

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
  vectorCase("light"),
  vectorCase("dark"),
];
