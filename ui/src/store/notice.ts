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

/**
 * "2 files were not added: notes.txt, Layers.tar — not a supported type",
 * with a Shapefile's files given without it and duplicates named after the
 * unsupported files; null when every file was added.
 */
export function notAddedText(
  unsupported: readonly string[],
  duplicates: readonly string[],
  parts: readonly LoneShapefilePart[] = [],
): string | null {
  const total = unsupported.length + parts.length + duplicates.length;
  if (total === 0) return null;
  const groups: string[] = [];
  if (unsupported.length > 0) groups.push(`${nameList(unsupported)} — not a supported type`);
  groups.push(...partGroups(parts));
  if (duplicates.length > 0) groups.push(`${nameList(duplicates)} — already in the list`);
  return `${total} file${total === 1 ? " was" : "s were"} not added: ${groups.join("; ")}`;
}
