// The update check: its states and the one function that runs it.
import { errorText } from "../platform/bridge";
import { compareVersions } from "./version-compare";
import { type FetchManifestOptions, type Manifest, fetchManifest } from "./manifest";

export type UpdateState =
  | { state: "idle" }
  | { state: "checking" }
  | { state: "current" }
  | { state: "available"; manifest: Manifest }
  | { state: "error"; message: string };

export interface UpdateCheckSettings extends FetchManifestOptions {
  manifestUrl: string;
  appVersion: string;
}

/** Runs one check, reporting "checking" and then its outcome through `report`. */
export async function runUpdateCheck(settings: UpdateCheckSettings, report: (state: UpdateState) => void): Promise<void> {
  report({ state: "checking" });
  try {
    const manifest = await fetchManifest(settings.manifestUrl, settings);
    report(compareVersions(manifest.version, settings.appVersion) > 0 ? { state: "available", manifest } : { state: "current" });
  } catch (err) {
    report({ state: "error", message: errorText(err) });
  }
}
