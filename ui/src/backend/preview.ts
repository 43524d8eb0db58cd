// The backend of the browser preview: canned inspections and simulated
// conversions. It reads and writes no files.
import { estimateOutputBytes } from "../store/estimate";
import { mergedOutputName } from "../store/merge";
import { isPointCloudKind } from "../text/labels";
import type { ConvertOptions, ConvertResult, IntakeRecord, Job, ProgressCallback } from "../types";
import { type Backend, ConversionCancelled } from "./backend";
import { joinPath, outputName } from "./output-name";
import { previewInspection } from "./preview-inspections";

const PREVIEW_LABEL = "Mock backend (browser preview)";

const RASTER_TO_PMTILES = ["Reprojecting to Web Mercator", "Rendering tile pyramid", "Building overviews", "Packing PMTiles"];

/** The stage texts a real conversion of this kind and format would report. */
function previewStages(kind: string, outputFormat: string, reproject: boolean): string[] {
  if (outputFormat === "3tz") {
    if (isPointCloudKind(kind)) {
      return ["Reading points", "Tiling points", "Writing 3D Tiles", "Packing tiles", "Writing index"];
    }
    return ["Packing tiles", "Writing index"];
  }
  if (outputFormat === "cog") {
    return [reproject ? "Reprojecting to Web Mercator + writing COG" : "Writing Cloud-Optimized GeoTIFF"];
  }
  if (kind === "mbtiles") return ["Repacking to PMTiles"];
  if (kind === "tpkx") return ["Reading Esri tiles (.tpkx)", "Packing PMTiles"];
  if (kind === "tpk") return ["Reading Esri tiles (.tpk)", "Packing PMTiles"];
  return RASTER_TO_PMTILES;
}

// Pauses of the simulation: before an inspection answers, and before each
// progress report.
const INSPECT_MS = 120;
const STEP_MS = 60;
const REPORTS_PER_STAGE = 10;

/** Waits `ms`, or less when the signal fires first. */
function pause(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal.aborted) return resolve();
    const done = () => {
      clearTimeout(timer);
      signal.removeEventListener("abort", done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    signal.addEventListener("abort", done);
  });
}

export function createPreviewBackend(): Backend {
  async function inspect(record: IntakeRecord) {
    await new Promise((resolve) => setTimeout(resolve, INSPECT_MS));
    return previewInspection(record);
  }

  async function convert(
    job: Job,
    options: ConvertOptions,
    onProgress: ProgressCallback,
    signal: AbortSignal,
  ): Promise<ConvertResult> {
    const stages = [...(job.members ? ["Building mosaic"] : []), ...previewStages(job.kind, options.outputFormat, options.reproject)];
    for (const [index, stage] of stages.entries()) {
      for (let step = 1; step <= REPORTS_PER_STAGE; step++) {
        if (signal.aborted) throw new ConversionCancelled();
        await pause(STEP_MS, signal);
        if (signal.aborted) throw new ConversionCancelled();
        onProgress((index + step / REPORTS_PER_STAGE) / stages.length, stage);
      }
    }
    onProgress(1, "Done");
    const estimate = estimateOutputBytes({ ...job, outputFormat: options.outputFormat, zoom: options.zoom });
    return {
      outputPath: joinPath(
        options.outputDir || ".",
        job.members
          ? mergedOutputName(job.fileName, options.outputFormat)
          : outputName(job.filePath || job.fileName, job.kind, options.outputFormat),
      ),
      outputBytes: estimate ?? job.sizeBytes,
      note: "",
    };
  }

  return { isNative: false, label: PREVIEW_LABEL, inspect, estimate: estimateOutputBytes, convert };
}
