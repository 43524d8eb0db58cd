// The job list, the global settings and every operation on them. Views
// subscribe to the store and call its operations; the store drives the
// backend. Every update replaces the job list as a whole and looks the job
// up by id when it is applied, so late results for removed jobs are dropped.
import { type Backend, CommandFailed, ConversionCancelled } from "../backend/backend";
import { errorText } from "../platform/bridge";
import type { IntakeRecord, Job, RasterSide, RasterTiles, ZoomRange } from "../types";
import { finalComponent, folderOf } from "../text/paths";
import { epsgText, outputCrsText } from "../text/crs";
import { applyInspection, chosenLayers, inspectionFailed, newJob } from "./job";
import { isMergeable, mergedJob } from "./merge";
import { type LoneShapefilePart, notAddedText } from "./notice";

/** The range with `change` applied; an end moved past the other takes it along. */
function orderedZoom(zoom: ZoomRange, change: Partial<ZoomRange>): ZoomRange {
  const next = { ...zoom, ...change };
  if (next.min !== null && next.max !== null && next.min > next.max) {
    if ("min" in change) next.max = next.min;
    else next.min = next.max;
  }
  return next;
}

export interface StoreState {
  jobs: Job[];
  running: boolean;
  outputDir: string | null;
  /** Names the files the last intake did not add, until dismissed. */
  notice: string | null;
  /** The run of the conversion loop under way, or null. */
  batch: Batch | null;
  /** The files of this run that would replace files not made here, while the user is asked. */
  question: ReplaceQuestion | null;
}

export interface ReplaceQuestion {
  /** The names of the files that are there already. */
  files: string[];
}

/** What to do with outputs that would replace files not made in this session. */
export type ReplaceAnswer = "replace" | "keep-both" | "skip";

/** The jobs one run of "Convert all" took, and when it started (ms since the epoch). */
export interface Batch {
  ids: readonly string[];
  startedAt: number;
}

export type Listener = (state: StoreState) => void;

export interface JobStore {
  readonly backend: Backend;
  getState(): StoreState;
  /** The job with this id in the current state, if it is still listed. */
  getJob(id: string): Job | undefined;
  subscribe(listener: Listener): () => void;
  /**
   * Adds a job per record that is not already in the list; the notice names
   * the duplicates, the `unsupported` names the intake left out and the
   * files of a Shapefile given without it. A raster's .prj among `sides`
   * gives a listed raster without a coordinate system its own, as if typed
   * on the card; a .tfw away from its image is named with it.
   */
  addFiles(
    records: IntakeRecord[],
    unsupported?: readonly string[],
    loneParts?: readonly LoneShapefilePart[],
    sides?: readonly RasterSide[],
  ): Promise<void>;
  dismissNotice(): void;
  /** The user's answer to the replace question of the run under way. */
  answer(answer: ReplaceAnswer): void;
  /** Inspects a cancelled or failed job again, keeping its options, so that it can be converted again. */
  retry(id: string): Promise<void>;
  remove(id: string): void;
  clearFinished(): void;
  setOutputFormat(id: string, format: string): void;
  setZoom(id: string, range: Partial<ZoomRange>): void;
  setReproject(id: string, flag: boolean): void;
  /** Vector data: writes the layer or leaves it out; the last layer left is always written. */
  setLayerIncluded(id: string, name: string, included: boolean): void;
  setRasterTiles(id: string, change: Partial<RasterTiles>): void;
  /** A reprojected COG aligned to the map tiles, or in Web Mercator only. */
  setWebAligned(id: string, flag: boolean): void;
  /** Inspects the job's file again in the coordinate system typed ("2992" or "EPSG:2992"). */
  assignCrs(id: string, text: string): Promise<void>;
  setGlobalOutputDir(folder: string | null): void;
  enableConversion(id: string): void;
  /** The queued rasters, two or more, as one job named `name`, where the first of them was. */
  mergeQueued(name: string): void;
  /** A merged job, while not converting, back into its members. */
  unmerge(id: string): void;
  convertAll(): Promise<void>;
  cancel(id: string): void;
}

/** What makes two intake records the same file: the path, or in a browser (no paths) the name and size. */
function intakeKey(path: string, name: string, sizeBytes: number): string {
  return path !== "" ? `path:${path}` : `file:${name}:${sizeBytes}`;
}

const SAMPLED_KINDS = new Set(["geotiff", "cog"]);
const FINISHED = new Set(["done", "cancelled", "error"]);

/** True for a job that "Clear finished" removes. */
export function isFinished(job: Job): boolean {
  return FINISHED.has(job.status);
}

export function createJobStore(backend: Backend): JobStore {
  let state: StoreState = { jobs: [], running: false, outputDir: null, notice: null, batch: null, question: null };
  // Outputs written in this session: converting again replaces them without asking.
  const madeHere = new Set<string>();
  let answerQuestion: ((answer: ReplaceAnswer) => void) | null = null;
  const listeners = new Set<Listener>();
  const controllers = new Map<string, AbortController>();
  let byId = new Map<string, Job>();
  let counter = 0;

  function notify(): void {
    for (const listener of listeners) listener(state);
  }

  function setState(next: Partial<StoreState>): void {
    state = { ...state, ...next };
    if (next.jobs) byId = new Map(next.jobs.map((job) => [job.id, job]));
    notify();
  }

  function findJob(id: string): Job | undefined {
    return byId.get(id);
  }

  /** Replaces the job with this id; does nothing when it is gone. */
  function updateJob(id: string, change: (job: Job) => Job): void {
    if (!byId.has(id)) return;
    const index = state.jobs.findIndex((job) => job.id === id);
    if (index < 0) return;
    const current = state.jobs[index]!;
    const next = change(current);
    if (next === current) return;
    const jobs = state.jobs.slice();
    jobs[index] = next;
    // One job changed: the index is updated in place rather than rebuilt.
    state = { ...state, jobs };
    byId.set(id, next);
    notify();
  }

  function withEstimate(job: Job): Job {
    return { ...job, estOutputBytes: backend.estimate(job) };
  }

  function nextId(fileName: string): string {
    counter += 1;
    return `${fileName}-${counter}-${[...fileName].length}`;
  }

  /**
   * A raster's tiles sampled after its inspection, for a closer estimate; the
   * estimate stays as it is until the answer comes, and when none comes.
   */
  function sampleJob(id: string): void {
    const sample = backend.sampleTiles?.bind(backend);
    const job = findJob(id);
    if (!sample || !job || job.status === "invalid" || !SAMPLED_KINDS.has(job.kind)) return;
    const path = job.filePath;
    sample(job, optionsOf(job)).then(
      (tileSample) => updateJob(id, (j) => (j.filePath === path && !j.members ? withEstimate({ ...j, tileSample }) : j)),
      () => {
        // The estimate without a sample stands.
      },
    );
  }

  // The first inspections under way, by job id.
  const inspecting = new Map<string, Promise<void>>();

  function inspectJob(id: string, record: IntakeRecord): Promise<void> {
    const done = inspectFirst(id, record).finally(() => inspecting.delete(id));
    inspecting.set(id, done);
    return done;
  }

  async function inspectFirst(id: string, record: IntakeRecord): Promise<void> {
    try {
      const result = await backend.inspect(record);
      updateJob(id, (job) => withEstimate(applyInspection(job, result)));
      sampleJob(id);
    } catch (err) {
      updateJob(id, (job) => inspectionFailed(job, errorText(err), err instanceof CommandFailed ? err.detail : ""));
    }
  }

  /** Adds a sentence to the notice shown. */
  function addNotice(sentence: string): void {
    const shown = state.notice;
    setState({ notice: shown === null ? sentence : `${shown}${shown.endsWith(".") ? "" : "."} ${sentence}` });
  }

  /**
   * Each .prj read for its raster, when that raster has no coordinate system
   * (one with a system of its own, or read in the .prj beside it already, keeps it).
   */
  async function applyPrjFiles(sides: readonly RasterSide[]): Promise<void> {
    const crsOf = backend.prjCrs?.bind(backend);
    if (!crsOf) return;
    for (const side of sides) {
      if (side.kind !== "prj") continue;
      // A raster dropped a moment before its .prj may still be inspected.
      const listed = state.jobs.find((j) => j.filePath === side.raster);
      if (listed) await inspecting.get(listed.id);
      const job = listed && findJob(listed.id);
      if (!job || job.status !== "invalid" || job.validation.code !== "no_crs") continue;
      let crs: string;
      try {
        crs = await crsOf(side.path);
      } catch (err) {
        addNotice(errorText(err));
        continue;
      }
      await assignCrs(job.id, crs);
    }
  }

  async function addFiles(
    records: IntakeRecord[],
    unsupported: readonly string[] = [],
    loneParts: readonly LoneShapefilePart[] = [],
    sides: readonly RasterSide[] = [],
  ): Promise<void> {
    const listed = new Set(state.jobs.map((job) => intakeKey(job.filePath, job.fileName, job.sizeBytes)));
    const fresh: IntakeRecord[] = [];
    const duplicates: string[] = [];
    for (const record of records) {
      const key = intakeKey(record.path, record.name, record.sizeBytes);
      if (listed.has(key)) duplicates.push(record.name);
      else {
        listed.add(key);
        fresh.push(record);
      }
    }
    // A world file works only beside its image, where GDAL reads it.
    const apart = sides
      .filter((side) => side.kind === "tfw" && !side.beside)
      .map((side) => ({ name: side.name, raster: finalComponent(side.raster) }));
    const notice = notAddedText(unsupported, duplicates, loneParts, apart);
    if (fresh.length > 0 || notice !== null) {
      const added = fresh.map((record) => newJob(nextId(record.name), record));
      setState({ jobs: [...state.jobs, ...added], ...(notice !== null ? { notice } : {}) });
      await Promise.all(added.map((job, i) => inspectJob(job.id, fresh[i]!)));
    }
    await applyPrjFiles(sides);
  }

  function mergeQueued(name: string): void {
    const members = state.jobs.filter(isMergeable);
    if (members.length < 2 || state.running) return;
    const merged = withEstimate(mergedJob(nextId(name), name, members));
    const memberIds = new Set(members.map((m) => m.id));
    // The merged card takes the place of the first member.
    const first = members[0]!.id;
    const rest = state.jobs.filter((job) => !memberIds.has(job.id) || job.id === first);
    setState({ jobs: rest.map((job) => (job.id === first ? merged : job)) });
  }

  function unmerge(id: string): void {
    const job = findJob(id);
    if (!job?.members || job.status === "converting") return;
    const members = job.members.map((m) => ({ ...m, status: "queued" as const, progress: 0 }));
    setState({ jobs: state.jobs.flatMap((j) => (j.id === id ? members : [j])) });
  }

  async function retry(id: string): Promise<void> {
    const job = findJob(id);
    if (!job || (job.status !== "cancelled" && job.status !== "error")) return;
    if (job.members) {
      // A merge is made again of the same members; they were inspected when added.
      updateJob(id, (j) => ({ ...j, status: "queued", progress: 0, message: undefined, failureDetail: undefined }));
      return;
    }
    const kept = { outputFormat: job.outputFormat, reproject: job.reproject, zoom: job.zoom };
    updateJob(id, (j) => ({ ...j, status: "validating", progress: 0, message: undefined, outputPath: undefined }));
    const record = { name: job.fileName, path: job.filePath, sizeBytes: job.sizeBytes };
    try {
      const result = await backend.inspect(record, job.assignedCrs);
      updateJob(id, (j) => {
        const next = applyInspection(j, result);
        if (next.status === "invalid") return next;
        const outputFormat = next.outputs.includes(kept.outputFormat) ? kept.outputFormat : next.outputFormat;
        // The job had been asked to convert: an input usable as it is waits for it again.
        return withEstimate({ ...next, ...kept, outputFormat, status: "queued" });
      });
    } catch (err) {
      updateJob(id, (j) => inspectionFailed(j, errorText(err)));
    }
  }

  async function assignCrs(id: string, text: string): Promise<void> {
    const job = findJob(id);
    if (!job) return;
    const crs = epsgText(text);
    if (crs === null) {
      updateJob(id, (j) => ({ ...j, crsError: "Enter an EPSG code, for example 2992 or EPSG:2992." }));
      return;
    }
    const record = { name: job.fileName, path: job.filePath, sizeBytes: job.sizeBytes };
    try {
      const result = await backend.inspect(record, crs);
      updateJob(id, (j) => {
        if (result.validation?.code !== "ok") return { ...j, crsError: result.validation?.message ?? "" };
        return withEstimate({ ...applyInspection(j, result), assignedCrs: crs, crsError: "" });
      });
      sampleJob(id);
    } catch (err) {
      updateJob(id, (j) => ({ ...j, crsError: errorText(err) }));
    }
  }

  function cancel(id: string): void {
    controllers.get(id)?.abort();
  }

  function remove(id: string): void {
    cancel(id);
    if (!findJob(id)) return;
    setState({ jobs: state.jobs.filter((job) => job.id !== id) });
  }

  function clearFinished(): void {
    const jobs = state.jobs.filter((job) => !isFinished(job));
    if (jobs.length !== state.jobs.length) setState({ jobs });
  }

  function optionsOf(job: Job, keepBoth = false) {
    const layers = chosenLayers(job);
    return {
      outputFormat: job.outputFormat,
      reproject: job.reproject,
      zoom: job.zoom,
      outputDir: state.outputDir ?? folderOf(job.filePath),
      assignCrs: job.assignedCrs,
      ...(layers ? { layers } : {}),
      ...(keepBoth ? { keepBoth: true } : {}),
      ...(job.outputFormat === "pmtiles" ? { rasterTiles: job.rasterTiles } : {}),
      ...(job.outputFormat === "cog" && job.reproject && job.webAligned ? { webAligned: true } : {}),
    };
  }

  /**
   * The ids of the run whose outputs would replace a file not made here,
   * and their names; nothing where the backend writes no files.
   */
  async function replacing(ids: readonly string[]): Promise<{ ids: Set<string>; files: string[] }> {
    const found = { ids: new Set<string>(), files: [] as string[] };
    const outputFor = backend.outputFor?.bind(backend);
    if (!outputFor) return found;
    const places = await Promise.all(
      ids.map(async (id) => {
        const job = findJob(id);
        return job ? outputFor(job, optionsOf(job)).catch(() => null) : null;
      }),
    );
    places.forEach((place, i) => {
      if (!place?.exists || madeHere.has(place.outputPath)) return;
      found.ids.add(ids[i]!);
      found.files.push(finalComponent(place.outputPath));
    });
    return found;
  }

  /** Asks once for the whole run; the answer holds for each of its files. */
  function ask(files: string[]): Promise<ReplaceAnswer> {
    return new Promise((resolve) => {
      answerQuestion = (answer) => {
        answerQuestion = null;
        setState({ question: null });
        resolve(answer);
      };
      setState({ question: { files } });
    });
  }

  async function convertOne(id: string, keepBoth = false): Promise<void> {
    const job = findJob(id);
    if (!job || job.status !== "queued") return;
    const controller = new AbortController();
    controllers.set(id, controller);
    updateJob(id, (j) => ({ ...j, status: "converting", progress: 0, message: undefined, failureDetail: undefined }));
    try {
      const result = await backend.convert(
        job,
        optionsOf(job, keepBoth),
        (fraction, stage) => updateJob(id, (j) => ({ ...j, progress: fraction, message: stage })),
        controller.signal,
      );
      updateJob(id, (j) => ({
        ...j,
        status: "done",
        progress: 1,
        outputPath: result.outputPath,
        estOutputBytes: result.outputBytes,
        resultNote: result.note,
        message: undefined,
        made: { outputFormat: job.outputFormat, zoom: job.zoom, crsText: outputCrsText(job) },
      }));
      madeHere.add(result.outputPath);
    } catch (err) {
      if (err instanceof ConversionCancelled) {
        updateJob(id, (j) => ({ ...j, status: "cancelled", message: undefined }));
      } else {
        const detail = err instanceof CommandFailed ? err.detail : "";
        updateJob(id, (j) => ({ ...j, status: "error", message: errorText(err), failureDetail: detail }));
      }
    } finally {
      controllers.delete(id);
    }
  }

  async function convertAll(): Promise<void> {
    if (state.running) return;
    let ids = state.jobs.filter((job) => job.status === "queued").map((job) => job.id);
    setState({ running: true });
    try {
      const existing = await replacing(ids);
      const answer = existing.files.length > 0 ? await ask(existing.files) : "replace";
      // Skipped files stay queued for a later run.
      if (answer === "skip") ids = ids.filter((id) => !existing.ids.has(id));
      setState({ batch: { ids, startedAt: Date.now() } });
      for (const id of ids) await convertOne(id, answer === "keep-both" && existing.ids.has(id));
    } finally {
      setState({ running: false, batch: null, question: null });
    }
  }

  return {
    backend,
    getState: () => state,
    getJob: findJob,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    addFiles,
    dismissNotice: () => setState({ notice: null }),
    answer: (answer) => answerQuestion?.(answer),
    retry,
    remove,
    clearFinished,
    setOutputFormat: (id, format) => updateJob(id, (job) => withEstimate({ ...job, outputFormat: format })),
    setZoom: (id, range) => updateJob(id, (job) => withEstimate({ ...job, zoom: orderedZoom(job.zoom, range) })),
    assignCrs,
    setLayerIncluded: (id, name, included) =>
      updateJob(id, (job) => {
        const others = job.leftOutLayers.filter((left) => left !== name);
        const leftOutLayers = included ? others : [...others, name];
        // At least one layer stays: the last one can't be left out.
        if (leftOutLayers.length >= job.layers.length) return job;
        return { ...job, leftOutLayers };
      }),
    setReproject: (id, flag) => updateJob(id, (job) => ({ ...job, reproject: flag })),
    setWebAligned: (id, flag) => updateJob(id, (job) => ({ ...job, webAligned: flag })),
    setRasterTiles: (id, change) =>
      updateJob(id, (job) => withEstimate({ ...job, rasterTiles: { ...job.rasterTiles, ...change } })),
    setGlobalOutputDir: (folder) => setState({ outputDir: folder }),
    enableConversion: (id) =>
      updateJob(id, (job) => (job.status === "ready" ? { ...job, status: "queued" } : job)),
    mergeQueued,
    unmerge,
    convertAll,
    cancel,
  };
}
