// Turning dropped or chosen paths into intake records for the store.
import { finalComponent } from "../text/paths";
import type { IntakeRecord } from "../types";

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
}

/** The intake records of `normalizePaths`, and the names of the paths it leaves out. */
export function sortPaths(paths: readonly string[], folderMode: boolean): SortedPaths {
  const sorted: SortedPaths = { records: [], unsupported: [] };
  for (const original of paths) {
    const path = tilesetFolder(original);
    const name = finalComponent(path);
    if (!folderMode && !hasAcceptedExtension(name)) sorted.unsupported.push(name);
    else sorted.records.push({ name, path, sizeBytes: 0 });
  }
  return sorted;
}

/** Intake records for files the browser handed over (drop or file picker). */
export function browserFileRecords(files: Iterable<File>): IntakeRecord[] {
  return Array.from(files, (file) => {
    const path = (file as File & { path?: unknown }).path;
    return { name: file.name, path: typeof path === "string" ? path : "", sizeBytes: file.size };
  });
}
