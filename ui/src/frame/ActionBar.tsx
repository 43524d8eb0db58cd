// Summary, output folder, "Clear finished" and "Convert all".
import { isInsideApp } from "../platform/bridge";
import { openDialog, reportFailure } from "../platform/dialogs";
import { remember } from "../platform/remembered";
import type { JobStore } from "../store/store";
import { folderOf, lastNonEmptyComponent } from "../text/paths";
import { memo } from "../ui/memo";
import { BatchLine } from "./FrameParts";
import { type JobCounts, summaryParts } from "./counts";

type ActionBarProps = Omit<JobCounts, "usable"> & {
  store: JobStore;
  running: boolean;
  outputDir: string | null;
  /** Asks for the name of the file the queued rasters are merged into. */
  onMerge(): void;
};

async function chooseOutputFolder(store: JobStore): Promise<void> {
  try {
    // It opens in the folder of the first file listed, where the user's data is.
    const first = store.getState().jobs[0];
    const start = store.getState().outputDir ?? (first ? folderOf(first.filePath) : "");
    const [folder] = await openDialog({
      directory: true,
      multiple: false,
      title: "Choose output folder",
      ...(start !== "" ? { defaultPath: start } : {}),
    });
    if (folder) {
      store.setGlobalOutputDir(folder);
      remember({ outputDir: folder });
    }
  } catch (err) {
    reportFailure("Couldn't open the folder chooser", err);
  }
}

/** Characters of the folder's name that stay in view when the bar is short of room. */
const FOLDER_NAME_KEPT = 6;

/** The chosen folder's name, cut with an ellipsis when the bar is short of room. */
function FolderName({ path }: { path: string }) {
  const name = lastNonEmptyComponent(path);
  const kept = Math.min([...name].length, FOLDER_NAME_KEPT);
  return (
    <strong class="folder" title={path} style={{ minWidth: `${kept}ch` }}>
      {name}
    </strong>
  );
}

function OutputFolder({ store, running, outputDir }: Pick<ActionBarProps, "store" | "running" | "outputDir">) {
  return (
    <div class="save-to">
      <span>Save to:</span>
      {outputDir !== null ? (
        <FolderName path={outputDir} />
      ) : (
        <span class="muted">same folder as input</span>
      )}
      {isInsideApp() && (
        <button type="button" class="btn small" disabled={running} onClick={() => void chooseOutputFolder(store)}>
          Change…
        </button>
      )}
      {outputDir !== null && (
        <button
          type="button"
          class="btn small"
          disabled={running}
          title="Save next to each input file"
          onClick={() => {
            store.setGlobalOutputDir(null);
            remember({ outputDir: null });
          }}
        >
          Reset
        </button>
      )}
    </div>
  );
}

/**
 * The number of files over the counts by status, so that the bar keeps to
 * one line at the narrowest window; the separator before the counts is
 * only read, not shown.
 */
function Summary(counts: Pick<JobCounts, "n" | "queued" | "ready" | "done">) {
  const [total, ...rest] = summaryParts(counts);
  const details = rest.join("").slice(3);
  return (
    <span class="summary">
      <span class="summary-total">{total}</span>
      {details !== "" && (
        <span class="summary-details">
          <span class="summary-sep"> · </span>
          {details}
        </span>
      )}
    </span>
  );
}

function ActionBarView(props: ActionBarProps) {
  const { store, running, outputDir } = props;
  const counts = props;
  const backend = store.backend;
  // Two or more queued rasters can become one; the button may take the bar onto a second line.
  const canMerge = counts.mergeable >= 2 && !running;
  const barClass = backend.isNative && !canMerge ? "action-bar" : "action-bar with-note";
  return (
    <footer class={barClass}>
      {running ? <BatchLine store={store} /> : <Summary {...counts} />}
      <OutputFolder store={store} running={running} outputDir={outputDir} />
      {!backend.isNative && (
        <span class="preview-note" title="Install the desktop build for real conversion">
          ⚠ {backend.label} — conversions are simulated
        </span>
      )}
      <div class="action-buttons">
        {/* Not while converting: the room goes to the rest of the bar. */}
        {counts.finished && !running && (
          <button type="button" class="btn" onClick={() => store.clearFinished()}>
            Clear finished
          </button>
        )}
        {canMerge && (
          <button type="button" class="btn" title="Convert the queued rasters as one mosaic" onClick={props.onMerge}>
            Merge into one
          </button>
        )}
        <button
          type="button"
          class="btn primary"
          disabled={running || counts.queued === 0}
          onClick={() => void store.convertAll()}
        >
          {running ? "Converting…" : counts.queued > 0 ? `Convert all (${counts.queued})` : "Convert all"}
        </button>
      </div>
    </footer>
  );
}

export const ActionBar = memo(ActionBarView);
