// What a converted job became: the options it was made with, and where its
// output is, the path shortened in the middle when the card is short of room.
import { isInsideApp, nativeBridge } from "../platform/bridge";
import { reportFailure } from "../platform/dialogs";
import { formatBytes } from "../text/bytes";
import { isTiledOutput, outputLabel } from "../text/labels";
import { finalComponent } from "../text/paths";
import type { Job, MadeWith } from "../types";

/** "z3–9", or the levels "all" makes when they are known. */
export function madeZoomText(made: MadeWith, job: Pick<Job, "nativeMaxZoom" | "minZoomFloor">): string {
  const low = made.zoom.min ?? job.minZoomFloor ?? 0;
  const high = made.zoom.max ?? job.nativeMaxZoom;
  if (high === null) return made.zoom.min === null ? "all zoom levels" : `z${low} and up`;
  return low === high ? `z${low}` : `z${low}–${high}`;
}

/** "PMTiles · z7–9 · Web Mercator (EPSG:3857)": the zoom only for tiled output. */
export function madeWithText(job: Job): string {
  const made = job.made;
  if (!made) return "";
  const parts = [outputLabel(made.outputFormat)];
  if (isTiledOutput(made.outputFormat)) parts.push(madeZoomText(made, job));
  if (made.outputFormat !== "3tz") parts.push(made.crsText);
  return parts.join(" · ");
}

/** The path as a head that gives way with an ellipsis and a file name that stays. */
function ShortenedPath({ path }: { path: string }) {
  const name = finalComponent(path);
  const head = path.slice(0, path.length - name.length);
  return (
    <span class="path" title={path}>
      <span class="path-head">{head}</span>
      <span class="path-tail">{name}</span>
    </span>
  );
}

/** The output dragged out of the window as a file (the window's drag carries its address). */
function dragOut(e: DragEvent, path: string): void {
  if (!e.dataTransfer) return;
  const uri = "file://" + path.split("/").map(encodeURIComponent).join("/");
  e.dataTransfer.setData("text/uri-list", `${uri}\r\n`);
  e.dataTransfer.setData("text/plain", path);
  e.dataTransfer.effectAllowed = "copy";
}

function showInFolder(path: string): void {
  nativeBridge()
    ?.invoke("shell:show-in-folder", { path })
    .catch((err: unknown) => reportFailure("Couldn't show the file in its folder", err));
}

export function DoneResult({ job }: { job: Job & { outputPath: string } }) {
  const made = madeWithText(job);
  return (
    <div class="done-result">
      {(made !== "" || isInsideApp()) && (
        <div class="made-row">
          <span class="made-with">{made !== "" ? `Made as ${made}` : ""}</span>
          {isInsideApp() && (
            <button type="button" class="btn small quiet" onClick={() => showInFolder(job.outputPath)}>
              Show in folder
            </button>
          )}
        </div>
      )}
      <div class="card-row">
        <span class="saved" title={job.outputPath} draggable onDragStart={(e) => dragOut(e, job.outputPath)}>
          <span class="saved-label">Saved → </span>
          <ShortenedPath path={job.outputPath} />
        </span>
        <span class="size">{formatBytes(job.estOutputBytes)}</span>
      </div>
    </div>
  );
}
