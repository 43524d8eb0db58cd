// The progress bar of a converting job.
import type { Job } from "../types";

export function JobProgress({ job }: { job: Job }) {
  const percent = Math.round(job.progress * 100);
  return (
    <div class="progress-block">
      <div class="progress-track" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
        <div class="progress-fill" style={{ width: `${percent}%` }} />
      </div>
      <div class="card-row">
        <span class="stage">{job.message || "Converting…"}</span>
        <span class="percent">{percent}%</span>
      </div>
    </div>
  );
}
