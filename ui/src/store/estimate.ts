// Expected output size of a job, from its input size, kind, output format
// and zoom range. Factors are kept in hundredths so that the rounding of
// halves up is exact.
import type { Job, RasterTiles } from "../types";

export type EstimateInput = Pick<
  Job,
  "sizeBytes" | "kind" | "outputFormat" | "zoom" | "nativeMaxZoom" | "minZoomFloor"
> & { rasterTiles?: RasterTiles };

const TILE_PACKAGE_KINDS = new Set(["mbtiles", "tpk", "tpkx"]);
const RASTER_KINDS = new Set(["geotiff", "cog"]);

/** The highest zoom level of the job's range: its own, the input's, else 16. */
export function topZoom(job: Pick<EstimateInput, "zoom" | "nativeMaxZoom">): number {
  return job.zoom.max ?? job.nativeMaxZoom ?? 16;
}

function zoomLevels(job: EstimateInput): number {
  const top = topZoom(job);
  const bottom = job.zoom.min ?? job.minZoomFloor ?? 0;
  return Math.max(1, top - bottom + 1);
}

/** The factor in hundredths, or null when the combination has no estimate. */
function factorPercent(job: EstimateInput): number | null {
  const { kind, outputFormat } = job;
  if (outputFormat === "3tz") {
    if (kind === "las") return 50;
    if (kind === "laz") return 250;
    if (kind === "tileset") return 90;
    return 100;
  }
  if ((outputFormat === "pmtiles" || outputFormat === "mbtiles") && TILE_PACKAGE_KINDS.has(kind)) return 102;
  if (outputFormat === "cog") return 133;
  if (outputFormat === "pmtiles") {
    return Math.min(140 + 12 * Math.max(0, zoomLevels(job) - 1), 350);
  }
  return null;
}

/**
 * The share of a tile package's tiles that a zoom range keeps, each level
 * holding four times the tiles of the one above it; 1 without a range or
 * without the package's own levels.
 */
export function keptTileShare(job: EstimateInput): number {
  const top = job.nativeMaxZoom;
  if (top === null || (job.zoom.min === null && job.zoom.max === null)) return 1;
  const bottom = Math.min(job.minZoomFloor ?? 0, top);
  const from = Math.max(job.zoom.min ?? bottom, bottom);
  const to = Math.min(job.zoom.max ?? top, top);
  if (from > to) return 0;
  const tiles = (a: number, b: number) => (4 ** (b + 1) - 4 ** a) / 3;
  return tiles(from, to) / tiles(bottom, top);
}

/**
 * A raster's PMTiles against lossy WebP at the default quality: PNG tiles
 * are about three times larger, JPEG a third larger; quality 1 to 100 scales
 * WebP and JPEG from about half to a sixth more.
 */
export function tilesFactor(tiles: RasterTiles | undefined): number {
  if (!tiles) return 1;
  if (tiles.format === "png") return 3;
  const format = tiles.format === "jpeg" ? 1.3 : 1;
  const quality = tiles.quality ?? 75;
  return format * (0.5 + quality / 150);
}

export function estimateOutputBytes(job: EstimateInput): number | null {
  const size = job.sizeBytes;
  if (!size || !Number.isFinite(size)) return null;
  const percent = factorPercent(job);
  if (percent === null) return null;
  const packed = job.outputFormat === "pmtiles" && TILE_PACKAGE_KINDS.has(job.kind);
  const share = packed ? keptTileShare(job) : 1;
  const tiles = job.outputFormat === "pmtiles" && RASTER_KINDS.has(job.kind) ? tilesFactor(job.rasterTiles) : 1;
  return Math.floor((size * share * percent * tiles + 50) / 100);
}
