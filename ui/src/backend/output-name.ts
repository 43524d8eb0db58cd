// Output file names, as the native side derives them from a request.
import { finalComponent, folderOf } from "../text/paths";

function splitName(name: string): { stem: string; extension: string | null } {
  const dot = name.lastIndexOf(".");
  if (dot <= 0) return { stem: name, extension: null };
  return { stem: name.slice(0, dot), extension: name.slice(dot + 1) };
}

function trimSeparators(path: string): string {
  return path.replace(/[\\/]+$/, "");
}

export function outputName(inputPath: string, kind: string, outputFormat: string): string {
  const name = finalComponent(trimSeparators(inputPath));
  const { stem, extension } = splitName(name);
  if (outputFormat === "3tz") {
    if (kind === "tileset") {
      const base = name.toLowerCase() === "tileset.json" ? finalComponent(folderOf(trimSeparators(inputPath))) : name;
      return `${base || "tileset"}.3tz`;
    }
    if (kind === "3tz") return `${stem || "tileset"}_repack.3tz`;
    return `${stem || "tileset"}.3tz`;
  }
  const safeStem = stem || "output";
  if (outputFormat === "cog") {
    const ext = extension?.toLowerCase() === "tiff" ? "tiff" : "tif";
    return `${safeStem}_cog.${ext}`;
  }
  return `${safeStem}.${outputFormat}`;
}

export function joinPath(folder: string, name: string): string {
  if (folder === "") return name;
  return /[\\/]$/.test(folder) ? folder + name : `${folder}/${name}`;
}
