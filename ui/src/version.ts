/** The application's version, shown everywhere with a leading "v". */
export const APP_VERSION = "0.3.4";
