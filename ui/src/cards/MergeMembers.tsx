// A merged job's members, in the order they are painted (later ones over
// earlier ones), and while it waits the way back to separate cards.
import type { JobStore } from "../store/store";
import { memberNames } from "../store/merge";
import type { Job } from "../types";

export function MergeMembers({ job, store, running }: { job: Job; store: JobStore; running: boolean }) {
  const names = memberNames(job);
  if (names.length === 0) return null;
  const separable = job.status === "queued" || job.status === "error" || job.status === "cancelled";
  return (
    <div class="merge-members">
      <span class="muted">Merged from {names.length} rasters, later ones over earlier ones:</span>
      <ol class="merge-member-list">
        {names.map((name, i) => (
          <li key={`${i}:${name}`}>{name}</li>
        ))}
      </ol>
      {separable && (
        <button type="button" class="btn small" disabled={running} onClick={() => store.unmerge(job.id)}>
          Separate again
        </button>
      )}
    </div>
  );
}
