// Counts of the job list that the action bar and hand-off banner show.
import { isMergeable } from "../store/merge";
import { isFinished } from "../store/store";
import type { Job } from "../types";

export interface JobCounts {
  /** All jobs. */
  n: number;
  /** Queued, waiting for "Convert all". */
  queued: number;
  /** Ready as they are. */
  ready: number;
  /** Converted. */
  done: number;
  /** Files ready to be used in the web map: done + ready. */
  usable: number;
  /** Any job that "Clear finished" would remove. */
  finished: boolean;
  /** Queued rasters that "Merge into one" would take. */
  mergeable: number;
}

export function countJobs(jobs: readonly Job[]): JobCounts {
  let queued = 0;
  let ready = 0;
  let done = 0;
  let finished = false;
  let mergeable = 0;
  for (const job of jobs) {
    if (isMergeable(job)) mergeable++;
    if (job.status === "queued") queued++;
    else if (job.status === "ready") ready++;
    else if (job.status === "done") done++;
    if (isFinished(job)) finished = true;
  }
  return { n: jobs.length, queued, ready, done, usable: done + ready, finished, mergeable };
}

/** The summary's parts: "3 files", " · 2 ready as-is", " · 1 done". */
export function summaryParts({ n, queued, ready, done }: Pick<JobCounts, "n" | "queued" | "ready" | "done">): string[] {
  const parts = [`${n} file${n === 1 ? "" : "s"}`];
  if (queued > 0) parts.push(` · ${queued} to convert`);
  if (ready > 0) parts.push(` · ${ready} ready as-is`);
  if (done > 0) parts.push(` · ${done} done`);
  return parts;
}

export function summaryText(counts: Pick<JobCounts, "n" | "queued" | "ready" | "done">): string {
  return summaryParts(counts).join("");
}
