// Where a run of "Convert all" stands: files finished of those it took, one
// fraction for the whole run weighted by input size, and the time left.
import type { Batch } from "../store/store";
import type { Job } from "../types";

export interface BatchProgress {
  finished: number;
  total: number;
  /** 0..1, each file counting by its input size (a file of unknown size as the mean). */
  fraction: number;
}

const ENDED = new Set(["done", "error", "cancelled"]);

export function batchProgress(batch: Batch, jobs: readonly Job[]): BatchProgress {
  const byId = new Map(jobs.map((job) => [job.id, job]));
  const members = batch.ids.map((id) => byId.get(id));
  const known = members.filter((job) => job && job.sizeBytes > 0).map((job) => job!.sizeBytes);
  const mean = known.length > 0 ? known.reduce((a, b) => a + b, 0) / known.length : 1;
  let finished = 0;
  let weight = 0;
  let reached = 0;
  for (const job of members) {
    const size = job && job.sizeBytes > 0 ? job.sizeBytes : mean;
    // A job removed from the list counts as ended.
    const ended = !job || ENDED.has(job.status);
    if (ended) finished++;
    weight += size;
    reached += size * (ended ? 1 : job.status === "converting" ? job.progress : 0);
  }
  return { finished, total: members.length, fraction: weight > 0 ? reached / weight : 0 };
}

/** Time left is shown once the run has gone on this long. */
export const TIME_LEFT_AFTER_MS = 10_000;

/** "45 s", "3:05", "1:02:09". */
export function clockText(ms: number): string {
  const total = Math.max(0, Math.round(ms / 1000));
  if (total < 60) return `${total} s`;
  const [h, m, s] = [Math.floor(total / 3600), Math.floor(total / 60) % 60, total % 60];
  const two = (n: number) => String(n).padStart(2, "0");
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

/** "about 40 s", "about 3 min", "about 2 h 10 min": two figures at most. */
export function aboutText(ms: number): string {
  const seconds = Math.max(1, Math.round(ms / 1000));
  if (seconds < 60) return `about ${seconds < 10 ? seconds : Math.round(seconds / 5) * 5} s`;
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `about ${minutes} min`;
  const hours = Math.floor(minutes / 60);
  const rest = Math.round((minutes % 60) / 10) * 10;
  return rest === 0 || rest === 60 ? `about ${hours + (rest === 60 ? 1 : 0)} h` : `about ${hours} h ${rest} min`;
}

/** "2 of 5 files done · 1:20 · about 3 min left" (time left after 10 s, once something moved). */
export function batchText(progress: BatchProgress, elapsedMs: number): string {
  const { finished, total, fraction } = progress;
  let text = `${finished} of ${total} file${total === 1 ? "" : "s"} done · ${clockText(elapsedMs)}`;
  if (elapsedMs >= TIME_LEFT_AFTER_MS && fraction > 0 && fraction < 1) {
    text += ` · ${aboutText((elapsedMs * (1 - fraction)) / fraction)} left`;
  }
  return text;
}

/** A run longer than this that ends while the window is in the background is told by a desktop notification. */
export const NOTIFY_AFTER_MS = 30_000;

/**
 * The notification for a run that has ended ("3 files converted, 1 failed."),
 * or null when it was short or the window has the focus.
 */
export function batchEndNotice(
  batch: Batch,
  jobs: readonly Job[],
  endedAt: number,
  focused: boolean,
): { title: string; body: string } | null {
  if (focused || endedAt - batch.startedAt <= NOTIFY_AFTER_MS) return null;
  const byId = new Map(jobs.map((job) => [job.id, job]));
  const count = (status: string) => batch.ids.filter((id) => byId.get(id)?.status === status).length;
  const [done, failed, cancelled] = [count("done"), count("error"), count("cancelled")];
  const parts = [`${done} file${done === 1 ? "" : "s"} converted`];
  if (failed > 0) parts.push(`${failed} failed`);
  if (cancelled > 0) parts.push(`${cancelled} cancelled`);
  return { title: "Conversions finished", body: `${parts.join(", ")}.` };
}
