import { describe, expect, it } from "vitest";
import { type EstimateInput, estimateOutputBytes } from "../../src/store/estimate";

const base: EstimateInput = {
  sizeBytes: 1000,
  kind: "geotiff",
  outputFormat: "cog",
  zoom: { min: null, max: null },
  nativeMaxZoom: null,
  minZoomFloor: 0,
};

describe("estimateOutputBytes", () => {
  it.each<[string, Partial<EstimateInput>, number | null]>([
    ["no size", { sizeBytes: 0 }, null],
    ["LAS to .3tz", { kind: "las", outputFormat: "3tz" }, 500],
    ["LAZ to .3tz (1,000,000 bytes)", { kind: "laz", outputFormat: "3tz", sizeBytes: 1_000_000 }, 2_500_000],
    ["tileset folder to .3tz", { kind: "tileset", outputFormat: "3tz" }, 900],
    ["zipped tileset to .3tz", { kind: "tileset-zip", outputFormat: "3tz" }, 1000],
    ["MBTiles to PMTiles", { kind: "mbtiles", outputFormat: "pmtiles" }, 1020],
    [".tpk to PMTiles ignores zoom", { kind: "tpk", outputFormat: "pmtiles", zoom: { min: 0, max: 3 } }, 1020],
    [".tpkx to PMTiles", { kind: "tpkx", outputFormat: "pmtiles" }, 1020],
    ["raster to COG", {}, 1330],
    ["COG half rounds up", { sizeBytes: 150 }, 200],
    ["raster to PMTiles, all levels: L = 17", { outputFormat: "pmtiles" }, 3320],
    ["raster to PMTiles, 0-18 is capped", { outputFormat: "pmtiles", zoom: { min: 0, max: 18 } }, 3500],
    ["backwards range gives L = 1", { outputFormat: "pmtiles", zoom: { min: 12, max: 5 } }, 1400],
    ["top from nativeMaxZoom, bottom from minZoomFloor", { outputFormat: "pmtiles", nativeMaxZoom: 10, minZoomFloor: 6 }, 1880],
    ["max 0 is a value, not absent", { outputFormat: "pmtiles", zoom: { min: null, max: 0 } }, 1400],
    ["min 0 is a value over minZoomFloor", { outputFormat: "pmtiles", zoom: { min: 0, max: 2 }, minZoomFloor: 2 }, 1640],
    ["capped PMTiles factor on an odd size rounds half up", { outputFormat: "pmtiles", sizeBytes: 3, zoom: { min: 0, max: 20 } }, 11],
    ["1.02 on an odd size rounds half up", { kind: "mbtiles", outputFormat: "pmtiles", sizeBytes: 25 }, 26],
    ["unknown output", { outputFormat: "png" }, null],
    ["raster PMTiles in PNG tiles", { outputFormat: "pmtiles", rasterTiles: { format: "png", quality: null, tileSize: 256, resampling: "bilinear" } }, 9960],
    ["raster PMTiles in JPEG tiles", { outputFormat: "pmtiles", rasterTiles: { format: "jpeg", quality: null, tileSize: 512, resampling: "cubic" } }, 4316],
    ["raster PMTiles at WebP quality 30", { outputFormat: "pmtiles", rasterTiles: { format: "webp", quality: 30, tileSize: 256, resampling: "bilinear" } }, 2324],
    ["tile options leave a tile package alone", { kind: "mbtiles", outputFormat: "pmtiles", rasterTiles: { format: "png", quality: null, tileSize: 256, resampling: "bilinear" } }, 1020],
  ])("%s", (_label, change, expected) => {
    expect(estimateOutputBytes({ ...base, ...change })).toBe(expected);
  });
});
