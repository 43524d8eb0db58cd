// The list of job cards; the only part of the frame that scrolls. Each card
// follows its own job, so a progress update re-renders one card only.
import { JobCard } from "../cards/JobCard";
import type { JobStore } from "../store/store";
import { useJob } from "../store/use-store";
import { memo } from "../ui/memo";

interface QueueProps {
  ids: readonly string[];
  running: boolean;
  store: JobStore;
}

function QueuedJob({ id, running, store }: { id: string; running: boolean; store: JobStore }) {
  const job = useJob(store, id);
  return job ? <JobCard job={job} running={running} store={store} /> : null;
}

const QueuedJobMemo = memo(QueuedJob);

function QueueView({ ids, running, store }: QueueProps) {
  return (
    <main class="queue">
      {ids.length === 0 ? (
        <div class="empty">No files yet — drop some in to get started.</div>
      ) : (
        ids.map((id) => <QueuedJobMemo key={id} id={id} running={running} store={store} />)
      )}
    </main>
  );
}

export const Queue = memo(QueueView);
