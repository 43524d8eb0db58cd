/** The application's version, shown everywhere with a leading "v". The
 * build writes it in from the project's CMakeLists.txt (vite.config.ts). */
declare const __APP_VERSION__: string;
export const APP_VERSION: string = __APP_VERSION__;
