// A new job and the copy of an inspection result into it.
import { DEFAULT_RASTER_TILES, type InspectResult, type IntakeRecord, type Job, type TileSample } from "../types";

export function newJob(id: string, record: IntakeRecord): Job {
  return {
    id,
    fileName: record.name,
    filePath: record.path,
    sizeBytes: record.sizeBytes,
    kind: "unknown",
    validation: { code: "ok", message: "" },
    epsg: null,
    crsName: "",
    dataRaster: false,
    bandSummary: "",
    detail: "",
    note: "",
    outputFormat: "cog",
    reproject: false,
    outputs: [],
    zoom: { min: null, max: null },
    nativeMaxZoom: null,
    minZoomFloor: 0,
    rasterTiles: DEFAULT_RASTER_TILES,
    status: "validating",
    progress: 0,
    estOutputBytes: null,
    assignedCrs: null,
    crsError: "",
    layers: [],
    leftOutLayers: [],
    rasterBytes: null,
    tileLevels: [],
  };
}

/** A sample_tiles answer with every figure the estimate reads. */
export function isTileSample(value: unknown): value is TileSample {
  if (typeof value !== "object" || value === null) return false;
  const s = value as Record<string, unknown>;
  const numbers = ["zoom", "tiles", "sampled", "filled", "meanTileBytes", "width", "height", "windowPixels", "windowBytes", "overviewPixels", "overviewBytes"];
  return numbers.every((key) => typeof s[key] === "number" && Number.isFinite(s[key])) && typeof s.encoded === "object" && s.encoded !== null;
}

const USABLE_AS_IS = new Set(["cog", "3tz"]);

/** The job after inspection; the estimate is left to the caller. */
export function applyInspection(job: Job, result: InspectResult): Job {
  const validation = {
    code: result.validation?.code ?? "unsupported",
    message: result.validation?.message ?? "",
    ...(result.validation?.detail ? { detail: result.validation.detail } : {}),
  };
  const outputs = Array.isArray(result.outputs) ? [...result.outputs] : [];
  const accepted = validation.code === "ok";
  const kind = result.kind ?? "unknown";
  return {
    ...job,
    kind,
    validation,
    epsg: result.epsg ?? null,
    crsName: result.crsName ?? "",
    dataRaster: result.dataRaster === true,
    bandSummary: result.bandSummary ?? "",
    detail: result.detail ?? "",
    note: result.note ?? "",
    outputs,
    nativeMaxZoom: result.nativeMaxZoom ?? null,
    minZoomFloor: result.minZoomFloor ?? 0,
    outputFormat: outputs[0] ?? "cog",
    layers: Array.isArray(result.layers) ? result.layers.map((layer) => ({ ...layer })) : [],
    leftOutLayers: [],
    rasterBytes: typeof result.rasterBytes === "number" ? result.rasterBytes : null,
    tileLevels: Array.isArray(result.tileLevels) ? result.tileLevels.map((level) => ({ ...level })) : [],
    ...(isTileSample(result.tileSample) ? { tileSample: result.tileSample } : {}),
    sizeBytes: result.sizeBytes ? result.sizeBytes : job.sizeBytes,
    // A system taken from the .prj beside the file is used as if the user had assigned it.
    assignedCrs: typeof result.assignedCrs === "string" ? result.assignedCrs : job.assignedCrs,
    status: !accepted ? "invalid" : USABLE_AS_IS.has(kind) ? "ready" : "queued",
  };
}

/** The layers a conversion writes: null for all of them. */
export function chosenLayers(job: Job): string[] | null {
  if (job.leftOutLayers.length === 0) return null;
  return job.layers.map((layer) => layer.name).filter((name) => !job.leftOutLayers.includes(name));
}

export function inspectionFailed(job: Job, message: string, detail?: string): Job {
  const validation = detail ? { code: "unsupported", message, detail } : { code: "unsupported", message };
  return { ...job, status: "invalid", validation };
}
