// The files a Shapefile keeps beside its .shp under the same stem (x.shx,
// x.dbf, x.prj, x.cpg, its spatial indexes, x.shp.xml), which GIS users
// select and drop together with it.
import { finalComponent } from "../text/paths";

/** Extensions only a Shapefile has beside it; longest first, so that "shp.xml" wins over a plain ".xml". */
const SHAPEFILE_ONLY = ["shp.xml", "shx", "dbf", "cpg", "qpj", "sbn", "sbx", "fbn", "fbx", "ain", "aih", "atx", "ixs", "mxs", "qix"];
/** A .prj also sits beside rasters: alone it says nothing of a Shapefile. */
const SHARED = ["prj"];

export interface ShapefilePart {
  /** The path (or name) without the companion's extension: the .shp's without ".shp". */
  stem: string;
  /** The name of the .shp the part belongs to, in the case of the part's extension. */
  shapefile: string;
  /** Whether the extension is one that only Shapefiles have. */
  onlyShapefile: boolean;
}

function extensionAfterDot(path: string, extension: string): boolean {
  const tail = path.slice(-(extension.length + 1)).toLowerCase();
  return tail === `.${extension}` && finalComponent(path).length > extension.length + 1;
}

/** The Shapefile `path` is a companion of, or null when it is none. */
export function shapefilePart(path: string): ShapefilePart | null {
  for (const extension of [...SHAPEFILE_ONLY, ...SHARED]) {
    if (!extensionAfterDot(path, extension)) continue;
    const stem = path.slice(0, -(extension.length + 1));
    const written = path.slice(-extension.length);
    const shp = written === written.toUpperCase() && written !== written.toLowerCase() ? "SHP" : "shp";
    return { stem, shapefile: `${finalComponent(stem)}.${shp}`, onlyShapefile: !SHARED.includes(extension) };
  }
  return null;
}

/** The stems of the .shp files among `paths` ("/d/roads" for "/d/roads.SHP"). */
export function shapefileStems(paths: readonly string[]): Set<string> {
  const stems = new Set<string>();
  for (const path of paths) {
    if (extensionAfterDot(path, "shp")) stems.add(path.slice(0, -4));
  }
  return stems;
}
