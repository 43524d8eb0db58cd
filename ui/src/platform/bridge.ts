// Access to the native command bridge that the application window injects
// as window.orvane. In a plain browser it is absent.

export interface OrvaneBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  ready(): void;
}

declare global {
  interface Window {
    orvane?: OrvaneBridge;
  }
}

/** The bridge when the page runs inside the application window, else null. */
export function nativeBridge(): OrvaneBridge | null {
  const bridge = typeof window === "undefined" ? undefined : window.orvane;
  return typeof bridge?.invoke === "function" ? bridge : null;
}

export function isInsideApp(): boolean {
  return nativeBridge() !== null;
}

/**
 * Subscribes to a native event and returns the function that unsubscribes.
 * Also copes with a bridge whose listen answers a promise of that function:
 * unsubscribing before it has arrived still unsubscribes once it does.
 */
export function listenTo(bridge: OrvaneBridge, event: string, handler: (payload: unknown) => void): () => void {
  const answer = bridge.listen(event, handler) as unknown;
  if (typeof answer === "function") return answer as () => void;
  let stopped = false;
  let off: (() => void) | null = null;
  if (answer && typeof (answer as Promise<unknown>).then === "function") {
    void (answer as Promise<unknown>).then((fn) => {
      if (typeof fn !== "function") return;
      off = fn as () => void;
      if (stopped) off();
    });
  }
  return () => {
    stopped = true;
    off?.();
  };
}

let readySent = false;

/** Tells the window that the page's start-up listeners are registered; once per page. */
export function signalReady(): void {
  const bridge = nativeBridge();
  if (readySent || !bridge) return;
  readySent = true;
  bridge.ready();
}

/** The text of a rejected command or any thrown value. */
export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message;
  if (typeof err === "string") return err;
  try {
    return JSON.stringify(err) ?? String(err);
  } catch {
    return String(err);
  }
}
