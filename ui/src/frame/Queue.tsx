// The list of job cards; the only part of the frame that scrolls. Each card
// follows its own job, so a progress update re-renders one card only.
import { useLayoutEffect, useRef } from "preact/hooks";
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

/** How long a new card is kept in view while it changes size. */
const FOLLOW_MS = 10000;

/** Scrolls the first card of ids that were not listed before into view. */
function useNewCardInView(ids: readonly string[]) {
  const queue = useRef<HTMLElement>(null);
  const known = useRef<ReadonlySet<string>>(new Set(ids));
  useLayoutEffect(() => {
    const before = known.current;
    known.current = new Set(ids);
    const added = ids.find((id) => !before.has(id));
    if (added === undefined || !queue.current) return;
    const card = [...queue.current.querySelectorAll<HTMLElement>("[data-id]")].find((el) => el.dataset.id === added);
    if (!card) return;
    const list = queue.current;
    card.scrollIntoView({ block: "nearest" });
    // The card grows when its inspection arrives: it is brought into view
    // once more then, unless the user has scrolled the list meanwhile.
    const follow = new ResizeObserver(() => {
      if (!card.isConnected) return stop();
      card.scrollIntoView({ block: "nearest" });
      if (card.dataset.status !== "validating") stop();
    });
    follow.observe(card);
    const USER_INPUT = ["wheel", "pointerdown", "keydown", "touchstart"] as const;
    const stop = () => {
      clearTimeout(timer);
      follow.disconnect();
      for (const type of USER_INPUT) list.removeEventListener(type, stop);
    };
    for (const type of USER_INPUT) list.addEventListener(type, stop, { passive: true });
    const timer = setTimeout(stop, FOLLOW_MS);
    return stop;
  }, [ids]);
  return queue;
}

function QueueView({ ids, running, store }: QueueProps) {
  const queue = useNewCardInView(ids);
  return (
    <main class="queue" ref={queue}>
      {ids.length === 0 ? (
        <div class="empty">No files yet — drop some in to get started.</div>
      ) : (
        ids.map((id) => <QueuedJobMemo key={id} id={id} running={running} store={store} />)
      )}
    </main>
  );
}

export const Queue = memo(QueueView);
