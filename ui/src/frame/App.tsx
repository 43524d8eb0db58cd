// The single screen: header, update banner, drop zone, queue, hand-off
// banner and action bar, with the help panel over everything when open.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { HelpHost, preloadHelp } from "../help/HelpHost";
import { DropZone } from "../intake/DropZone";
import { IntakeNotice } from "../intake/IntakeNotice";
import { MapHost } from "../map/MapHost";
import { nativeBridge } from "../platform/bridge";
import { remember } from "../platform/remembered";
import { MANIFEST_URL, TOOLS_URL } from "../settings";
import type { Batch, JobStore } from "../store/store";
import { useJobIds, useStoreState } from "../store/use-store";
import type { UpdateState } from "../update/update-check";
import { whenIdle } from "../ui/lazy-part";
import { APP_VERSION } from "../version";
import { ActionBar } from "./ActionBar";
import { preloadCardParts } from "../cards/CardParts";
import { countJobs } from "./counts";
import { HandoffBanner, UpdateBanner, batchEndNotice, preloadFrameParts, runUpdateCheck } from "./FrameParts";
import { Header } from "./Header";
import { Queue } from "./Queue";
import { MergeHost, preloadMerge } from "./MergeHost";
import { ReplaceHost, preloadReplace } from "./ReplaceHost";
import { applyTheme, prefersDark } from "./theme";

export interface AppProps {
  store: JobStore;
  /** Runs the update check once when the page starts (off in component tests). */
  checkOnStart?: boolean;
}

/** A long run that ends while the window is in the background says so on the desktop. */
function useBatchEndNotice(store: JobStore, batch: Batch | null): void {
  const last = useRef<Batch | null>(null);
  useEffect(() => {
    if (batch) {
      last.current = batch;
      return;
    }
    const ended = last.current;
    last.current = null;
    if (!ended) return;
    void batchEndNotice(ended, store.getState().jobs, Date.now(), document.hasFocus())
      .then((notice) => notice && nativeBridge()?.invoke("notify:send", notice))
      .catch(() => undefined);
  }, [batch]);
}

export function App({ store, checkOnStart = true }: AppProps) {
  const { jobs, running, outputDir, notice, batch, question } = useStoreState(store);
  useBatchEndNotice(store, batch);
  const [dark, setDark] = useState(prefersDark);
  const [helpOpen, setHelpOpen] = useState(false);
  const [update, setUpdate] = useState<UpdateState>({ state: "idle" });
  const [updateDismissed, setUpdateDismissed] = useState(false);
  const [dismissedHandoff, setDismissedHandoff] = useState(0);
  const [mergeAsked, setMergeAsked] = useState(false);
  const askMerge = useCallback(() => setMergeAsked(true), []);
  const closeMerge = useCallback(() => setMergeAsked(false), []);

  const counts = useMemo(() => countJobs(jobs), [jobs]);
  const ids = useJobIds(jobs);

  // Before the frame is painted, so that no frame shows the other theme.
  useLayoutEffect(() => applyTheme(dark), [dark]);

  const checkForUpdates = useCallback(() => {
    void runUpdateCheck({ manifestUrl: MANIFEST_URL, appVersion: APP_VERSION, fallbackUrl: TOOLS_URL }, setUpdate);
  }, []);

  useEffect(() => {
    if (checkOnStart) checkForUpdates();
    // Right after the first paint, the code of the parts a card or the frame
    // may show at any moment (a card can be inspected within milliseconds);
    // the dialogs' and the help's once the window is idle.
    void preloadCardParts();
    void preloadFrameParts();
    whenIdle(() => [preloadReplace, preloadMerge, preloadHelp].forEach((preload) => void preload()));
  }, []);

  const toggleTheme = useCallback(
    () =>
      setDark((d) => {
        remember({ theme: d ? "light" : "dark" });
        return !d;
      }),
    [],
  );
  const openHelp = useCallback(() => setHelpOpen(true), []);
  const closeHelp = useCallback(() => setHelpOpen(false), []);

  const showHandoff = counts.usable > 0 && counts.usable > dismissedHandoff && !running;

  return (
    <div class="app">
      <Header dark={dark} onToggleTheme={toggleTheme} onHelp={openHelp} />
      {update.state === "available" && !updateDismissed && (
        <UpdateBanner manifest={update.manifest} onWhatsNew={openHelp} onDismiss={() => setUpdateDismissed(true)} />
      )}
      <DropZone store={store} compact={jobs.length > 0} />
      {notice !== null && <IntakeNotice store={store} text={notice} />}
      <Queue ids={ids} running={running} store={store} />
      {showHandoff && <HandoffBanner usable={counts.usable} onDismiss={() => setDismissedHandoff(counts.usable)} />}
      <ActionBar
        store={store}
        n={counts.n}
        queued={counts.queued}
        ready={counts.ready}
        done={counts.done}
        finished={counts.finished}
        mergeable={counts.mergeable}
        running={running}
        outputDir={outputDir}
        onMerge={askMerge}
      />
      <MapHost />
      {question && <ReplaceHost store={store} question={question} />}
      {mergeAsked && !running && <MergeHost store={store} onClose={closeMerge} />}
      {helpOpen && <HelpHost update={update} onCheck={checkForUpdates} onClose={closeHelp} />}
    </div>
  );
}
