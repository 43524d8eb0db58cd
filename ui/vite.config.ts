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
    // No modulepreload polyfill or links: a chunk loaded on demand is fetched
    // when the page asks for it (src/ui/lazy-part.tsx), its styles with it.
    modulePreload: false,
  },
  test: {
    environment: "happy-dom",
    include: ["tests/unit/**/*.test.{ts,tsx}"],
  },
});
