// The highest zoom level of a job's range, which the card's zoom fields show
// before the size estimate (loaded after the first paint) is needed.
import type { Job } from "../types";

/** The highest zoom level of the job's range: its own, the input's, else 16. */
export function topZoom(job: Pick<Job, "zoom" | "nativeMaxZoom">): number {
  return job.zoom.max ?? job.nativeMaxZoom ?? 16;
}
