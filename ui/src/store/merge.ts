// Queued rasters merged into one job: which jobs can join and the merged job
// made from them (the name it is offered is in merge-name.ts).
import { finalComponent } from "../text/paths";
import type { Job } from "../types";

const RASTER_KINDS = new Set(["geotiff", "cog"]);

/**
 * A queued raster card that can become a member of a merge: its file has a
 * coordinate system of its own (one given on the card is not in the file).
 */
export function isMergeable(job: Job): boolean {
  return (
    job.status === "queued" &&
    RASTER_KINDS.has(job.kind) &&
    !job.members &&
    job.validation.code === "ok" &&
    job.assignedCrs === null
  );
}

/** The merged output's file name, as the native side makes it. */
export function mergedOutputName(name: string, outputFormat: string): string {
  const lower = name.toLowerCase();
  if (outputFormat === "cog") return lower.endsWith(".tif") || lower.endsWith(".tiff") ? name : `${name}.tif`;
  return lower.endsWith(`.${outputFormat}`) ? name : `${name}.${outputFormat}`;
}

/** One job of the members, in order (later ones over earlier ones), taking the first one's options. */
export function mergedJob(id: string, name: string, members: readonly Job[]): Job {
  // The first member's sampled tiles do not speak for the mosaic.
  const { tileSample: _firstSample, ...first } = members[0]!;
  const outputs = first.outputs.filter((format) => members.every((m) => m.outputs.includes(format)));
  return {
    ...first,
    id,
    fileName: name,
    kind: "geotiff",
    sizeBytes: members.reduce((sum, m) => sum + m.sizeBytes, 0),
    rasterBytes: members.every((m) => m.rasterBytes !== null)
      ? members.reduce((sum, m) => sum + (m.rasterBytes ?? 0), 0)
      : null,
    detail: `Mosaic of ${members.length} rasters`,
    note: "",
    outputs,
    outputFormat: outputs.includes(first.outputFormat) ? first.outputFormat : (outputs[0] ?? "cog"),
    nativeMaxZoom: Math.max(...members.map((m) => m.nativeMaxZoom ?? -1)) >= 0
      ? Math.max(...members.map((m) => m.nativeMaxZoom ?? -1))
      : null,
    status: "queued",
    progress: 0,
    members: [...members],
  };
}

/** The members' file names, for the card. */
export function memberNames(job: Job): string[] {
  return (job.members ?? []).map((m) => m.fileName || finalComponent(m.filePath));
}
