// The footer's line while "Convert all" runs: files finished of the run's,
// one bar for the whole run, elapsed time and time left.
import { useEffect, useState } from "preact/hooks";
import type { JobStore } from "../store/store";
import { useStoreState } from "../store/use-store";
import { batchProgress, batchText } from "./batch";

export function BatchLine({ store }: { store: JobStore }) {
  const { jobs, batch } = useStoreState(store);
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  if (!batch) return null;
  const progress = batchProgress(batch, jobs);
  const percent = Math.round(progress.fraction * 100);
  return (
    <span class="batch">
      <span class="batch-text">{batchText(progress, Math.max(0, now - batch.startedAt))}</span>
      <span class="batch-track" role="progressbar" aria-label="All files" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
        <span class="batch-fill" style={{ width: `${percent}%` }} />
      </span>
    </span>
  );
}
