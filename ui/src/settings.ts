// Addresses fixed when the interface is built (override them with the
// VITE_MANIFEST_URL, VITE_TOOLS_URL and VITE_WEB_MAP_URL variables).

const env = import.meta.env;

/** JSON document describing the newest published version. */
export const MANIFEST_URL: string =
  env.VITE_MANIFEST_URL || "https://orvane.example/tile-converter/latest.json";

/** The maker's page where the desktop tools are downloaded. */
export const TOOLS_URL: string = env.VITE_TOOLS_URL || "https://orvane.example/tools";

/** The maker's web map application, where converted files are used. */
export const WEB_MAP_URL: string = env.VITE_WEB_MAP_URL || "https://app.orvane.example/";
