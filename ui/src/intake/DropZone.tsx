// The panel through which files and folders enter the job list.
import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { isInsideApp, listenTo, nativeBridge, signalReady } from "../platform/bridge";
import { openDialog, reportFailure } from "../platform/dialogs";
import type { JobStore } from "../store/store";
import { memo } from "../ui/memo";
import { ACCEPTED_EXTENSIONS, ACCEPT_LIST, browserFileRecords, normalizePaths } from "./normalize";

interface DragDropPayload {
  type: "enter" | "over" | "leave" | "drop";
  paths: string[];
}

function isDragDropPayload(value: unknown): value is DragDropPayload {
  return typeof value === "object" && value !== null && typeof (value as DragDropPayload).type === "string";
}

/** Subscribes to the window's own drag-and-drop events while the zone is shown. */
function useWindowDragDrop(store: JobStore, setDragging: (on: boolean) => void): void {
  useEffect(() => {
    const bridge = nativeBridge();
    if (!bridge) return;
    const unlisten = listenTo(bridge, "window:drag-drop", (payload) => {
      if (!isDragDropPayload(payload)) return;
      if (payload.type === "enter" || payload.type === "over") setDragging(true);
      else if (payload.type === "leave") setDragging(false);
      else if (payload.type === "drop") {
        setDragging(false);
        const paths = Array.isArray(payload.paths) ? payload.paths : [];
        if (paths.length > 0) void store.addFiles(normalizePaths(paths, false));
      }
    });
    signalReady();
    return unlisten;
  }, [store]);
}

async function chooseFiles(store: JobStore): Promise<void> {
  try {
    const paths = await openDialog({ multiple: true, filters: [{ name: "Maps", extensions: ACCEPTED_EXTENSIONS }] });
    const records = normalizePaths(paths, false);
    if (records.length > 0) await store.addFiles(records);
  } catch (err) {
    reportFailure("Couldn't open the file chooser", err);
  }
}

async function chooseTilesetFolders(store: JobStore): Promise<void> {
  try {
    const paths = await openDialog({ directory: true, multiple: true, title: "Choose a 3D Tiles tileset folder" });
    const records = normalizePaths(paths, true);
    if (records.length > 0) await store.addFiles(records);
  } catch (err) {
    reportFailure("Couldn't open the folder chooser", err);
  }
}

function FormatsNote() {
  return (
    <p class="drop-note">
      <code>.tif</code> <code>.tiff</code> GeoTIFF — must have a coordinate system. Also accepts COG, <code>.mbtiles</code>
      , and Esri <code>.tpk</code>/<code>.tpkx</code> tile packages.
      <br />
      3D Tiles: a tileset folder, a zipped one, or a <code>.3tz</code> → packed into one <code>.3tz</code> archive.{" "}
      <code>.las</code>/<code>.laz</code> point clouds → tiled to a <code>.3tz</code>.
    </p>
  );
}

function DropZoneView({ store }: { store: JobStore }) {
  const [dragging, setDragging] = useState(false);
  const picker = useRef<HTMLInputElement>(null);
  const inApp = isInsideApp();
  useWindowDragDrop(store, setDragging);

  const onDragOver = (e: JSX.TargetedDragEvent<HTMLElement>) => {
    e.preventDefault();
    if (!inApp) setDragging(true);
  };
  const onDragLeave = (e: JSX.TargetedDragEvent<HTMLElement>) => {
    const next = e.relatedTarget as Node | null;
    if (!inApp && !(next && e.currentTarget.contains(next))) setDragging(false);
  };
  const onDrop = (e: JSX.TargetedDragEvent<HTMLElement>) => {
    e.preventDefault();
    setDragging(false);
    // Inside the window the native drop event has already added the paths.
    if (inApp) return;
    const files = e.dataTransfer?.files;
    if (files && files.length > 0) void store.addFiles(browserFileRecords(files));
  };
  const onPicked = (e: JSX.TargetedEvent<HTMLInputElement>) => {
    const input = e.currentTarget;
    const records = browserFileRecords(input.files ?? []);
    input.value = "";
    if (records.length > 0) void store.addFiles(records);
  };
  const onChooseFiles = () => {
    if (inApp) void chooseFiles(store);
    else picker.current?.click();
  };

  return (
    <section
      class={dragging ? "drop-zone dragging" : "drop-zone"}
      onDragEnter={onDragOver}
      onDragOver={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
    >
      <div class="drop-icon" aria-hidden="true">
        🗺️
      </div>
      <h2 class="drop-title">Drop GeoTIFFs to tile</h2>
      <p class="drop-sub">or pick one or more files from your computer</p>
      <div class="drop-buttons">
        <button type="button" class="btn primary" onClick={onChooseFiles}>
          Choose files
        </button>
        {inApp && (
          <button type="button" class="btn quiet" onClick={() => void chooseTilesetFolders(store)}>
            Choose 3D Tiles folder
          </button>
        )}
      </div>
      {!inApp && (
        <input ref={picker} type="file" multiple accept={ACCEPT_LIST} hidden onChange={onPicked} data-testid="file-picker" />
      )}
      <FormatsNote />
    </section>
  );
}

export const DropZone = memo(DropZoneView);
