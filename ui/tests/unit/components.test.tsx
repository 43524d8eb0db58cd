import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { preloadCardParts } from "../../src/cards/CardParts";
import { App } from "../../src/frame/App";
import { preloadFrameParts } from "../../src/frame/FrameParts";
import { APP_VERSION } from "../../src/version";
import { createJobStore, type JobStore } from "../../src/store/store";
import type { InspectResult } from "../../src/types";
import { FakeBackend, inspection, settle } from "./fake-backend";

let root: HTMLElement;
let backend: FakeBackend;
let store: JobStore;

// As in the window once it is idle: the parts drawn after the first paint are there.
beforeAll(() => Promise.all([preloadCardParts(), preloadFrameParts()]));

beforeEach(() => {
  root = document.createElement("div");
  document.body.append(root);
  backend = new FakeBackend(false);
  store = createJobStore(backend);
  act(() => render(<App store={store} checkOnStart={false} />, root));
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

const text = (el: Element | null | undefined) => (el?.textContent ?? "").replace(/\s+/g, " ").trim();
const card = (name: string) =>
  [...root.querySelectorAll<HTMLElement>(".card")].find((c) => text(c.querySelector(".card-name")) === name)!;
const button = (label: string, within: ParentNode = root) =>
  [...within.querySelectorAll<HTMLButtonElement>("button")].find(
    (b) => text(b) === label || b.getAttribute("aria-label") === label,
  );
const summary = () => text(root.querySelector(".summary"));
const handoff = () => root.querySelector(".banner.handoff");

async function add(entries: [string, Partial<InspectResult>][], sizeBytes = 1000) {
  await act(async () => {
    const added = store.addFiles(entries.map(([path]) => ({ name: path.split("/").pop()!, path, sizeBytes })));
    for (const [path, result] of entries) backend.answer(path, inspection(result));
    await added;
  });
}

/** Opens the help panel and waits for its code, which is loaded on first use. */
async function openHelp(): Promise<void> {
  await run(() => button("Help")!.click());
  for (let i = 0; i < 200 && !root.querySelector(".help-panel"); i++) await run(() => new Promise((r) => setTimeout(r, 10)));
}

async function run<T>(fn: () => T | Promise<T>): Promise<T> {
  let value!: T;
  await act(async () => {
    value = await fn();
    await settle();
  });
  return value;
}

describe("job cards", () => {
  it("lists a vector file's layers and leaves one out from its box", async () => {
    const layers = [
      { name: "points", geometryType: "Point", featureCount: 8 },
      { name: "lines", geometryType: "LineString", featureCount: null },
      { name: "areas", geometryType: "Polygon", featureCount: 1200000, featureCountEstimated: true },
    ];
    await add([["/d/x.osm.pbf", { kind: "vector", outputs: ["pmtiles"], layers }]]);
    const c = card("x.osm.pbf");
    const rows = [...c.querySelectorAll(".vector-layers li")].map((li) =>
      [".layer-name", ".layer-facts"].map((part) => text(li.querySelector(part))),
    );
    expect(rows).toEqual([
      ["points", "Point · 8 features"],
      ["lines", "LineString · count unknown"],
      ["areas", "Polygon · about 1,200,000 features"],
    ]);
    expect(text(c.querySelector("legend"))).toBe("Layers (3 of 3)");
    const boxes = [...c.querySelectorAll<HTMLInputElement>(".vector-layers input")];
    await run(() => boxes[1]!.click());
    expect(store.getState().jobs[0]!.leftOutLayers).toEqual(["lines"]);
    await run(() => boxes[2]!.click());
    expect(text(card("x.osm.pbf").querySelector("legend"))).toBe("Layers (1 of 3)");
    // The last layer written can't be left out.
    expect(card("x.osm.pbf").querySelectorAll<HTMLInputElement>(".vector-layers input")[0]!.disabled).toBe(true);
  });

  it("says when a tile package's range goes above its highest level, and hides the range for COG", async () => {
    await add([
      ["/d/usa.tpkx", { kind: "tpkx", outputs: ["pmtiles"], nativeMaxZoom: 5, epsg: 3857, crsName: "Web Mercator" }],
      ["/d/map.tif", {}],
    ]);
    const pkg = card("usa.tpkx");
    await run(() => store.setZoom(store.getState().jobs[0]!.id, { min: 2, max: 5 }));
    expect(text(pkg)).not.toContain("highest level");
    await run(() => store.setZoom(store.getState().jobs[0]!.id, { max: 9 }));
    expect(text(pkg)).toContain("The package's highest level is z5: the output stops there");
    expect(card("map.tif").querySelector(".zoom")).toBeNull();
  });

  it("offers a tile package's MBTiles output beside PMTiles, with the zoom range", async () => {
    await add([["/d/usa.tpkx", { kind: "tpkx", outputs: ["pmtiles", "mbtiles"], nativeMaxZoom: 5, epsg: 3857 }]]);
    const output = card("usa.tpkx").querySelector("select")!;
    expect([...output.options].map((o) => o.text)).toEqual(["PMTiles", "MBTiles"]);
    expect(card("usa.tpkx").querySelector(".zoom")).not.toBeNull();
    await run(() => {
      output.value = "mbtiles";
      output.dispatchEvent(new Event("change"));
    });
    expect(store.getState().jobs[0]).toMatchObject({ outputFormat: "mbtiles" });
    expect(card("usa.tpkx").querySelector(".zoom")).not.toBeNull();
    expect(text(card("usa.tpkx").querySelector(".estimate"))).toContain("Output size about");
  });

  it("shows the inspection while validating, then the findings", async () => {
    act(() => void store.addFiles([{ name: "map.tif", path: "/d/map.tif", sizeBytes: 2048 }]));
    expect(text(card("map.tif").querySelector(".card-meta"))).toBe("Inspecting…");
    await run(() => backend.answer("/d/map.tif", inspection({ sizeBytes: 0, detail: "" })));
    const meta = card("map.tif").querySelector(".card-meta")!;
    expect(text(meta)).toBe("GeoTIFF•2.0 KB•WGS 84 / UTM zone 33N (EPSG:32633)");
    expect(meta.querySelector('[title="Input coordinate system"]')).not.toBeNull();
  });

  it("lays out a queued raster: output and CRS selects, zoom and estimate", async () => {
    await add([["/d/dem.tif", { dataRaster: true, bandSummary: "1-band Float32" }]]);
    const c = card("dem.tif");
    expect(c.dataset.status).toBe("queued");
    const [output, crs] = [...c.querySelectorAll("select")];
    expect([...output!.options].map((o) => o.text)).toEqual(["COG", "PMTiles"]);
    expect([...crs!.options].map((o) => o.text)).toEqual([
      "Same as input — WGS 84 / UTM zone 33N",
      "Web Mercator (EPSG:3857)",
      "Web Mercator, aligned to map tiles",
    ]);
    await run(() => {
      crs!.value = "aligned";
      crs!.dispatchEvent(new Event("change"));
    });
    expect(store.getState().jobs[0]).toMatchObject({ reproject: true, webAligned: true });
    await run(() => {
      crs!.value = "same";
      crs!.dispatchEvent(new Event("change"));
    });
    expect(store.getState().jobs[0]).toMatchObject({ reproject: false, webAligned: false });
    expect(text(c.querySelector(".estimate"))).toBe("Output size about 1.6 KB");
    expect(text(c)).not.toContain("PMTiles bakes it");

    await run(() => {
      output!.value = "pmtiles";
      output!.dispatchEvent(new Event("change"));
    });
    const after = card("dem.tif");
    expect([...after.querySelectorAll("select")].filter((s) => !s.closest(".tile-options"))).toHaveLength(1);
    expect(text(after)).toContain("Output CRS: Web Mercator (EPSG:3857)");
    expect(text(after)).toContain(
      "⚠ This is a 1-band Float32 raster. PMTiles bakes it to a fixed image — you'll lose stretch & styling in the app. Use COG to keep it editable.",
    );
    expect(text(after.querySelector(".estimate"))).toBe("Output size about 930 B");
  });

  it("folds the tile options of a raster's PMTiles away, and the estimate follows them", async () => {
    await add([["/d/photo.tif", {}]]);
    expect(card("photo.tif").querySelector(".tile-options")).toBeNull();
    await run(() => store.setOutputFormat(store.getState().jobs[0]!.id, "pmtiles"));
    const options = card("photo.tif").querySelector<HTMLDetailsElement>(".tile-options")!;
    expect(options.open).toBe(false);
    expect(text(options.querySelector("summary"))).toBe("Tile options");
    expect(text(card("photo.tif").querySelector(".estimate"))).toBe("Output size about 950 B");
    const [encoding, size] = [...options.querySelectorAll("select")];
    await run(() => {
      encoding!.value = "png";
      encoding!.dispatchEvent(new Event("change"));
    });
    expect(store.getState().jobs[0]!.rasterTiles).toEqual({ format: "png", quality: null, tileSize: 256, resampling: "bilinear" });
    expect(options.querySelector<HTMLInputElement>('input[aria-label="Tile quality"]')!.disabled).toBe(true);
    expect(text(card("photo.tif").querySelector(".estimate"))).toBe("Output size about 1.9 KB");
    await run(() => {
      encoding!.value = "webp-lossless";
      encoding!.dispatchEvent(new Event("change"));
    });
    expect(store.getState().jobs[0]!.rasterTiles).toEqual({ format: "webp", lossless: true, quality: null, tileSize: 256, resampling: "bilinear" });
    expect(options.querySelector<HTMLInputElement>('input[aria-label="Tile quality"]')!.disabled).toBe(true);
    await run(() => {
      encoding!.value = "png";
      encoding!.dispatchEvent(new Event("change"));
    });
    expect(store.getState().jobs[0]!.rasterTiles.lossless).toBeFalsy();
    await run(() => {
      size!.value = "512";
      size!.dispatchEvent(new Event("change"));
    });
    expect(store.getState().jobs[0]!.rasterTiles.tileSize).toBe(512);
  });

  it("opens the zoom range when 'All zoom levels' is unchecked and clamps typed levels", async () => {
    await add([["/d/a.tif", { outputs: ["pmtiles"], nativeMaxZoom: null }]]);
    const box = card("a.tif").querySelector<HTMLInputElement>('input[type="checkbox"]')!;
    expect(box.checked).toBe(true);
    await run(() => box.click());
    const [min, max] = [...card("a.tif").querySelectorAll<HTMLInputElement>('input[type="number"]')];
    expect([min!.value, max!.value]).toEqual(["0", "16"]);
    await run(() => {
      max!.value = "30";
      max!.dispatchEvent(new Event("input"));
      max!.dispatchEvent(new Event("change"));
    });
    expect(store.getState().jobs[0]!.zoom).toEqual({ min: 0, max: 24 });
    await run(() => card("a.tif").querySelector<HTMLInputElement>('input[type="checkbox"]')!.click());
    expect(store.getState().jobs[0]!.zoom).toEqual({ min: null, max: null });
  });

  // Each step types into a field key by key, or commits it: "change" (the
  // field's own commit), "enter" or "blur".
  type ZoomStep = ["min" | "max", string] | ["min" | "max", "change" | "enter" | "blur"];
  it.each<[string, { min: number; max: number }, ZoomStep[], { min: number; max: number }, string]>([
    ["typing 10 into max beside min 6 keeps min until committed", { min: 6, max: 9 }, [["max", "10"]], { min: 6, max: 9 }, "6 10"],
    ["the typed 10 is taken on Enter", { min: 6, max: 9 }, [["max", "10"], ["max", "enter"]], { min: 6, max: 10 }, "6 10"],
    ["and on leaving the field", { min: 6, max: 9 }, [["max", "10"], ["max", "blur"]], { min: 6, max: 10 }, "6 10"],
    ["a min committed above max takes max along", { min: 3, max: 9 }, [["min", "12"], ["min", "change"]], { min: 12, max: 12 }, "12 12"],
    ["a max committed below min takes min along", { min: 6, max: 9 }, [["max", "4"], ["max", "enter"]], { min: 4, max: 4 }, "4 4"],
    ["30 is clamped to 24 on commit", { min: 0, max: 9 }, [["max", "30"], ["max", "blur"]], { min: 0, max: 24 }, "0 24"],
    ["text that is no number is 0 on commit", { min: 5, max: 9 }, [["min", "abc"], ["min", "enter"]], { min: 0, max: 9 }, "0 9"],
    ["clearing a field and typing again", { min: 6, max: 9 }, [["max", ""], ["max", "12"], ["max", "change"]], { min: 6, max: 12 }, "6 12"],
  ])("zoom fields: %s", async (_label, start, steps, zoom, shown) => {
    await add([["/d/z.tif", { outputs: ["pmtiles"], nativeMaxZoom: 9, minZoomFloor: 7 }]]);
    await run(() => store.setZoom(store.getState().jobs[0]!.id, start));
    const field = (end: "min" | "max") =>
      card("z.tif").querySelector<HTMLInputElement>(end === "min" ? '[aria-label="Lowest zoom level"]' : '[aria-label="Highest zoom level"]')!;
    for (const [end, what] of steps) {
      const input = field(end);
      if (what === "change") await run(() => input.dispatchEvent(new Event("change")));
      else if (what === "enter") await run(() => input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter" })));
      else if (what === "blur") await run(() => input.dispatchEvent(new FocusEvent("blur")));
      else if (what === "") await run(() => { input.value = ""; input.dispatchEvent(new Event("input")); });
      else {
        for (let i = 1; i <= what.length; i++) {
          await run(() => {
            input.value = what.slice(0, i);
            input.dispatchEvent(new Event("input"));
          });
        }
      }
    }
    expect(store.getState().jobs[0]!.zoom).toEqual(zoom);
    expect(`${field("min").value} ${field("max").value}`).toBe(shown);
  });

  it("unticking 'All zoom levels' starts from the levels all makes, and a max above them says what is enlarged", async () => {
    await add([["/d/r.tif", { outputs: ["pmtiles"], nativeMaxZoom: 9, minZoomFloor: 7 }]]);
    await run(() => card("r.tif").querySelector<HTMLInputElement>('input[type="checkbox"]')!.click());
    expect(store.getState().jobs[0]!.zoom).toEqual({ min: 7, max: 9 });
    expect(card("r.tif").querySelector(".enlarged")).toBeNull();
    const max = card("r.tif").querySelector<HTMLInputElement>('[aria-label="Highest zoom level"]')!;
    await run(() => {
      max.value = "12";
      max.dispatchEvent(new Event("input"));
      max.dispatchEvent(new Event("change"));
    });
    expect(text(card("r.tif").querySelector(".enlarged"))).toBe("Tiles above z9 are enlarged from z9 (×8 at z12).");
  });

  it.each<[string, Partial<InspectResult>, string[]]>([
    [
      "a Web Mercator raster shows its CRS as text",
      { epsg: 3857, crsName: "WGS 84 / Pseudo-Mercator" },
      ["Output CRS: WGS 84 / Pseudo-Mercator (EPSG:3857)"],
    ],
    [
      "a point cloud has one output, no CRS or zoom, and the tiling hint",
      { kind: "laz", outputs: ["3tz"], note: "This file has no colour, so the points will draw in a single colour." },
      [
        "Output: .3tz (3D Tiles archive)",
        "⚠ This file has no colour, so the points will draw in a single colour.",
        "Tiles the point cloud into 3D Tiles (reprojected from its coordinate system onto the globe) and packs it into one .3tz — it streams level-of-detail in Orvane, so even very large surveys stay smooth.",
      ],
    ],
    [
      "a tileset folder gets the packing hint",
      { kind: "tileset", outputs: ["3tz"] },
      ["Packs the tileset into one .3tz file with a lookup index — drop it into Orvane, and it syncs to the cloud and shares like any other layer."],
    ],
  ])("%s", async (_label, result, expected) => {
    await add([["/d/input", result]]);
    const c = card("input");
    for (const line of expected) expect(text(c)).toContain(line);
    if (result.kind === "laz" || result.kind === "tileset") {
      expect(c.querySelector("select")).toBeNull();
      expect(text(c)).not.toContain("All zoom levels");
    }
  });

  it("shows a ready COG with the re-process button, and the re-tiling hint only while its output is COG", async () => {
    await add([["/d/ready_cog.tif", { kind: "cog", epsg: 3857 }]]);
    let c = card("ready_cog.tif");
    expect(text(c.querySelector(".badge"))).toBe("✓ Ready");
    expect(text(c.querySelector(".ready-box"))).toBe(
      "✓ Already a Cloud-Optimized GeoTIFF — ready to use in Orvane as-is. No conversion needed.Re-process…",
    );
    await run(() => button("Re-process…", c)!.click());
    c = card("ready_cog.tif");
    expect(c.dataset.status).toBe("queued");
    expect(text(c)).toContain("Re-tiles with a full overview pyramid + DEFLATE compression");
    await run(() => store.setOutputFormat(store.getState().jobs[0]!.id, "pmtiles"));
    expect(text(card("ready_cog.tif"))).not.toContain("Re-tiles");
  });

  it("shows an invalid job's message and keeps it through 'Clear finished'", async () => {
    await add([["/d/nocrs.tif", { validation: { code: "no_crs", message: "“nocrs.tif” has no coordinate system." }, outputs: [] }]]);
    const c = card("nocrs.tif");
    expect(c.classList.contains("invalid")).toBe(true);
    expect(text(c.querySelector(".box.danger"))).toBe("“nocrs.tif” has no coordinate system.");
    expect(button("Clear finished")).toBeUndefined();
  });

  it("converts: progress, cancel, failure and the saved output", async () => {
    await add([
      ["/d/a.tif", {}],
      ["/d/b.tif", {}],
      ["/d/c.tif", {}],
    ]);
    const loop = store.convertAll();
    const first = await run(() => backend.conversionStarted(1));
    let c = card("a.tif");
    expect(text(c.querySelector(".progress-block"))).toBe("Converting…0%");
    expect(button("Remove", c)).toBeUndefined();
    await run(() => first.onProgress(0.456, "Writing Cloud-Optimized GeoTIFF"));
    c = card("a.tif");
    expect(text(c.querySelector(".progress-block"))).toBe("Writing Cloud-Optimized GeoTIFF46%");
    expect(c.querySelector<HTMLElement>(".progress-fill")!.style.width).toBe("46%");
    expect(button("Converting…")!.disabled).toBe(true);
    expect(card("b.tif").querySelector("select")!.disabled).toBe(true);
    await run(() => button("Cancel", c)!.click());
    const second = await run(() => backend.conversionStarted(2));
    await run(() => second.fail("gdal_translate failed: disk full"));
    const third = await run(() => backend.conversionStarted(3));
    await run(() =>
      third.finish({ outputPath: "/d/c_cog.tif", outputBytes: 5 * 1024 ** 3, note: "2 damaged tiles were left out." }),
    );
    await run(() => loop);
    expect(text(card("a.tif").querySelector(".badge"))).toBe("Cancelled");
    expect(text(card("b.tif").querySelector(".badge"))).toBe("Failed");
    expect(text(card("b.tif").querySelector(".box.danger"))).toBe("gdal_translate failed: disk full");
    const done = card("c.tif");
    expect(text(done.querySelector(".badge"))).toBe("✓ Done");
    expect(text(done.querySelector(".saved"))).toBe("Saved → /d/c_cog.tif");
    expect(text(done.querySelector(".size"))).toBe("5.0 GB");
    expect(done.querySelector(".saved")!.getAttribute("title")).toBe("/d/c_cog.tif");
    expect(text(done.querySelector(".box.warn"))).toBe("⚠ 2 damaged tiles were left out.");
    expect(card("a.tif").querySelector(".box.warn")).toBeNull();
    expect(text(done.querySelector(".path-tail"))).toBe("c_cog.tif");
    expect(text(done.querySelector(".made-with"))).toBe("Made as COG · WGS 84 / UTM zone 33N (EPSG:32633)");
    // The finished cards that can run again say so; the done one has nothing to try again.
    expect([button("Try again", card("a.tif")), button("Try again", card("b.tif"))].every(Boolean)).toBe(true);
    expect(button("Try again", done)).toBeUndefined();
    await run(() => button("Try again", card("a.tif"))!.click());
    expect(card("a.tif").dataset.status).toBe("validating");
    await run(() => backend.answer("/d/a.tif", inspection()));
    expect(card("a.tif").dataset.status).toBe("queued");
    expect(button("Convert all (1)")!.disabled).toBe(false);
    await run(() => button("Clear finished")!.click());
    expect(root.querySelectorAll(".card")).toHaveLength(1);
    await run(() => button("Remove", card("a.tif"))!.click());
    expect(text(root.querySelector(".queue"))).toBe("No files yet — drop some in to get started.");
  });

  it.each<[string, Partial<InspectResult>, { min: number | null; max: number | null }, string]>([
    ["a PMTiles of all levels names the levels", { nativeMaxZoom: 9, minZoomFloor: 7 }, { min: null, max: null }, "Made as PMTiles · z7–9 · Web Mercator (EPSG:3857)"],
    ["one level", { nativeMaxZoom: 9, minZoomFloor: 7 }, { min: 3, max: 3 }, "Made as PMTiles · z3 · Web Mercator (EPSG:3857)"],
    ["levels unknown", { nativeMaxZoom: null }, { min: null, max: null }, "Made as PMTiles · all zoom levels · Web Mercator (EPSG:3857)"],
  ])("a done card says what it was made with: %s", async (_label, result, zoom, made) => {
    await add([["/d/p.tif", result]]);
    const id = store.getState().jobs[0]!.id;
    await run(() => {
      store.setOutputFormat(id, "pmtiles");
      store.setZoom(id, zoom);
    });
    const loop = store.convertAll();
    await run(async () => (await backend.conversionStarted(1)).finish({ outputPath: "/d/p.pmtiles" }));
    await run(() => loop);
    expect(text(card("p.tif").querySelector(".made-with"))).toBe(made);
  });

  it("asks in a dialog of the page before replacing files not made here, and works from the keyboard", async () => {
    await add([["/d/a.tif", {}], ["/d/b.tif", {}]]);
    backend.existing.add("/out/a.tif");
    backend.existing.add("/out/b.tif");
    const loop = store.convertAll();
    // The dialog's code is loaded when it is first needed.
    for (let i = 0; i < 200 && !root.querySelector('[role="dialog"]'); i++) await run(() => new Promise((r) => setTimeout(r, 10)));
    const dialog = root.querySelector<HTMLElement>('[role="dialog"]')!;
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(text(dialog.querySelector(".modal-text"))).toBe("2 files are there already and were not made here: a.tif, b.tif.");
    expect(text(document.activeElement)).toBe("Keep both");
    const key = (k: string, shiftKey = false) =>
      run(() => document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: k, shiftKey, bubbles: true })));
    await key("Tab");
    expect(text(document.activeElement)).toBe("Skip");
    await key("Tab", true);
    expect(text(document.activeElement)).toBe("Keep both");
    await key("Escape");
    expect(root.querySelector('[role="dialog"]')).toBeNull();
    await run(() => loop);
    expect(backend.converts).toHaveLength(0);
    expect(card("a.tif").dataset.status).toBe("queued");
  });

  it("merges the queued rasters into one card named in a dialog of the page, from the keyboard", async () => {
    await add([
      ["/d/tile_1.tif", {}],
      ["/d/pack.mbtiles", { kind: "mbtiles", outputs: ["pmtiles"] }],
      ["/d/tile_2.tif", {}],
    ]);
    const open = async () => {
      await run(() => button("Merge into one")!.click());
      for (let i = 0; i < 200 && !root.querySelector('[role="dialog"]'); i++) await run(() => new Promise((r) => setTimeout(r, 10)));
      return root.querySelector<HTMLFormElement>('[role="dialog"]')!;
    };
    const key = (k: string, shiftKey = false) =>
      run(() => document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: k, shiftKey, bubbles: true })));
    let dialog = await open();
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(text(dialog.querySelector(".modal-text"))).toContain("The 2 queued rasters become one mosaic");
    const field = dialog.querySelector("input")!;
    expect(document.activeElement).toBe(field);
    expect(button("Show on map", card("tile_1.tif"))).toBeDefined();
    expect(field.value).toBe("tile");
    await key("Escape");
    expect(root.querySelector('[role="dialog"]')).toBeNull();
    expect(root.querySelectorAll(".card")).toHaveLength(3);

    dialog = await open();
    const type = (value: string) =>
      run(() => {
        const input = dialog.querySelector("input")!;
        input.value = value;
        input.dispatchEvent(new Event("input", { bubbles: true }));
      });
    for (const [typed, problem] of [
      ["", "Give the merged file a name."],
      ["a/b", "A name can't hold a slash: the file goes to the folder under “Save to”."],
    ] as const) {
      await type(typed);
      expect(text(dialog.querySelector(".merge-problem"))).toBe(problem);
      expect(button("Merge", dialog)!.disabled).toBe(true);
    }
    await type("ortho");
    // Tab goes round the field and the buttons that can be pressed.
    await key("Tab");
    expect(text(document.activeElement)).toBe("Cancel");
    await key("Tab");
    expect(text(document.activeElement)).toBe("Merge");
    await key("Tab");
    expect(document.activeElement).toBe(dialog.querySelector("input"));
    // Enter in the field submits the form.
    await run(() => dialog.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true })));
    expect(root.querySelector('[role="dialog"]')).toBeNull();

    expect([...root.querySelectorAll(".card-name")].map(text)).toEqual(["ortho", "pack.mbtiles"]);
    const merged = card("ortho");
    expect([...merged.querySelectorAll(".merge-member-list li")].map(text)).toEqual(["tile_1.tif", "tile_2.tif"]);
    expect(text(merged.querySelector(".card-meta"))).toContain("Mosaic of 2 rasters");
    expect(button("Show on map", merged)).toBeUndefined();
    expect(button("Merge into one")).toBeUndefined();

    await run(() => button("Separate again", merged)!.click());
    expect([...root.querySelectorAll(".card-name")].map(text)).toEqual(["tile_1.tif", "tile_2.tif", "pack.mbtiles"]);
    await run(() => store.mergeQueued("ortho"));
    const loop = store.convertAll();
    const call = await run(() => backend.conversionStarted(1));
    expect(call.job.members?.map((m) => m.filePath)).toEqual(["/d/tile_1.tif", "/d/tile_2.tif"]);
    await run(() => call.finish());
    await run(() => backend.conversionStarted(2).then((c) => c.finish()));
    await run(() => loop);
    expect(card("ortho").dataset.status).toBe("done");
    expect(button("Separate again", card("ortho"))).toBeUndefined();
  });

  it("offers the merge only with two or more queued rasters", async () => {
    await add([["/d/one.tif", {}]]);
    expect(button("Merge into one")).toBeUndefined();
    await add([["/d/pack.mbtiles", { kind: "mbtiles", outputs: ["pmtiles"] }]]);
    expect(button("Merge into one")).toBeUndefined();
    await add([["/d/two.tif", {}]]);
    expect(button("Merge into one")!.disabled).toBe(false);
  });

  it("names the files a drop left out in one notice that can be dismissed", async () => {
    await run(() => void store.addFiles([{ name: "a.tif", path: "/d/a.tif", sizeBytes: 1 }], ["notes.txt"]));
    await run(() => backend.answer("/d/a.tif", inspection()));
    expect(text(root.querySelector(".notice-text"))).toBe("1 file was not added: notes.txt — not a supported type");
    await run(() => button("Dismiss", root.querySelector(".notice")!)!.click());
    expect(root.querySelector(".notice")).toBeNull();
  });

  it("keeps the engine's text behind a failed card's sentence, to read, select and copy", async () => {
    const copied: string[] = [];
    Object.defineProperty(window, "isSecureContext", { value: true, configurable: true });
    Object.defineProperty(navigator, "clipboard", {
      value: { writeText: async (t: string) => void copied.push(t) },
      configurable: true,
    });
    await add([
      ["/d/a.tif", {}],
      ["/d/b.tif", {}],
      ["/d/bad.tif", { validation: { code: "unsupported", message: "“bad.tif” isn't a GeoTIFF.", detail: "gdalinfo failed: ERROR 4" }, outputs: [] }],
    ]);
    const loop = store.convertAll();
    await run(async () => (await backend.conversionStarted(1)).fail("“a.tif” is no longer there.", "gdal_translate failed: ERROR 4: /d/a.tif: No such file or directory"));
    await run(async () => (await backend.conversionStarted(2)).fail("gdal_translate failed: see logs"));
    await run(() => loop);

    const failed = card("a.tif");
    expect(text(failed.querySelector(".box.danger"))).toBe("“a.tif” is no longer there.");
    const details = failed.querySelector<HTMLDetailsElement>("details.failure-details")!;
    expect(text(details.querySelector("summary"))).toBe("Details");
    expect(details.open).toBe(false);
    expect(text(details.querySelector(".failure-details-text"))).toBe("gdal_translate failed: ERROR 4: /d/a.tif: No such file or directory");
    await run(() => button("Copy", failed)!.click());
    expect(copied).toEqual(["gdal_translate failed: ERROR 4: /d/a.tif: No such file or directory"]);
    expect(button("Copied", card("a.tif"))).toBeDefined();
    // A sentence that is the engine's text itself has nothing behind it.
    expect(card("b.tif").querySelector("details")).toBeNull();
    expect(text(card("bad.tif").querySelector(".failure-details-text"))).toBe("gdalinfo failed: ERROR 4");
  });
});

describe("frame", () => {
  it("summarises the queue and names the primary button by the queued count", async () => {
    expect(summary()).toBe("0 files");
    expect(button("Convert all")!.disabled).toBe(true);
    await add([["/d/one.tif", {}]]);
    expect(summary()).toBe("1 file · 1 to convert");
    await add([
      ["/d/two.tif", {}],
      ["/d/r_cog.tif", { kind: "cog" }],
    ]);
    expect(summary()).toBe("3 files · 2 to convert · 1 ready as-is");
    expect(button("Convert all (2)")!.disabled).toBe(false);
  });

  it("counts done and ready files in the hand-off banner and honours its dismissal", async () => {
    await add([
      ["/d/a.tif", {}],
      ["/d/b.tif", {}],
      ["/d/r1_cog.tif", { kind: "cog" }],
      ["/d/r2_cog.tif", { kind: "cog" }],
    ]);
    expect(text(handoff()?.querySelector(".banner-text"))).toBe(
      "2 files are ready for Orvane. Open Orvane and drag them onto your map to add them as layers.",
    );
    expect(button("Open Orvane ↗", handoff()!)).toBeDefined();
    await run(() => button("Dismiss", handoff()!)!.click());
    expect(handoff()).toBeNull();
    const loop = store.convertAll();
    await run(() => backend.conversionStarted(1));
    // Hidden while converting.
    expect(handoff()).toBeNull();
    backend.converts[0]!.finish();
    await run(() => backend.conversionStarted(2));
    // While converting the footer follows the run instead of counting the list.
    expect(text(root.querySelector(".batch-text"))).toMatch(/^1 of 2 files done · \d s$/);
    expect(root.querySelector(".batch-track")!.getAttribute("aria-valuenow")).toBe("50");
    expect(handoff()).toBeNull();
    backend.converts[1]!.finish();
    await run(() => loop);
    expect(summary()).toBe("4 files · 2 ready as-is · 2 done");
    expect(text(handoff())).toContain("4 files are ready for Orvane.");
  });

  it("words the hand-off banner for a single file", async () => {
    await add([["/d/r_cog.tif", { kind: "cog" }]]);
    expect(text(handoff()?.querySelector(".banner-text"))).toBe(
      "Your file is ready for Orvane. Open Orvane and drag it onto your map to add it as a layer.",
    );
  });

  it("shows the output folder's last component, the reset button and the preview note", async () => {
    const saveTo = () => root.querySelector(".save-to")!;
    expect(text(saveTo())).toBe("Save to:same folder as input");
    expect(button("Change…")).toBeUndefined();
    await run(() => store.setGlobalOutputDir("/home/me/exports/"));
    expect(text(saveTo().querySelector(".folder"))).toBe("exports");
    expect(saveTo().querySelector(".folder")!.getAttribute("title")).toBe("/home/me/exports/");
    const reset = button("Reset", saveTo())!;
    expect(reset.title).toBe("Save next to each input file");
    await run(() => reset.click());
    expect(store.getState().outputDir).toBeNull();
    const note = root.querySelector(".preview-note")!;
    expect(text(note)).toBe("⚠ Fake backend — conversions are simulated");
    expect(note.getAttribute("title")).toBe("Install the desktop build for real conversion");
  });

  it("toggles the theme and opens and closes the help panel", async () => {
    const theme = button("Toggle theme")!;
    const before = document.documentElement.dataset.theme;
    expect(text(theme)).toBe(before === "dark" ? "☀" : "☾");
    await run(() => theme.click());
    expect(document.documentElement.dataset.theme).toBe(before === "dark" ? "light" : "dark");
    expect(text(button("Toggle theme"))).toBe(before === "dark" ? "☾" : "☀");

    await openHelp();
    const panel = root.querySelector(".help-panel")!;
    expect(text(panel.querySelector(".help-title"))).toBe("Help & info");
    expect(text(panel.querySelector(".version-text"))).toBe(`You have v${APP_VERSION}`);
    expect(button("Check for updates", panel)!.disabled).toBe(false);
    expect([...panel.querySelectorAll(".help-heading")].map(text)).toEqual([
      "Version",
      "How to use",
      "Supported inputs",
      "COG vs PMTiles",
      "Supported systems",
      "Minimum hardware",
      "Good to know",
    ]);
    await run(() => button("Close help")!.click());
    expect(root.querySelector(".help-panel")).toBeNull();
    await openHelp();
    await run(() => root.querySelector<HTMLElement>(".help-layer")!.click());
    expect(root.querySelector(".help-panel")).toBeNull();
  });

  // Only ASCII white space is collapsed: a no-break space in the text must stay one.
  const exact = (el: Element) => (el.textContent ?? "").replace(/[ \t\r\n]+/g, " ").trim();
  /** The text of the paragraphs and list items under a heading ("" for the introduction), and its bold and code fragments. */
  function helpSection(panel: Element, heading: string) {
    const children = [...panel.children];
    const start = children.findIndex((el) =>
      heading === "" ? el.matches("h2") : el.matches(".help-heading") && exact(el) === heading,
    );
    const end = children.findIndex((el, i) => i > start && el.matches(".help-heading"));
    const body = children.slice(start + 1, end < 0 ? undefined : end);
    return {
      lines: body.flatMap((el) => (el.matches("ul, ol") ? [...el.querySelectorAll("li")].map(exact) : [exact(el)])),
      bold: body.flatMap((el) => [...el.querySelectorAll("strong")].map(exact)),
      code: body.flatMap((el) => [...el.querySelectorAll("code")].map(exact)),
    };
  }

  it.each<[string, string[], string[], string[]]>([
    [
      "",
      ["Turn GeoTIFFs / TIFFs into Orvane-ready tiles (Cloud-Optimized GeoTIFFs), right on your machine. Also handles COG, MBTiles, Esri tile packages, 3D Tiles and LAS/LAZ point clouds. Nothing is uploaded."],
      ["GeoTIFFs / TIFFs"],
      [],
    ],
    [
      "How to use",
      [
        "Drag files in, or click Choose files.",
        "Pick the output format and zoom range (defaults to all levels).",
        "Output is saved next to each input file by default — use Save to → Change… to pick one folder for everything. Then click Convert all.",
        "Add as many files as you like — they convert one after another.",
      ],
      ["Choose files", "all levels", "Save to → Change…", "Convert all"],
      [],
    ],
    [
      "Supported inputs",
      [
        "GeoTIFF / TIFF → COG (default) or PMTiles — the main use",
        "COG → validated as-is, or re-tiled to PMTiles",
        "MBTiles → PMTiles (fast repack)",
        "Esri tile packages → PMTiles — .tpkx (current format) and .tpk (legacy). Web Mercator, 256\u00a0px caches only. If a .tpk uses a non-standard tiling scheme, re-export it as .tpkx from ArcGIS Pro.",
        "LAS / LAZ point clouds → .3tz (3D Tiles archive) — any coordinate system recorded in the file",
        "3D Tiles (a tileset folder, .zip or .3tz) → one indexed .3tz",
        "Raster files must have a coordinate system. If a .prj/.tfw sidecar came with a .tif, keep it in the same folder.",
      ],
      ["GeoTIFF / TIFF", "COG", "MBTiles", "Esri tile packages", "LAS / LAZ point clouds", "3D Tiles", "must have a coordinate system"],
      [".tpkx", ".tpk", ".tpk", ".tpkx", ".3tz", ".zip", ".3tz", ".3tz", ".prj", ".tfw", ".tif"],
    ],
    [
      "COG vs PMTiles",
      [
        "COG keeps the original pixels and is the recommended default for imagery and data rasters. PMTiles renders a fixed image pyramid — good for self-contained basemap-style overlays, but it's lossy (WebP/JPEG) and slower to produce. For most rasters it is smaller than the COG.",
      ],
      ["COG", "PMTiles"],
      [],
    ],
    ["Supported systems", ["Linux (64-bit): the Debian 12 package"], [], []],
    [
      "Minimum hardware",
      [
        "4 GB RAM (8 GB recommended for files over ~1 GB)",
        "Dual-core CPU (more cores = faster)",
        "Free disk space of at least 2–3× the largest file you're converting",
      ],
      ["2–3×"],
      [],
    ],
    [
      "Good to know",
      [
        "Large rasters can take a few minutes — progress is shown per file.",
        "Size estimates are approximate until the file is written.",
        "No internet connection is required (it’s only used to check for updates).",
      ],
      [],
      [],
    ],
  ])("help panel section %j", async (heading, lines, bold, code) => {
    await openHelp();
    const section = helpSection(root.querySelector(".help-panel")!, heading);
    expect(section).toEqual({ lines, bold, code });
  });
});
