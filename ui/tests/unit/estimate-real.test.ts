// @vitest-environment node
// The card's size estimates against real conversions: each sample is
// inspected and converted by the real `orvane-tiles`, and the estimate made
// from that inspection must lie within 2× of the size written. Runs when
// ORVANE_TILES names the tool and ORVANE_SHARED_DATA the samples (the ctest
// `estimates_hold_on_real_conversions` sets both, and ORVANE_GDAL_BIN the
// bundled GDAL that makes the enlarged raster); skipped otherwise.
import { execFile } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterAll, describe, expect, it } from "vitest";
import { estimateOutputBytes } from "../../src/store/estimate";
import { applyInspection, newJob } from "../../src/store/job";
import { DEFAULT_RASTER_TILES, type InspectResult, type RasterTiles, type ZoomRange } from "../../src/types";

const tool = process.env.ORVANE_TILES ?? "";
const data = process.env.ORVANE_SHARED_DATA ?? "";
const gdalBin = process.env.ORVANE_GDAL_BIN ?? "";

interface Case {
  /** In the samples, or made (under the work folder) when it starts with "made/". */
  path: string;
  to: string;
  /** The range from the input's own lowest and highest zoom; none: the defaults. */
  zoom?: (low: number, top: number) => ZoomRange;
  tiles?: Partial<RasterTiles>;
  extra?: string[];
}

const rasters = [
  "RGB.byte", "byte", "byte_with_ovr", "float32", "int16", "n43", "rgbsmall", "small_world", "small_world_pct", "utmsmall",
];
const packages = ["tpk/alt_root_name.tpk", "tpk/nonstandard_zoom_levels.tpk", "tpk/states_filled.tpk", "tpkx/Usa.tpkx", "tpkx/Usa_lod5.tpkx"];
const mbtiles = ["plain_1", "world_l1", "world_l1_webp", "byte", "byte_jpeg"];

const cases: Case[] = [
  ...rasters.flatMap((name): Case[] => {
    const path = `geotiff/${name}.tif`;
    return [
      { path, to: "cog" },
      { path, to: "pmtiles" },
      { path, to: "pmtiles", zoom: (low, top) => ({ min: low, max: top + 1 }) },
      { path, to: "pmtiles", zoom: (low, top) => ({ min: low, max: top + 2 }) },
    ];
  }),
  ...["RGB.byte", "small_world", "utmsmall"].flatMap((name): Case[] => {
    const path = `geotiff/${name}.tif`;
    return [
      { path, to: "pmtiles", tiles: { format: "png" } },
      { path, to: "pmtiles", tiles: { format: "jpeg" } },
      { path, to: "pmtiles", tiles: { format: "jpeg", quality: 95 } },
      { path, to: "pmtiles", tiles: { quality: 1 } },
      { path, to: "pmtiles", tiles: { quality: 30 } },
      { path, to: "pmtiles", tiles: { quality: 95 } },
      { path, to: "pmtiles", tiles: { quality: 100 } },
      { path, to: "pmtiles", tiles: { tileSize: 512 } },
      { path, to: "pmtiles", tiles: { lossless: true } },
    ];
  }),
  ...packages.flatMap((path): Case[] => [
    { path, to: "pmtiles" },
    { path, to: "mbtiles" },
  ]),
  { path: "tpk/states_filled.tpk", to: "pmtiles", zoom: (low) => ({ min: low, max: low + 2 }) },
  { path: "tpk/states_filled.tpk", to: "pmtiles", zoom: (low, top) => ({ min: low + 1, max: top - 1 }) },
  { path: "tpkx/Usa.tpkx", to: "pmtiles", zoom: (_low, top) => ({ min: 2, max: top - 1 }) },
  ...mbtiles.map((name): Case => ({ path: `mbtiles/${name}.mbtiles`, to: "pmtiles" })),
  { path: "mbtiles/plain_1.mbtiles", to: "pmtiles", zoom: () => ({ min: 2, max: 3 }) },
  { path: "las/simple.las", to: "3tz", extra: ["--crs", "EPSG:26915"] },
  { path: "las/autzen-utm.las", to: "3tz" },
  { path: "las/with_srs_3857.las", to: "3tz" },
  { path: "las/1.2_2.las", to: "3tz" },
  { path: "las/simple.laz", to: "3tz", extra: ["--crs", "EPSG:26915"] },
  { path: "las/autzen_trim.laz", to: "3tz" },
  { path: "3dtiles/3tz/tileset.3tz", to: "3tz" },
  // Enlarged pixels deflate to almost nothing: the file's bytes say nothing of its tiles'.
  ...["cog", "pmtiles"].map((to): Case => ({ path: "made/RGB.byte.x10.tif", to })),
  { path: "made/RGB.byte.x10.tif", to: "pmtiles", zoom: (low, top) => ({ min: low, max: top + 1 }) },
  { path: "made/RGB.byte.x10.tif", to: "pmtiles", tiles: { format: "png" } },
];

// Asynchronous, so that the test worker keeps answering its runner while an
// engine works.
const run = promisify(execFile);

const work = tool && data ? mkdtempSync(join(tmpdir(), "orvane-estimates-")) : "";
afterAll(() => {
  if (work) rmSync(work, { recursive: true, force: true });
});

/** The made rasters, from the samples with the bundled GDAL. */
async function make(name: string): Promise<string> {
  const made = join(work, name);
  if (name === "made/RGB.byte.x10.tif" && !existsSync(made)) {
    mkdirSync(join(work, "made"), { recursive: true });
    const translate = join(gdalBin, "gdal_translate");
    await run(translate, ["-q", "-outsize", "1000%", "1000%", "-co", "COMPRESS=DEFLATE", join(data, "geotiff/RGB.byte.tif"), made]);
  }
  return made;
}

async function inspect(path: string): Promise<InspectResult> {
  const { stdout } = await run(tool, ["inspect", path, "--json", "--sample"], { encoding: "utf8" });
  return JSON.parse(stdout) as InspectResult;
}

function zoomArgs(zoom: ZoomRange): string[] {
  return [...(zoom.min !== null ? ["--min-zoom", String(zoom.min)] : []), ...(zoom.max !== null ? ["--max-zoom", String(zoom.max)] : [])];
}

function tileArgs(tiles: Partial<RasterTiles>): string[] {
  return [
    ...(tiles.format ? ["--tile-format", tiles.format] : []),
    ...(tiles.quality ? ["--quality", String(tiles.quality)] : []),
    ...(tiles.tileSize ? ["--tile-size", String(tiles.tileSize)] : []),
    ...(tiles.lossless ? ["--lossless"] : []),
  ];
}

/** Bytes of the one file a conversion wrote into an empty folder. */
async function convert(path: string, args: string[], folder: string): Promise<number> {
  mkdirSync(folder, { recursive: true });
  await run(tool, ["convert", path, ...args, "-o", folder, "-q"]);
  const written = readdirSync(folder);
  expect(written).toHaveLength(1);
  return statSync(join(folder, written[0])).size;
}

function describeCase(c: Case): string {
  const options = [c.zoom ? "range" : "", ...Object.entries(c.tiles ?? {}).map(([key, value]) => `${key} ${value}`)].filter(Boolean);
  return `${c.path} to ${c.to}${options.length ? ` (${options.join(", ")})` : ""}`;
}

describe.skipIf(!tool || !data || !gdalBin)("estimates against real conversions", () => {
  let made = 0;
  it.each(cases.map((c) => [describeCase(c), c] as const))("%s: within 2× of the real size", async (_name, c) => {
    const path = c.path.startsWith("made/") ? await make(c.path) : join(data, c.path);
    const result = await inspect(path);
    expect(result.validation.code === "ok" || c.extra?.includes("--crs")).toBe(true);
    const low = result.minZoomFloor ?? 0;
    const top = result.nativeMaxZoom ?? low;
    const zoom = c.zoom ? c.zoom(low, top) : { min: null, max: null };
    const job = {
      ...applyInspection(newJob("case", { name: c.path, path, sizeBytes: 0 }), result),
      outputFormat: c.to,
      zoom,
      rasterTiles: { ...DEFAULT_RASTER_TILES, ...c.tiles },
    };
    const folder = join(work, String(++made));
    const real = await convert(path, ["-t", c.to, ...zoomArgs(zoom), ...tileArgs(c.tiles ?? {}), ...(c.extra ?? [])], folder);
    const estimate = estimateOutputBytes(job);
    const range = c.zoom ? ` z${zoom.min ?? low}–${zoom.max ?? top}` : "";
    console.log(`${describeCase(c)}${range}: real ${real}, estimate ${estimate}, ratio ${((estimate ?? 0) / real).toFixed(2)}`);
    expect(estimate).not.toBeNull();
    expect(estimate! / real).toBeGreaterThanOrEqual(0.5);
    expect(estimate! / real).toBeLessThanOrEqual(2);
  }, 120_000);
});
