// Hosts for the frame's parts whose code is loaded on demand
// (frame-parts.ts). They are preloaded once the window is idle, so that a
// banner or the run's line shows as soon as it is needed.
import { errorText } from "../platform/bridge";
import type { Batch } from "../store/store";
import type { Job } from "../types";
import type { UpdateCheckSettings, UpdateState } from "../update/update-check";
import { lazyPart } from "../ui/lazy-part";

const parts = () => import("./frame-parts");

const batchLine = lazyPart("the run's line", () => parts().then((m) => m.BatchLine));
const handoffBanner = lazyPart("the hand-off banner", () => parts().then((m) => m.HandoffBanner));
const updateBanner = lazyPart("the update banner", () => parts().then((m) => m.UpdateBanner));

export const BatchLine = batchLine.Host;
export const HandoffBanner = handoffBanner.Host;
export const UpdateBanner = updateBanner.Host;

export async function runUpdateCheck(settings: UpdateCheckSettings, report: (state: UpdateState) => void): Promise<void> {
  try {
    const { runUpdateCheck: run } = await parts();
    await run(settings, report);
  } catch (err) {
    report({ state: "error", message: errorText(err) });
  }
}

/** What the desktop is told when a run ends (see batch.ts), or null. */
export async function batchEndNotice(
  batch: Batch,
  jobs: readonly Job[],
  endedAt: number,
  focused: boolean,
): Promise<{ title: string; body: string } | null> {
  const { batchEndNotice: notice } = await parts();
  return notice(batch, jobs, endedAt, focused);
}

/** Fetches the code of every part ahead of need. */
export function preloadFrameParts(): Promise<unknown> {
  return Promise.all([batchLine, handoffBanner, updateBanner].map((part) => part.preload()));
}
