// Records shared by the store, the backends and the screens.

export type Kind =
  | "geotiff"
  | "cog"
  | "mbtiles"
  | "tpk"
  | "tpkx"
  | "tileset"
  | "tileset-zip"
  | "3tz"
  | "las"
  | "laz"
  | "vector"
  | "unknown";

export type ValidationCode = "ok" | "unsupported" | "no_crs" | "not_georeferenced";

export interface Validation {
  code: ValidationCode | string;
  message: string;
  /** The engine's own text behind the message, when the message was made from one. */
  detail?: string;
}

/** The answer of the inspect_path command. */
export interface InspectResult {
  kind: Kind | string;
  validation: Validation;
  nativeMaxZoom: number | null;
  minZoomFloor: number;
  epsg: number | null;
  crsName: string;
  outputs: string[];
  sizeBytes: number;
  dataRaster: boolean;
  bandSummary: string;
  detail: string;
  note: string;
  /** Vector data: its layers; absent or empty for anything else. */
  layers?: LayerSummary[];
  /** Rasters: the bytes of the full-resolution pixels as a lossless store holds them. */
  rasterBytes?: number | null;
  /** Tile packages and MBTiles: the tiles of each zoom, lowest first. */
  tileLevels?: TileLevel[];
  /** The coordinate system ("EPSG:n") the file is read in that is not its own: assigned, or from the .prj beside it. */
  assignedCrs?: string | null;
  /** Rasters, when asked for: a few of its tiles and a COG window measured (the sample_tiles answer). */
  tileSample?: TileSample | null;
}

/** The sample_tiles answer: a raster's tiles at its highest zoom and COG windows, measured. */
export interface TileSample {
  zoom: number;
  /** Tiles covering the raster at `zoom`. */
  tiles: number;
  sampled: number;
  /** Sampled tiles with data; the others are not written. */
  filled: number;
  meanTileBytes: number;
  /** How the sampled tiles were encoded. */
  encoded: Pick<RasterTiles, "format" | "quality" | "tileSize" | "lossless">;
  width: number;
  height: number;
  windowPixels: number;
  windowBytes: number;
  /** A window at half the resolution: 0 when the COG has no overviews. */
  overviewPixels: number;
  overviewBytes: number;
}

/** The tiles an input holds at one zoom and their bytes. */
export interface TileLevel {
  zoom: number;
  tiles: number;
  bytes: number;
}

/** One layer of vector data as inspection lists it. */
export interface LayerSummary {
  name: string;
  geometryType: string;
  /** null when only a full read would tell. */
  featureCount: number | null;
  /** Whether featureCount is an estimate from part of the file. */
  featureCountEstimated?: boolean;
}

export type JobStatus =
  | "validating"
  | "ready"
  | "queued"
  | "converting"
  | "done"
  | "cancelled"
  | "error"
  | "invalid";

export interface ZoomRange {
  min: number | null;
  max: number | null;
}

/** How a raster's PMTiles tiles are made. */
export interface RasterTiles {
  format: "webp" | "png" | "jpeg";
  /** 1 to 100 for WebP and JPEG; null: the engine's own (75). */
  quality: number | null;
  /** WebP tiles without loss (no quality then). */
  lossless?: boolean;
  tileSize: 256 | 512;
  resampling: "nearest" | "bilinear" | "cubic" | "lanczos" | "average";
}

export const DEFAULT_RASTER_TILES: RasterTiles = { format: "webp", quality: null, tileSize: 256, resampling: "bilinear" };

export interface Job {
  id: string;
  fileName: string;
  filePath: string;
  sizeBytes: number;
  kind: string;
  validation: Validation;
  epsg: number | null;
  crsName: string;
  dataRaster: boolean;
  bandSummary: string;
  detail: string;
  note: string;
  outputFormat: string;
  reproject: boolean;
  /** A reprojected COG on the web map's tile grid. */
  webAligned?: boolean;
  outputs: string[];
  zoom: ZoomRange;
  nativeMaxZoom: number | null;
  minZoomFloor: number;
  /** Raster to PMTiles: the tiles' encoding, size and resampling. */
  rasterTiles: RasterTiles;
  status: JobStatus;
  progress: number;
  estOutputBytes: number | null;
  message?: string;
  /** The engine's own text behind a failed conversion's message, when there is one. */
  failureDetail?: string;
  outputPath?: string;
  /** The finished conversion's note, or "". */
  resultNote?: string;
  /** "EPSG:n" the user gave a file without a coordinate system, or null. */
  assignedCrs: string | null;
  /** Why the last coordinate system typed could not be assigned, or "". */
  crsError: string;
  /** What a done job's output was made with. */
  made?: MadeWith;
  /** Vector data: its layers, and the names of those the user left out. */
  layers: LayerSummary[];
  leftOutLayers: string[];
  /** A merge: the queued rasters it is made of, in order (later ones over earlier ones). */
  members?: Job[];
  /** From inspection: see InspectResult. */
  rasterBytes: number | null;
  tileLevels: TileLevel[];
  /** Rasters: the sample_tiles answer, once it has come. */
  tileSample?: TileSample;
}

/** The options a finished conversion was made with, as its card shows them. */
export interface MadeWith {
  outputFormat: string;
  /** The zoom levels asked for; null ends where no level was chosen. */
  zoom: ZoomRange;
  crsText: string;
}

/** What the drop zone hands to the store for each accepted path. */
export interface IntakeRecord {
  name: string;
  path: string;
  sizeBytes: number;
}

export interface ConvertOptions {
  outputFormat: string;
  reproject: boolean;
  zoom: ZoomRange;
  outputDir: string;
  assignCrs: string | null;
  /** Vector data: the layers to write, or null for all of them. */
  layers?: string[] | null;
  /** Write beside an existing output (" (2)") instead of replacing it. */
  keepBoth?: boolean;
  /** Raster to PMTiles: how its tiles are made. */
  rasterTiles?: RasterTiles;
  /** A reprojected COG on the web map's tile grid. */
  webAligned?: boolean;
}

/** Where a conversion would write, and whether a file is there already. */
export interface OutputPlace {
  outputPath: string;
  exists: boolean;
}

export interface ConvertResult {
  outputPath: string;
  outputBytes: number;
  /** What the conversion had to leave out or mend ("3 damaged tiles were left out."), or "". */
  note: string;
}

export type ProgressCallback = (fraction: number, stage: string) => void;

/** A .prj or .tfw given with a raster of its stem, and that raster. */
export interface RasterSide {
  path: string;
  name: string;
  kind: "prj" | "tfw";
  /** The path of the raster it belongs to. */
  raster: string;
  /** Whether it lies in the raster's folder. */
  beside: boolean;
}
