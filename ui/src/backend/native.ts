// The backend inside the application window: the inspect_path,
// sample_tiles, convert_file and cancel_file commands and the
// convert:progress event.
import type { OrvaneBridge } from "../platform/bridge";
import { errorText, listenTo } from "../platform/bridge";
import { estimateOutputBytes } from "../store/estimate";
import { isTileSample } from "../store/job";
import type { ConvertOptions, ConvertResult, InspectResult, IntakeRecord, Job, OutputPlace, ProgressCallback, TileSample } from "../types";
import { type Backend, ConversionCancelled, commandFailure } from "./backend";

interface ProgressPayload {
  id: string;
  fraction: number;
  stage: string;
}

function isProgressPayload(value: unknown): value is ProgressPayload {
  if (typeof value !== "object" || value === null) return false;
  const p = value as Record<string, unknown>;
  return typeof p.id === "string" && typeof p.fraction === "number" && typeof p.stage === "string";
}

function toConvertResult(answer: unknown): ConvertResult {
  const r = (answer ?? {}) as Record<string, unknown>;
  return {
    outputPath: typeof r.outputPath === "string" ? r.outputPath : "",
    outputBytes: typeof r.outputBytes === "number" ? r.outputBytes : 0,
    note: typeof r.note === "string" ? r.note : "",
  };
}

function isCancellationText(text: string): boolean {
  return text.toLowerCase().includes("cancelled");
}

function requestFor(job: Job, options: ConvertOptions) {
  return {
    id: job.id,
    inputPath: job.filePath,
    kind: job.kind,
    outputFormat: options.outputFormat,
    outputDir: options.outputDir,
    reproject: options.reproject,
    minZoom: options.zoom.min,
    maxZoom: options.zoom.max,
    assignCrs: options.assignCrs,
    ...(options.layers ? { layers: options.layers } : {}),
    ...(options.keepBoth ? { keepBoth: true } : {}),
    ...(options.rasterTiles && options.outputFormat === "pmtiles" ? { rasterTiles: options.rasterTiles } : {}),
    ...(options.webAligned ? { webAligned: true } : {}),
    ...(job.members ? { merge: { name: job.fileName, members: job.members.map((m) => m.filePath) } } : {}),
  };
}

export function createNativeBackend(bridge: OrvaneBridge): Backend {
  async function outputFor(job: Job, options: ConvertOptions): Promise<OutputPlace> {
    const answer = (await bridge.invoke("output_path", { req: requestFor(job, options) })) as Partial<OutputPlace> | null;
    return { outputPath: typeof answer?.outputPath === "string" ? answer.outputPath : "", exists: answer?.exists === true };
  }

  async function inspect(record: IntakeRecord, assignCrs?: string | null): Promise<InspectResult> {
    try {
      const args = assignCrs ? { path: record.path, assignCrs } : { path: record.path };
      return (await bridge.invoke("inspect_path", args)) as InspectResult;
    } catch (err) {
      throw commandFailure(errorText(err));
    }
  }

  async function sampleTiles(job: Job, options: ConvertOptions): Promise<TileSample> {
    const answer = await bridge.invoke("sample_tiles", { req: { ...requestFor(job, options), rasterTiles: job.rasterTiles } });
    if (!isTileSample(answer)) throw new Error("sample_tiles answered no sample");
    return answer;
  }

  async function prjCrs(path: string): Promise<string> {
    try {
      const answer = (await bridge.invoke("prj_crs", { path })) as { crs?: unknown } | null;
      if (typeof answer?.crs !== "string") throw new Error("prj_crs answered no coordinate system");
      return answer.crs;
    } catch (err) {
      throw commandFailure(errorText(err));
    }
  }

  async function convert(
    job: Job,
    options: ConvertOptions,
    onProgress: ProgressCallback,
    signal: AbortSignal,
  ): Promise<ConvertResult> {
    const unlisten = listenTo(bridge, "convert:progress", (payload) => {
      if (isProgressPayload(payload) && payload.id === job.id) onProgress(payload.fraction, payload.stage);
    });
    const cancelNative = () => {
      bridge.invoke("cancel_file", { id: job.id }).catch(() => {
        // The conversion's own ending decides the job's status.
      });
    };
    try {
      if (signal.aborted) throw new ConversionCancelled();
      signal.addEventListener("abort", cancelNative);
      const req = requestFor(job, options);
      try {
        return toConvertResult(await bridge.invoke("convert_file", { req }));
      } catch (err) {
        const failure = commandFailure(errorText(err));
        if (signal.aborted || isCancellationText(failure.message)) throw new ConversionCancelled();
        throw failure;
      }
    } finally {
      signal.removeEventListener("abort", cancelNative);
      unlisten();
    }
  }

  return { isNative: true, label: "Native backend", inspect, estimate: estimateOutputBytes, convert, outputFor, prjCrs, sampleTiles };
}
