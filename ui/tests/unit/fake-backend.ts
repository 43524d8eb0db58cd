// A backend whose inspections and conversions finish when the test says so.
import { type Backend, CommandFailed, ConversionCancelled } from "../../src/backend/backend";
import { estimateOutputBytes } from "../../src/store/estimate";
import type { ConvertOptions, ConvertResult, InspectResult, IntakeRecord, Job, OutputPlace, ProgressCallback } from "../../src/types";

interface Pending<T> {
  resolve(value: T): void;
  reject(err: unknown): void;
}

export interface ConvertCall {
  job: Job;
  options: ConvertOptions;
  onProgress: ProgressCallback;
  signal: AbortSignal;
  finish(result?: Partial<ConvertResult>): void;
  /** With a detail, fails as the native backend does: sentence and engine text apart. */
  fail(message: string, detail?: string): void;
}

export function inspection(overrides: Partial<InspectResult> = {}): InspectResult {
  return {
    kind: "geotiff",
    validation: { code: "ok", message: "" },
    nativeMaxZoom: null,
    minZoomFloor: 0,
    epsg: 32633,
    crsName: "WGS 84 / UTM zone 33N",
    outputs: ["cog", "pmtiles"],
    sizeBytes: 1000,
    dataRaster: false,
    bandSummary: "3-band Byte",
    detail: "",
    note: "",
    ...overrides,
  };
}

export class FakeBackend implements Backend {
  readonly isNative: boolean;
  readonly label = "Fake backend";
  readonly inspections = new Map<string, Pending<InspectResult>>();
  readonly converts: ConvertCall[] = [];
  private waiters: (() => void)[] = [];

  constructor(isNative = true) {
    this.isNative = isNative;
  }

  estimate = estimateOutputBytes;

  /** Output paths that exist already (a conversion of job x writes /out/x). */
  readonly existing = new Set<string>();

  outputFor(job: Job, _options: ConvertOptions): Promise<OutputPlace> {
    const outputPath = `/out/${job.fileName}`;
    return Promise.resolve({ outputPath, exists: this.existing.has(outputPath) });
  }

  /** The coordinate system each inspection was asked to assign, in order. */
  readonly assignedCrs: (string | null)[] = [];

  inspect(record: IntakeRecord, assignCrs?: string | null): Promise<InspectResult> {
    this.assignedCrs.push(assignCrs ?? null);
    return new Promise((resolve, reject) => this.inspections.set(record.path, { resolve, reject }));
  }

  /** What prjCrs answers for a .prj's path: the code, or the failure's sentence. */
  readonly prjAnswers = new Map<string, string | Error>();

  prjCrs(path: string): Promise<string> {
    const answer = this.prjAnswers.get(path) ?? new Error(`no answer for ${path}`);
    return answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer);
  }

  /** Answers the inspection of `path`. */
  answer(path: string, result: InspectResult | Error): void {
    const pending = this.inspections.get(path);
    if (!pending) throw new Error(`no inspection pending for ${path}`);
    this.inspections.delete(path);
    if (result instanceof Error) pending.reject(result);
    else pending.resolve(result);
  }

  convert(job: Job, options: ConvertOptions, onProgress: ProgressCallback, signal: AbortSignal): Promise<ConvertResult> {
    return new Promise((resolve, reject) => {
      signal.addEventListener("abort", () => reject(new ConversionCancelled()));
      this.converts.push({
        job,
        options,
        onProgress,
        signal,
        finish: (result) => resolve({ outputPath: `/out/${job.fileName}`, outputBytes: 42, note: "", ...result }),
        fail: (message, detail) => reject(detail === undefined ? new Error(message) : new CommandFailed(message, detail)),
      });
      for (const wake of this.waiters.splice(0)) wake();
    });
  }

  /** Resolves once the n-th conversion (1-based) has started. */
  async conversionStarted(n: number): Promise<ConvertCall> {
    while (this.converts.length < n) await new Promise<void>((wake) => this.waiters.push(wake));
    return this.converts[n - 1]!;
  }
}

/** Lets pending promise callbacks run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await Promise.resolve();
  await new Promise((resolve) => setTimeout(resolve, 0));
}
