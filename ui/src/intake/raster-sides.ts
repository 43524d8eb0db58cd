// The files GIS programs keep beside a raster under its stem: its coordinate
// system (scan.prj) and its world file (scan.tfw, the pixel-to-ground
// transform GDAL reads from beside the image itself).
import { finalComponent, folderOf } from "../text/paths";
import type { RasterSide } from "../types";

export const RASTER_SIDE_EXTENSIONS: readonly RasterSide["kind"][] = ["prj", "tfw"];
const RASTER_EXTENSIONS = ["tif", "tiff"];

function splitName(path: string): { stem: string; extension: string } {
  const name = finalComponent(path);
  const dot = name.lastIndexOf(".");
  return dot <= 0 ? { stem: name, extension: "" } : { stem: name.slice(0, dot), extension: name.slice(dot + 1).toLowerCase() };
}

/**
 * The raster among `rasters` that `path` (a .prj or .tfw, the extension in
 * either case) belongs to by its stem, one in the same folder first; null
 * for any other path or when no raster has its stem.
 */
export function rasterSide(path: string, rasters: readonly string[]): RasterSide | null {
  const { stem, extension } = splitName(path);
  const kind = RASTER_SIDE_EXTENSIONS.find((side) => side === extension);
  if (!kind) return null;
  const matching = rasters.filter((raster) => {
    const named = splitName(raster);
    return RASTER_EXTENSIONS.includes(named.extension) && named.stem === stem;
  });
  const folder = folderOf(path);
  const raster = matching.find((candidate) => folderOf(candidate) === folder) ?? matching[0];
  if (raster === undefined) return null;
  return { path, name: finalComponent(path), kind, raster, beside: folderOf(raster) === folder };
}
