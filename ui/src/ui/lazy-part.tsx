// A part of the page whose code (and styles) come in a chunk loaded on
// demand, so that the window's first paint carries none of it. Its host
// draws the part at once when the code is already there, else the fallback
// until it arrives; `preload` fetches the code ahead of need, so that a part
// preloaded while the window is idle shows without a delay.
import type { ComponentType, VNode } from "preact";
import { useEffect, useState } from "preact/hooks";

export interface LazyPart<P extends object> {
  Host: (props: P) => VNode | null;
  preload(): Promise<unknown>;
}

export interface LazyPartOptions<P> {
  /** Drawn until the code is there; nothing by default. */
  fallback?: (props: P) => VNode | null;
  /** What a host does when the code cannot be loaded; by default it says so on the console. */
  failed?: (props: P, error: unknown) => void;
}

export function lazyPart<P extends object>(
  what: string,
  load: () => Promise<ComponentType<P>>,
  { fallback = () => null, failed }: LazyPartOptions<P> = {},
): LazyPart<P> {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<ComponentType<P>> | null = null;
  const fetchPart = () =>
    (pending ??= load().then(
      (part) => (loaded = part),
      (error: unknown) => {
        // A later host asks again.
        pending = null;
        throw error;
      },
    ));

  function Host(props: P) {
    const [part, setPart] = useState<ComponentType<P> | null>(() => loaded);
    useEffect(() => {
      if (part) return;
      let live = true;
      fetchPart()
        .then((next) => live && setPart(() => next))
        .catch((error: unknown) => {
          if (!live) return;
          if (failed) failed(props, error);
          else console.error(`${what} could not be loaded: ${String(error)}`);
        });
      return () => {
        live = false;
      };
    }, [part]);
    if (!part) return fallback(props);
    const Part = part;
    return <Part {...props} />;
  }

  return { Host, preload: () => fetchPart().catch(() => undefined) };
}

/** Runs `work` once the page has nothing else to do (after its first paint). */
export function whenIdle(work: () => void): void {
  if (typeof window.requestIdleCallback === "function") window.requestIdleCallback(work, { timeout: 2000 });
  else window.setTimeout(work, 200);
}
