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

/** A world file given from another folder than its image's, and that image's name. */
export interface ApartWorldFile {
  name: string;
  raster: string;
}

/** The names grouped by `key`, one "names — what(key, it or them)" each. */
function groups<T extends { name: string }>(items: readonly T[], key: (item: T) => string, what: (key: string, them: string) => string): string[] {
  const byKey = new Map<string, string[]>();
  for (const item of items) byKey.set(key(item), [...(byKey.get(key(item)) ?? []), item.name]);
  return Array.from(byKey, ([k, names]) => `${nameList(names)} — ${what(k, names.length === 1 ? "it" : "them")}`);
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
  const shown: string[] = [];
  if (unsupported.length > 0) shown.push(`${nameList(unsupported)} — not a supported type`);
  // "roads.dbf, roads.shx — part of a Shapefile: add roads.shp with them"
  shown.push(...groups(parts, (part) => part.shapefile, (shp, them) => `part of a Shapefile: add ${shp} with ${them}`));
  // "scan.tfw — keep it beside scan.tif, with the same name"
  shown.push(...groups(worldFiles, (file) => file.raster, (raster, them) => `keep ${them} beside ${raster}, with the same name`));
  if (duplicates.length > 0) shown.push(`${nameList(duplicates)} — already in the list`);
  return `${total} file${total === 1 ? " was" : "s were"} not added: ${shown.join("; ")}`;
}
