// Expected output size of a job, from what inspection tells at once: the
// input's size, kind and bands, its own zoom levels, and the card's output
// format, zoom range and tile options. The factors were measured on real
// conversions of the sample files (see tests/unit/estimate.test.ts).
import type { Job, RasterTiles } from "../types";

export type EstimateInput = Pick<
  Job,
  "sizeBytes" | "kind" | "outputFormat" | "zoom" | "nativeMaxZoom" | "minZoomFloor"
> & { rasterTiles?: RasterTiles; bandSummary?: string };

const TILE_PACKAGE_KINDS = new Set(["mbtiles", "tpk", "tpkx"]);
const RASTER_KINDS = new Set(["geotiff", "cog"]);

/** A PMTiles archive's header, root directory and metadata. */
const PMTILES_OVERHEAD = 850;
/** A COG's header and tile index. */
const COG_OVERHEAD = 1000;
/** A .3tz's tileset, index and central directory. */
const ARCHIVE_OVERHEAD = 800;
/** The pages of an MBTiles file that hold no tiles (schema, metadata, index roots). */
const MBTILES_EMPTY_BYTES = 3 * 4096;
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

/**
 * A raster's PMTiles against lossy WebP at the default quality: PNG tiles
 * are about three times larger, lossless WebP about four fifths of PNG, JPEG
 * a third larger; quality 1 to 100 scales WebP and JPEG from about half to a
 * sixth more.
 */
export function tilesFactor(tiles: RasterTiles | undefined): number {
  if (!tiles) return 1;
  if (tiles.format === "png") return 3;
  if (tiles.format === "webp" && tiles.lossless) return 2.4;
  const format = tiles.format === "jpeg" ? 1.3 : 1;
  const quality = tiles.quality ?? 75;
  return format * (0.5 + quality / 150);
}

function packageBytes(job: EstimateInput, size: number): number {
  const tiles =
    job.kind === "mbtiles" ? 0.85 * Math.max(0, size - MBTILES_EMPTY_BYTES) : (job.kind === "tpk" ? 0.2 : 0.7) * size;
  return PMTILES_OVERHEAD + tiles * keptTileShare(job);
}

function rasterPmtilesBytes(job: EstimateInput, size: number): number {
  const top = size * rasterTileShare(job.bandSummary) * tilesFactor(job.rasterTiles);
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
  if (job.outputFormat === "cog") return COG_OVERHEAD + 0.65 * size;
  if (job.outputFormat === "pmtiles" && RASTER_KINDS.has(job.kind)) return rasterPmtilesBytes(job, size);
  if (job.outputFormat === "pmtiles") return vectorBytes(job, size);
  return null;
}

export function estimateOutputBytes(job: EstimateInput): number | null {
  const size = job.sizeBytes;
  if (!size || !Number.isFinite(size)) return null;
  const bytes = rawEstimate(job, size);
  return bytes === null ? null : Math.round(bytes);
}
