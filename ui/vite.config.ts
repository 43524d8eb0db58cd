/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import { appVersion } from "./scripts/app-version.mjs";

// Assets are addressed from the root ("/assets/..."): the window serves the
// built page from the root of its own URI scheme, and the browser preview
// serves it from the root of a local HTTP server.
export default defineConfig({
  base: "/",
  define: {
    __APP_VERSION__: JSON.stringify(appVersion()),
  },
  build: {
    outDir: "dist",
    assetsDir: "assets",
    target: "es2020",
    emptyOutDir: true,
  },
  test: {
    environment: "happy-dom",
    include: ["tests/unit/**/*.test.{ts,tsx}"],
  },
});
