import { describe, expect, it } from "vitest";
import { type EstimateInput, estimateOutputBytes } from "../../src/store/estimate";
import { formatAboutBytes } from "../../src/text/bytes";
import type { RasterTiles } from "../../src/types";

const base: EstimateInput = {
  sizeBytes: 1000,
  kind: "geotiff",
  outputFormat: "cog",
  zoom: { min: null, max: null },
  nativeMaxZoom: null,
  minZoomFloor: 0,
};

const png: RasterTiles = { format: "png", quality: null, tileSize: 256, resampling: "bilinear" };

describe("estimateOutputBytes", () => {
  it.each<[string, Partial<EstimateInput>, number | null]>([
    ["no size", { sizeBytes: 0 }, null],
    ["unknown output", { outputFormat: "png" }, null],
    ["tile options leave a tile package alone", { kind: "mbtiles", outputFormat: "pmtiles", rasterTiles: png }, 850],
    ["a range outside a package's levels keeps no tiles", { kind: "tpk", outputFormat: "pmtiles", nativeMaxZoom: 4, zoom: { min: 6, max: 8 } }, 850],
  ])("%s", (_label, change, expected) => {
    expect(estimateOutputBytes({ ...base, ...change })).toBe(expected);
  });

  it("PNG tiles are estimated larger than WebP ones", () => {
    const raster: EstimateInput = { ...base, outputFormat: "pmtiles", sizeBytes: 100_000, bandSummary: "3-band Byte", nativeMaxZoom: 9, minZoomFloor: 7 };
    expect(estimateOutputBytes({ ...raster, rasterTiles: png })!).toBeGreaterThan(2 * estimateOutputBytes(raster)!);
    const lossless = estimateOutputBytes({ ...raster, rasterTiles: { ...png, format: "webp", lossless: true } })!;
    expect(lossless).toBeGreaterThan(2 * estimateOutputBytes(raster)!);
    expect(lossless).toBeLessThan(estimateOutputBytes({ ...raster, rasterTiles: png })!);
  });
});

// Real output sizes of `orvane-tiles convert SAMPLE [options] --out DIR` on
// ../shared/data, with what inspection reports of the inputs: size, bands,
// levels, what the pixels weigh (rasterBytes) and a package's tiles per zoom.
// Raster ranges run from the raster's own lowest level to its own top (null),
// one above and two above. tests/unit/estimate-real.test.ts makes these
// conversions and inspections itself where the tool is at hand.
type Sample = [name: string, input: Partial<EstimateInput>, real: number];
type Ranged = [name: string, input: Partial<EstimateInput>, ranges: [number | null, number | null, number][]];

const rasters: [string, number, number, string, number, number, number, [number, number, number]][] = [
  // name, size, rasterBytes, bands, lowest level, own top level, COG bytes, PMTiles bytes at top +0/+1/+2
  ["RGB.byte", 1713704, 1703814, "3-band Byte", 7, 9, 1044604, [107715, 273850, 643237]],
  ["byte", 736, 400, "1-band Byte", 10, 11, 1150, [905, 1365, 2405]],
  // 20 × 20 pixels in 33.8 KB: only the pixels tell its tiles.
  ["byte_with_ovr", 33828, 400, "1-band Byte", 10, 11, 2202, [912, 1373, 2413]],
  ["float32", 1936, 1600, "1-band Float32", 10, 11, 2150, [908, 1368, 2408]],
  ["int16", 1136, 800, "1-band Int16", 10, 11, 1529, [907, 1367, 2407]],
  ["n43", 14899, 14899, "1-band Int16", 6, 7, 15281, [1991, 3926, 8689]],
  ["rgbsmall", 5544, 5544, "3-band Byte", 8, 9, 7209, [1721, 3282, 7208]],
  ["small_world", 240574, 240000, "3-band Byte", 0, 1, 91256, [24854, 62011, 149995]],
  ["small_world_pct", 41653, 41653, "1-band Byte", 0, 1, 42757, [40931, 117868, 316265]],
  ["utmsmall", 10360, 10000, "1-band Byte", 10, 11, 7028, [4755, 11490, 25965]],
];

const levels = (...rows: [zoom: number, tiles: number, bytes: number][]) => rows.map(([zoom, tiles, bytes]) => ({ zoom, tiles, bytes }));
// The .tpk samples' bundles are mostly empty: their size says little of their tiles.
const statesFilled = levels([0, 1, 1651], [1, 1, 3259], [2, 2, 7634], [3, 4, 12439], [4, 16, 28484]);
const usa = levels([0, 1, 5924], [1, 1, 14872], [2, 4, 43002], [3, 9, 113630], [4, 30, 232212], [5, 99, 417685]);
const packages: [string, Partial<EstimateInput>, pmtiles: number, mbtiles: number][] = [
  ["alt_root_name.tpk", { kind: "tpk", sizeBytes: 334059, minZoomFloor: 0, nativeMaxZoom: 1, tileLevels: levels([0, 1, 275], [1, 1, 378]) }, 912, 16384],
  ["nonstandard_zoom_levels.tpk", { kind: "tpk", sizeBytes: 134650, minZoomFloor: 2, nativeMaxZoom: 4, tileLevels: levels([2, 2, 7634], [3, 4, 12439], [4, 16, 28484]) }, 47957, 77824],
  ["states_filled.tpk", { kind: "tpk", sizeBytes: 832354, minZoomFloor: 0, nativeMaxZoom: 4, tileLevels: statesFilled }, 52868, 86016],
  ["Usa.tpkx", { kind: "tpkx", sizeBytes: 1635803, minZoomFloor: 0, nativeMaxZoom: 5, tileLevels: usa }, 793091, 868352],
  ["Usa_lod5.tpkx", { kind: "tpkx", sizeBytes: 388420, minZoomFloor: 5, nativeMaxZoom: 5, tileLevels: levels([5, 99, 417685]) }, 407131, 462848],
];

const plain1 = levels([0, 1, 7072], [1, 4, 19305], [2, 16, 48720], [3, 56, 118964], [4, 208, 283644]);

const single: Sample[] = [
  ...rasters.map(([name, size, pixels, bands, low, top, cog]): Sample => [
    `${name}.tif to COG`,
    { sizeBytes: size, rasterBytes: pixels, bandSummary: bands, minZoomFloor: low, nativeMaxZoom: top },
    cog,
  ]),
  ...packages.flatMap(([name, input, pmtiles, mbtiles]): Sample[] => [
    [`${name} to PMTiles`, { ...input, outputFormat: "pmtiles" }, pmtiles],
    [`${name} to MBTiles`, { ...input, outputFormat: "mbtiles" }, mbtiles],
  ]),
  ["plain_1.mbtiles", { kind: "mbtiles", outputFormat: "pmtiles", sizeBytes: 561152, tileLevels: plain1 }, 470576],
  ["world_l1.mbtiles", { kind: "mbtiles", outputFormat: "pmtiles", sizeBytes: 66560, tileLevels: levels([0, 1, 12940], [1, 4, 38351]) }, 51497],
  ["world_l1_webp.mbtiles", { kind: "mbtiles", outputFormat: "pmtiles", sizeBytes: 36864, tileLevels: levels([1, 4, 19006]) }, 19279],
  ["byte.mbtiles", { kind: "mbtiles", outputFormat: "pmtiles", sizeBytes: 4096, tileLevels: levels([11, 1, 794]) }, 1056],
  ["byte_jpeg.mbtiles", { kind: "mbtiles", outputFormat: "pmtiles", sizeBytes: 4096, tileLevels: levels([11, 1, 915]) }, 1183],
  ["simple.las (EPSG:26915)", { kind: "las", outputFormat: "3tz", sizeBytes: 36437 }, 25503],
  ["autzen-utm.las", { kind: "las", outputFormat: "3tz", sizeBytes: 37417 }, 25479],
  ["with_srs_3857.las", { kind: "las", outputFormat: "3tz", sizeBytes: 42830 }, 30958],
  ["1.2_2.las", { kind: "las", outputFormat: "3tz", sizeBytes: 1031 }, 1306],
  ["simple.laz (EPSG:26915)", { kind: "laz", outputFormat: "3tz", sizeBytes: 18217 }, 25578],
  ["autzen_trim.laz", { kind: "laz", outputFormat: "3tz", sizeBytes: 603353 }, 1211917],
  ["tileset.3tz again", { kind: "3tz", outputFormat: "3tz", sizeBytes: 77168 }, 77168],
];

const ranged: Ranged[] = [
  ...rasters.map(([name, size, pixels, bands, low, top, , pm]): Ranged => [
    `${name}.tif to PMTiles`,
    { outputFormat: "pmtiles", sizeBytes: size, rasterBytes: pixels, bandSummary: bands, minZoomFloor: low, nativeMaxZoom: top },
    [
      [null, null, pm[0]],
      [low, top + 1, pm[1]],
      [low, top + 2, pm[2]],
    ],
  ]),
  ["states_filled.tpk to PMTiles", { kind: "tpk", outputFormat: "pmtiles", sizeBytes: 832354, minZoomFloor: 0, nativeMaxZoom: 4, tileLevels: statesFilled }, [
    [0, 2, 12814],
    [1, 3, 23607],
    [null, null, 52868],
  ]],
  ["Usa.tpkx to PMTiles", { kind: "tpkx", outputFormat: "pmtiles", sizeBytes: 1635803, minZoomFloor: 0, nativeMaxZoom: 5, tileLevels: usa }, [
    [2, 4, 386400],
    [null, null, 793091],
  ]],
  // RGB.byte.tif enlarged ten times (DEFLATE): its sampled tiles, as sample_tiles answered.
  ["RGB.byte.tif ×10 to PMTiles, from its sampled tiles", {
    outputFormat: "pmtiles", sizeBytes: 1912260, rasterBytes: 1912260, bandSummary: "3-band Byte", minZoomFloor: 7, nativeMaxZoom: 12,
    tileSample: {
      zoom: 12, tiles: 700, sampled: 4, filled: 4, meanTileBytes: 2465.5,
      encoded: { format: "webp", quality: null, tileSize: 256, lossless: false },
      width: 7910, height: 7180, windowPixels: 262144, windowBytes: 14800, overviewPixels: 262144, overviewBytes: 62550,
    },
  }, [
    [null, null, 2047002],
    [7, 13, 4549638],
  ]],
  ["plain_1.mbtiles to PMTiles", { kind: "mbtiles", outputFormat: "pmtiles", sizeBytes: 561152, tileLevels: plain1 }, [
    [2, 3, 166596],
    [null, null, 470576],
  ]],
];

const estimate = (input: Partial<EstimateInput>) => estimateOutputBytes({ ...base, ...input })!;
const zoomed = (input: Partial<EstimateInput>, min: number | null, max: number | null) =>
  estimate({ ...input, zoom: { min, max } });

describe("estimates against real conversions", () => {
  it.each(single)("%s: within 2× of the real size", (_name, input, real) => {
    const ratio = estimate(input) / real;
    expect(ratio).toBeGreaterThanOrEqual(0.5);
    expect(ratio).toBeLessThanOrEqual(2);
  });

  it.each(ranged)("%s: each range within 2× of the real size", (_name, input, ranges) => {
    for (const [min, max, real] of ranges) {
      const ratio = zoomed(input, min, max) / real;
      expect(ratio, `z${min}–${max}`).toBeGreaterThanOrEqual(0.5);
      expect(ratio, `z${min}–${max}`).toBeLessThanOrEqual(2);
    }
  });

  it.each(ranged)("%s: a wider range is never estimated smaller", (_name, input, ranges) => {
    const sorted = [...ranges].sort((a, b) => a[2] - b[2]);
    const estimates = sorted.map(([min, max]) => zoomed(input, min, max));
    expect(estimates).toEqual([...estimates].sort((a, b) => a - b));
    const low = input.minZoomFloor ?? 0;
    const top = input.nativeMaxZoom ?? 10;
    for (let max = low; max < top + 4; max++) {
      expect(zoomed(input, low, max + 1)).toBeGreaterThanOrEqual(zoomed(input, low, max));
      if (low > 0) expect(zoomed(input, low - 1, max)).toBeGreaterThanOrEqual(zoomed(input, low, max));
    }
  });
});

describe("formatAboutBytes", () => {
  it.each<[number | null, string]>([
    [null, "—"],
    [0, "about 0 B"],
    [905, "about 910 B"],
    [1020, "about 1.0 KB"],
    [1721, "about 1.7 KB"],
    [107715, "about 110 KB"],
    [1044604, "about 1.0 MB"],
    [1048000, "about 1.0 MB"],
    [643237, "about 630 KB"],
    [5.5 * 1024 ** 3, "about 5.5 GB"],
  ])("%s bytes reads %s", (bytes, text) => {
    expect(formatAboutBytes(bytes)).toBe(text);
  });
});
