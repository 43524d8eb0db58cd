// The store's state as Preact hooks.
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import type { Job } from "../types";
import type { JobStore, StoreState } from "./store";

/** Re-renders the caller whenever the store's state changes. */
export function useStoreState(store: JobStore): StoreState {
  const [state, setState] = useState(store.getState());
  useLayoutEffect(() => {
    setState(store.getState());
    return store.subscribe(setState);
  }, [store]);
  return state;
}

/** One job; re-renders the caller only when that job changes. */
export function useJob(store: JobStore, id: string): Job | undefined {
  const [job, setJob] = useState(() => store.getJob(id));
  useLayoutEffect(() => {
    setJob(store.getJob(id));
    return store.subscribe(() => setJob(store.getJob(id)));
  }, [store, id]);
  return job;
}

/** The ids of the jobs, as the same array for as long as they do not change. */
export function useJobIds(jobs: readonly Job[]): readonly string[] {
  const last = useRef<readonly string[]>([]);
  const previous = last.current;
  const same = previous.length === jobs.length && jobs.every((job, i) => job.id === previous[i]);
  if (!same) last.current = jobs.map((job) => job.id);
  return last.current;
}
