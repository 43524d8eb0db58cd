/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_MANIFEST_URL?: string;
  readonly VITE_TOOLS_URL?: string;
  readonly VITE_WEB_MAP_URL?: string;
}
