// The notice that names the files an intake did not add.

/** Names listed before the rest are counted. */
const NAMES_SHOWN = 5;

function nameList(names: readonly string[]): string {
  if (names.length <= NAMES_SHOWN) return names.join(", ");
  return `${names.slice(0, NAMES_SHOWN).join(", ")} and ${names.length - NAMES_SHOWN} more`;
}

/**
 * "2 files were not added: notes.txt, Layers.tar — not a supported type",
 * with duplicates named after the unsupported files; null when every file
 * was added.
 */
export function notAddedText(unsupported: readonly string[], duplicates: readonly string[]): string | null {
  const total = unsupported.length + duplicates.length;
  if (total === 0) return null;
  const groups: string[] = [];
  if (unsupported.length > 0) groups.push(`${nameList(unsupported)} — not a supported type`);
  if (duplicates.length > 0) groups.push(`${nameList(duplicates)} — already in the list`);
  return `${total} file${total === 1 ? " was" : "s were"} not added: ${groups.join("; ")}`;
}
