// The list of job cards; the only part of the frame that scrolls.
import { JobCard } from "../cards/JobCard";
import type { JobStore } from "../store/store";
import type { Job } from "../types";
import { memo } from "../ui/memo";

interface QueueProps {
  jobs: Job[];
  running: boolean;
  store: JobStore;
}

function QueueView({ jobs, running, store }: QueueProps) {
  return (
    <main class="queue">
      {jobs.length === 0 ? (
        <div class="empty">No files yet — drop some in to get started.</div>
      ) : (
        jobs.map((job) => <JobCard key={job.id} job={job} running={running} store={store} />)
      )}
    </main>
  );
}

export const Queue = memo(QueueView);
