// The notice that names the files an intake did not add.

/** Names listed before the rest are counted. */
const NAMES_SHOWN = 5;

function nameList(names: readonly string[]): string {
  if (names.length <= NAMES_SHOWN) return names.join(", ");
  return `${names.slice(0, NAMES_SHOWN).join(", ")} and ${names.length - NAMES_SHOWN} more`;
}

/** A file of a Shapefile given without its .shp, and that .shp's name. */
export interface LoneShapefilePart {
  name: string;
  shapefile: string;
}

/** "roads.dbf, roads.shx — part of a Shapefile: add roads.shp with them", one group per Shapefile. */
function partGroups(parts: readonly LoneShapefilePart[]): string[] {
  const byShapefile = new Map<string, string[]>();
  for (const { name, shapefile } of parts) byShapefile.set(shapefile, [...(byShapefile.get(shapefile) ?? []), name]);
  return Array.from(byShapefile, ([shapefile, names]) =>
    `${nameList(names)} — part of a Shapefile: add ${shapefile} with ${names.length === 1 ? "it" : "them"}`,
  );
}

/** A world file given from another folder than its image's, and that image's name. */
export interface ApartWorldFile {
  name: string;
  raster: string;
}

/** "scan.tfw — keep it beside scan.tif, with the same name", one group per image. */
function worldFileGroups(files: readonly ApartWorldFile[]): string[] {
  const byRaster = new Map<string, string[]>();
  for (const { name, raster } of files) byRaster.set(raster, [...(byRaster.get(raster) ?? []), name]);
  return Array.from(byRaster, ([raster, names]) =>
    `${nameList(names)} — keep ${names.length === 1 ? "it" : "them"} beside ${raster}, with the same name`,
  );
}

/**
 * "2 files were not added: notes.txt, Layers.tar — not a supported type",
 * with a Shapefile's files given without it, world files apart from their
 * image and duplicates named after the unsupported files; null when every
 * file was added.
 */
export function notAddedText(
  unsupported: readonly string[],
  duplicates: readonly string[],
  parts: readonly LoneShapefilePart[] = [],
  worldFiles: readonly ApartWorldFile[] = [],
): string | null {
  const total = unsupported.length + parts.length + worldFiles.length + duplicates.length;
  if (total === 0) return null;
  const groups: string[] = [];
  if (unsupported.length > 0) groups.push(`${nameList(unsupported)} — not a supported type`);
  groups.push(...partGroups(parts));
  groups.push(...worldFileGroups(worldFiles));
  if (duplicates.length > 0) groups.push(`${nameList(duplicates)} — already in the list`);
  return `${total} file${total === 1 ? " was" : "s were"} not added: ${groups.join("; ")}`;
}
