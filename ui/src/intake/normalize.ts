// Turning dropped or chosen paths into intake records for the store.
import { finalComponent } from "../text/paths";
import type { LoneShapefilePart } from "../store/notice";
import type { IntakeRecord, RasterSide } from "../types";
import { rasterSide } from "./raster-sides";
import { shapefilePart, shapefileStems } from "./shapefile-parts";

export const ACCEPTED_EXTENSIONS = [
  "tif", "tiff", "mbtiles", "tpk", "tpkx", "zip", "3tz", "las", "laz",
  // Vector data ("pbf" for .osm.pbf extracts; a .json is GeoJSON or a tileset by its content).
  "gpkg", "shp", "geojson", "json", "geojsonl", "geojsons", "ndjson", "fgb", "kml", "kmz", "gpx", "csv", "pbf",
];

/** The accept list of the browser's file picker. */
export const ACCEPT_LIST = ACCEPTED_EXTENSIONS.map((ext) => `.${ext}`).join(",");

const TILESET_FILE = "tileset.json";

/** A dropped tileset.json stands for the folder that holds it. */
function tilesetFolder(path: string): string {
  return finalComponent(path).toLowerCase() === TILESET_FILE ? path.slice(0, -(TILESET_FILE.length + 1)) : path;
}

function hasAcceptedExtension(name: string): boolean {
  const dot = name.lastIndexOf(".");
  if (dot < 0) return true;
  return ACCEPTED_EXTENSIONS.includes(name.slice(dot + 1).toLowerCase());
}

/**
 * Intake records for the paths that can be handled. In folder mode every
 * path passes (the user chose it as a tileset folder); otherwise a path
 * passes when its name has no dot or ends in an accepted extension.
 */
export function normalizePaths(paths: readonly string[], folderMode: boolean): IntakeRecord[] {
  return sortPaths(paths, folderMode).records;
}

export interface SortedPaths {
  records: IntakeRecord[];
  /** Names of the paths left out for their type. */
  unsupported: string[];
  /** Files that only a Shapefile has beside it, given without that Shapefile. */
  loneParts: LoneShapefilePart[];
  /** A raster's .prj and .tfw given with it or after it. */
  rasterSides: RasterSide[];
}

/**
 * The intake records of `normalizePaths`, and the paths it leaves out. The
 * companions of a .shp given with it or `listed` already (same folder and
 * stem, the extension in either case) are read with it and left out quietly;
 * a .prj or .tfw with a raster of its stem (in any folder) is set apart for it.
 */
export function sortPaths(paths: readonly string[], folderMode: boolean, listed: readonly string[] = []): SortedPaths {
  const sorted: SortedPaths = { records: [], unsupported: [], loneParts: [], rasterSides: [] };
  const shapefiles = folderMode ? new Set<string>() : shapefileStems([...listed, ...paths]);
  const candidates = [...listed, ...paths];
  for (const original of paths) {
    const path = tilesetFolder(original);
    const name = finalComponent(path);
    const part = folderMode ? null : shapefilePart(path);
    if (part && shapefiles.has(part.stem)) continue;
    const side = folderMode ? null : rasterSide(path, candidates);
    if (side) {
      sorted.rasterSides.push(side);
      continue;
    }
    if (part?.onlyShapefile) sorted.loneParts.push({ name, shapefile: part.shapefile });
    else if (!folderMode && !hasAcceptedExtension(name)) sorted.unsupported.push(name);
    else sorted.records.push({ name, path, sizeBytes: 0 });
  }
  return sorted;
}

/**
 * Intake records for files the browser handed over (drop or file picker);
 * without paths, a Shapefile's companions are known by their names.
 */
export function browserFileRecords(files: Iterable<File>): IntakeRecord[] {
  const list = Array.from(files);
  const shapefiles = shapefileStems(list.map((file) => file.name));
  return list
    .filter((file) => {
      const part = shapefilePart(file.name);
      return part === null || !shapefiles.has(part.stem);
    })
    .map((file) => {
      const path = (file as File & { path?: unknown }).path;
      return { name: file.name, path: typeof path === "string" ? path : "", sizeBytes: file.size };
    });
}
