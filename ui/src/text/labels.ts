// Names of input kinds and output formats as the cards show them.

const KIND_LABELS: Record<string, string> = {
  mbtiles: "MBTiles",
  cog: "COG",
  geotiff: "GeoTIFF",
  tpk: "TPK (Esri)",
  tpkx: "TPKX (Esri)",
  tileset: "3D Tiles folder",
  "tileset-zip": "3D Tiles (zipped)",
  "3tz": "3D Tiles archive (.3tz)",
  las: "LAS point cloud",
  laz: "LAZ point cloud",
  vector: "Vector data",
};

export function kindLabel(kind: string): string {
  return Object.hasOwn(KIND_LABELS, kind) ? KIND_LABELS[kind]! : "Unknown";
}

export function outputLabel(format: string): string {
  if (format === "pmtiles") return "PMTiles";
  if (format === "3tz") return ".3tz (3D Tiles archive)";
  if (format === "mbtiles") return "MBTiles";
  return "COG";
}

const KINDS_3D = new Set(["tileset", "tileset-zip", "3tz", "las", "laz"]);
const POINT_CLOUD_KINDS = new Set(["las", "laz"]);

export function is3dKind(kind: string): boolean {
  return KINDS_3D.has(kind);
}

/** Outputs made of map tiles, which a zoom range shapes. */
export function isTiledOutput(format: string): boolean {
  return format === "pmtiles" || format === "mbtiles";
}

export function isPointCloudKind(kind: string): boolean {
  return POINT_CLOUD_KINDS.has(kind);
}
