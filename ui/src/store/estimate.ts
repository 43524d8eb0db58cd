// Expected output size of a job, from what inspection measures at once: a
// tile package's tiles and their bytes at each zoom, what a raster's pixels
// weigh, its bands and its own zoom levels, else the input's size; and the
// card's output format, zoom range and tile options. The factors were
// measured on real conversions of the sample files (see
// tests/unit/estimate.test.ts and tests/unit/estimate-real.test.ts).
import type { Job, RasterTiles, TileLevel, TileSample } from "../types";

export type EstimateInput = Pick<
  Job,
  "sizeBytes" | "kind" | "outputFormat" | "zoom" | "nativeMaxZoom" | "minZoomFloor"
> & { rasterTiles?: RasterTiles; bandSummary?: string; rasterBytes?: number | null; tileLevels?: TileLevel[]; tileSample?: TileSample };

const TILE_PACKAGE_KINDS = new Set(["mbtiles", "tpk", "tpkx"]);
const RASTER_KINDS = new Set(["geotiff", "cog"]);

/** A raster's PMTiles archive: header, root directory and metadata. */
const PMTILES_OVERHEAD = 850;
/** A tile package's PMTiles archive: header, root directory and its smaller metadata. */
const PACKAGE_PMTILES_OVERHEAD = 300;
/** A COG's header and tile index. */
const COG_OVERHEAD = 1000;
/** A .3tz's tileset, index and central directory. */
const ARCHIVE_OVERHEAD = 800;
/** The pages of an MBTiles file that hold no tiles (schema, metadata, index roots). */
const MBTILES_EMPTY_BYTES = 3 * 4096;
/** The pages of an MBTiles file we write before its first tile. */
const MBTILES_WRITTEN_EMPTY_BYTES = 4 * 4096;
/** What each tile costs an MBTiles file we write besides its bytes: its row, index entry and page slack. */
const MBTILES_ROW_BYTES = 400;
/** Each level of a tile package holds this many times the bytes of the one above it. */
const PACKAGE_LEVEL_GROWTH = 2.5;
/** A level enlarged above a raster's own holds this many times the bytes of the one below. */
const ENLARGED_LEVEL_GROWTH = 2.2;

/** The highest zoom level of the job's range: its own, the input's, else 16. */
export function topZoom(job: Pick<EstimateInput, "zoom" | "nativeMaxZoom">): number {
  return job.zoom.max ?? job.nativeMaxZoom ?? 16;
}

/**
 * Bytes of WebP tiles at a raster's own level per byte of the input, by its
 * bands: 8-bit colour files are mostly stored plain, single bands mostly
 * compressed (palettes, scans), elevations are shaded into few colours.
 */
function rasterTileShare(bandSummary: string | undefined): number {
  const summary = bandSummary ?? "";
  if (/^1-band (Int|UInt|Float)/.test(summary) && !/UInt8/.test(summary)) return 0.06;
  if (/^1-band/.test(summary)) return 0.5;
  return 0.075;
}

/**
 * The bytes of a raster's PMTiles levels, in units of its own top level:
 * each level below has a quarter of the pixels, each level enlarged above
 * it grows by ENLARGED_LEVEL_GROWTH.
 */
export function rasterLevelWeight(job: EstimateInput): number {
  const top = topZoom(job);
  const native = job.nativeMaxZoom ?? top;
  const bottom = Math.min(job.zoom.min ?? job.minZoomFloor ?? 0, top);
  let weight = 0;
  for (let z = bottom; z <= top; z++) {
    weight += z <= native ? 4 ** (z - native) : ENLARGED_LEVEL_GROWTH ** (z - native);
  }
  return weight;
}

/**
 * The share of a tile package's tile bytes that a zoom range keeps, each
 * level holding PACKAGE_LEVEL_GROWTH times the bytes of the one above it;
 * 1 without a range or without the package's own levels.
 */
export function keptTileShare(job: EstimateInput): number {
  const top = job.nativeMaxZoom;
  if (top === null || (job.zoom.min === null && job.zoom.max === null)) return 1;
  const bottom = Math.min(job.minZoomFloor ?? 0, top);
  const from = Math.max(job.zoom.min ?? bottom, bottom);
  const to = Math.min(job.zoom.max ?? top, top);
  if (from > to) return 0;
  const g = PACKAGE_LEVEL_GROWTH;
  const bytes = (a: number, b: number) => (g ** (b + 1) - g ** a) / (g - 1);
  return bytes(from, to) / bytes(bottom, top);
}

/** Colour WebP and JPEG tiles' bytes by quality against quality 75 (measured at 1, 30, 95 and 100). */
const QUALITY_STEPS: [quality: number, factor: number][] = [
  [1, 0.3],
  [30, 0.6],
  [75, 1],
  [95, 2.3],
  [100, 3.1],
];

function qualityFactor(quality: number): number {
  const q = Math.min(Math.max(quality, 1), 100);
  for (let i = 1; i < QUALITY_STEPS.length; i++) {
    const [q0, f0] = QUALITY_STEPS[i - 1];
    const [q1, f1] = QUALITY_STEPS[i];
    if (q <= q1) return f0 + ((f1 - f0) * (q - q0)) / (q1 - q0);
  }
  return QUALITY_STEPS[QUALITY_STEPS.length - 1][1];
}

/**
 * A raster's PMTiles against lossy WebP at quality 75 in 256-pixel tiles.
 * PNG tiles are about eleven times larger in colour, four times for one
 * band, lossless WebP three quarters of PNG; JPEG half as large again. Quality
 * scales WebP and JPEG from about a third (1) to three times (100) in
 * colour; one band's tiles move less (the colour factor to the power 0.7).
 * 512-pixel tiles save a sixth.
 */
export function tilesFactor(
  tiles: Pick<RasterTiles, "format" | "quality" | "tileSize" | "lossless"> | undefined,
  bandSummary = "",
): number {
  if (!tiles) return 1;
  const oneBand = /^1-band/.test(bandSummary);
  const size = tiles.tileSize === 512 ? 0.85 : 1;
  const png = (oneBand ? 4 : 11) * size;
  if (tiles.format === "png") return png;
  if (tiles.format === "webp" && tiles.lossless) return 0.75 * png;
  const format = tiles.format === "jpeg" ? 1.5 : 1;
  const quality = qualityFactor(tiles.quality ?? 75);
  return format * size * (oneBand ? quality ** 0.7 : quality);
}

/**
 * A tile package converted from its measured tiles: a PMTiles archive keeps
 * the levels of the range, an MBTiles file all of them.
 */
function measuredPackageBytes(job: EstimateInput, levels: TileLevel[]): number {
  if (job.outputFormat === "mbtiles") {
    return levels.reduce((sum, level) => sum + level.bytes + MBTILES_ROW_BYTES * level.tiles, MBTILES_WRITTEN_EMPTY_BYTES);
  }
  const from = job.zoom.min ?? -Infinity;
  const to = job.zoom.max ?? Infinity;
  const kept = levels.filter((level) => level.zoom >= from && level.zoom <= to);
  return kept.reduce((sum, level) => sum + level.bytes, PACKAGE_PMTILES_OVERHEAD);
}

function packageBytes(job: EstimateInput, size: number): number {
  if (job.tileLevels && job.tileLevels.length > 0) return measuredPackageBytes(job, job.tileLevels);
  const tiles =
    job.kind === "mbtiles" ? 0.85 * Math.max(0, size - MBTILES_EMPTY_BYTES) : (job.kind === "tpk" ? 0.2 : 0.7) * size;
  return PMTILES_OVERHEAD + tiles * keptTileShare(job);
}

/**
 * The levels of a raster's PMTiles from its sampled tiles: the tiles with
 * data at its own highest level times their mean size, in the card's tile
 * options (by their factor against those sampled); each level below at
 * least one tile.
 */
function sampledPmtilesBytes(job: EstimateInput, sample: TileSample): number {
  const options = tilesFactor(job.rasterTiles, job.bandSummary) / tilesFactor(sample.encoded, job.bandSummary);
  const tile = sample.meanTileBytes * options;
  const top = sample.tiles * (sample.filled / sample.sampled) * tile;
  const last = topZoom(job);
  const bottom = Math.min(job.zoom.min ?? job.minZoomFloor ?? 0, last);
  let bytes = 0;
  for (let z = bottom; z <= last; z++) {
    bytes += z <= sample.zoom ? Math.max(top * 4 ** (z - sample.zoom), tile) : top * ENLARGED_LEVEL_GROWTH ** (z - sample.zoom);
  }
  return PMTILES_OVERHEAD + bytes;
}

/**
 * A COG from its sampled windows: the full-resolution pixels at the bytes
 * per pixel of a window of them, the overviews at those of a window at half
 * the resolution, each further overview a quarter of the one above.
 */
function sampledCogBytes(sample: TileSample): number {
  const pixels = sample.width * sample.height;
  if (sample.windowPixels >= pixels) return sample.windowBytes;
  const full = (pixels * sample.windowBytes) / sample.windowPixels;
  const overviews = sample.overviewPixels > 0 ? ((pixels / 4) * sample.overviewBytes * 4) / (3 * sample.overviewPixels) : 0;
  return COG_OVERHEAD + full + overviews;
}

function usableSample(sample: TileSample | undefined): sample is TileSample {
  return sample !== undefined && sample.sampled > 0 && sample.filled > 0 && sample.windowPixels > 0;
}

function rasterPmtilesBytes(job: EstimateInput, size: number): number {
  if (usableSample(job.tileSample)) return sampledPmtilesBytes(job, job.tileSample);
  const top = size * rasterTileShare(job.bandSummary) * tilesFactor(job.rasterTiles, job.bandSummary);
  return PMTILES_OVERHEAD + top * rasterLevelWeight(job);
}

function archiveBytes(job: EstimateInput, size: number): number {
  if (job.kind === "las") return ARCHIVE_OVERHEAD + 0.65 * size;
  if (job.kind === "laz") return ARCHIVE_OVERHEAD + 2 * size;
  if (job.kind === "tileset") return 0.9 * size;
  return size;
}

/** Vector tiles: 1.4 times the input for one level, 0.12 more per level, at most 3.5. */
function vectorBytes(job: EstimateInput, size: number): number {
  const bottom = job.zoom.min ?? job.minZoomFloor ?? 0;
  const levels = Math.max(1, topZoom(job) - bottom + 1);
  return size * Math.min(1.4 + 0.12 * (levels - 1), 3.5);
}

function rawEstimate(job: EstimateInput, size: number): number | null {
  if (job.outputFormat === "3tz") return archiveBytes(job, size);
  if ((job.outputFormat === "pmtiles" || job.outputFormat === "mbtiles") && TILE_PACKAGE_KINDS.has(job.kind)) {
    return packageBytes(job, size);
  }
  const pixels = job.rasterBytes ?? size;
  if (job.outputFormat === "cog") {
    return usableSample(job.tileSample) ? sampledCogBytes(job.tileSample) : COG_OVERHEAD + 0.65 * pixels;
  }
  if (job.outputFormat === "pmtiles" && RASTER_KINDS.has(job.kind)) return rasterPmtilesBytes(job, pixels);
  if (job.outputFormat === "pmtiles") return vectorBytes(job, size);
  return null;
}

export function estimateOutputBytes(job: EstimateInput): number | null {
  const size = job.sizeBytes;
  if (!size || !Number.isFinite(size)) return null;
  const bytes = rawEstimate(job, size);
  return bytes === null ? null : Math.round(bytes);
}
