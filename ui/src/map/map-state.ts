// Which file the map panel shows, if any: set by a card's map button, cleared
// when the panel closes. Kept outside the job store so that the panel never
// re-renders the queue.
import { useEffect, useState } from "preact/hooks";

export interface MapTarget {
  /** The file or folder shown. */
  path: string;
  /** What the panel calls it. */
  name: string;
  /** The job's input kind, or "output" for a conversion's result. */
  kind: string;
  /** The job's findings, for the panel's notes. */
  detail: string;
  /** The coordinate system assigned on the card to an input without one ("EPSG:n"). */
  assignCrs?: string | null;
  /** The element focused again when the panel closes. */
  opener: HTMLElement | null;
}

let current: MapTarget | null = null;
const listeners = new Set<(target: MapTarget | null) => void>();

export function openMap(target: MapTarget): void {
  current = target;
  for (const listener of listeners) listener(current);
}

export function closeMap(): void {
  const opener = current?.opener;
  current = null;
  for (const listener of listeners) listener(null);
  opener?.focus();
}

export function useMapTarget(): MapTarget | null {
  const [target, setTarget] = useState(current);
  useEffect(() => {
    listeners.add(setTarget);
    return () => void listeners.delete(setTarget);
  }, []);
  return target;
}
