// Counts of the job list that the action bar and hand-off banner show.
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
}

export function countJobs(jobs: readonly Job[]): JobCounts {
  let queued = 0;
  let ready = 0;
  let done = 0;
  let finished = false;
  for (const job of jobs) {
    if (job.status === "queued") queued++;
    else if (job.status === "ready") ready++;
    else if (job.status === "done") done++;
    if (isFinished(job)) finished = true;
  }
  return { n: jobs.length, queued, ready, done, usable: done + ready, finished };
}

export function summaryText({ n, queued, ready, done }: Pick<JobCounts, "n" | "queued" | "ready" | "done">): string {
  let text = `${n} file${n === 1 ? "" : "s"}`;
  if (queued > 0) text += ` · ${queued} to convert`;
  if (ready > 0) text += ` · ${ready} ready as-is`;
  if (done > 0) text += ` · ${done} done`;
  return text;
}
