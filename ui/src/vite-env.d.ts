/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_MANIFEST_URL?: string;
  readonly VITE_TOOLS_URL?: string;
  readonly VITE_WEB_MAP_URL?: string;
}

declare module "virtual:world-outlines" {
  const outlines: { coastlines: GeoJSON.MultiLineString; borders: GeoJSON.MultiLineString };
  export default outlines;
}

declare module "virtual:sample-archive" {
  /** A small PMTiles archive of raster tiles, base64-encoded. */
  export const archiveBase64: string;
  export const bounds: { west: number; south: number; east: number; north: number };
}
