// The store's state as a Preact hook.
import { createContext } from "preact";
import { useContext, useLayoutEffect, useState } from "preact/hooks";
import type { JobStore, StoreState } from "./store";

export const StoreContext = createContext<JobStore | null>(null);

export function useJobStore(): JobStore {
  const store = useContext(StoreContext);
  if (!store) throw new Error("the job store is not provided");
  return store;
}

/** Re-renders the caller whenever the store's state changes. */
export function useStoreState(store: JobStore): StoreState {
  const [state, setState] = useState(store.getState());
  useLayoutEffect(() => {
    setState(store.getState());
    return store.subscribe(setState);
  }, [store]);
  return state;
}
