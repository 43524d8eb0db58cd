/// <reference types="vitest/config" />
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import { appVersion } from "./scripts/app-version.mjs";
import { sampleArchive } from "./scripts/sample-archive.mjs";
import { worldOutlines } from "./scripts/world-outlines.mjs";

// Assets are addressed from the root ("/assets/..."): the window serves the
// built page from the root of its own URI scheme, and the browser preview
// serves it from the root of a local HTTP server.
export default defineConfig({
  base: "/",
  define: {
    __APP_VERSION__: JSON.stringify(appVersion()),
  },
  plugins: [worldOutlines(), sampleArchive()],
  resolve: {
    alias: { "@protomaps/basemaps": fileURLToPath(new URL("./src/map/no-basemaps.ts", import.meta.url)) },
  },
  build: {
    outDir: "dist",
    assetsDir: "assets",
    target: "es2020",
    emptyOutDir: true,
    // The one chunk loaded on demand needs no preload helper in the entry.
    modulePreload: false,
  },
  test: {
    environment: "happy-dom",
    include: ["tests/unit/**/*.test.{ts,tsx}"],
  },
});
