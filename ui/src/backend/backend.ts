// What the store needs from the side that inspects and converts files.
import type { ConvertOptions, ConvertResult, InspectResult, IntakeRecord, Job, OutputPlace, ProgressCallback, TileSample } from "../types";
import type { EstimateInput } from "../store/estimate";

export interface Backend {
  /** True when conversions run through the application's native commands. */
  readonly isNative: boolean;
  /** Name of the backend; shown only for the browser preview. */
  readonly label: string;
  /** `assignCrs` ("EPSG:n") places a file that has no coordinate system of its own. */
  inspect(record: IntakeRecord, assignCrs?: string | null): Promise<InspectResult>;
  estimate(job: EstimateInput): number | null;
  /**
   * Converts one job. Rejects with ConversionCancelled when the conversion
   * ended because of `signal` or the native side's cancellation.
   */
  convert(job: Job, options: ConvertOptions, onProgress: ProgressCallback, signal: AbortSignal): Promise<ConvertResult>;
  /** The coordinate system ("EPSG:n") of the .prj at `path`; absent where files have no paths (the preview). */
  prjCrs?(path: string): Promise<string>;
  /**
   * A few of a raster's tiles and a COG window of it measured, for the size
   * estimate; absent where no engine runs (the preview).
   */
  sampleTiles?(job: Job, options: ConvertOptions): Promise<TileSample>;
  /** Where the conversion would write; absent where nothing is written (the preview). */
  outputFor?(job: Job, options: ConvertOptions): Promise<OutputPlace>;
}

/**
 * A failed command: its sentence as the message, and the engine's own text
 * behind it as the detail ("" when the sentence is that text).
 */
export class CommandFailed extends Error {
  readonly detail: string;
  constructor(message: string, detail: string) {
    super(message);
    this.name = "CommandFailed";
    this.detail = detail;
  }
}

/** A native command's error text: the sentence on its first line, the detail after it. */
export function commandFailure(text: string): CommandFailed {
  const end = text.indexOf("\n");
  return end < 0 ? new CommandFailed(text, "") : new CommandFailed(text.slice(0, end), text.slice(end + 1));
}

/** The ending of a conversion that was cancelled rather than failed. */
export class ConversionCancelled extends Error {
  constructor() {
    super("cancelled");
    this.name = "ConversionCancelled";
  }
}
