// The panel through which files and folders enter the job list.
import { useEffect, useRef, useState } from "preact/hooks";
import { isInsideApp, listenTo, nativeBridge, signalReady } from "../platform/bridge";
import { openDialog, reportFailure } from "../platform/dialogs";
import type { JobStore } from "../store/store";
import { memo } from "../ui/memo";
import { ACCEPTED_EXTENSIONS, ACCEPT_LIST, browserFileRecords, sortPaths } from "./normalize";
import { RASTER_SIDE_EXTENSIONS } from "./raster-sides";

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
        if (paths.length > 0) void addPaths(store, paths, false);
      }
    });
    signalReady();
    return unlisten;
  }, [store]);
}

/**
 * Adds the paths that can be handled; the store's notice names the others.
 * A Shapefile's companions dropped after its .shp go with its card, and a
 * raster's .prj or .tfw with the raster's.
 */
async function addPaths(store: JobStore, paths: readonly string[], folderMode: boolean): Promise<void> {
  const listed = store.getState().jobs.map((job) => job.filePath);
  const { records, unsupported, loneParts, rasterSides } = sortPaths(paths, folderMode, listed);
  if (records.length > 0 || unsupported.length > 0 || loneParts.length > 0 || rasterSides.length > 0) {
    await store.addFiles(records, unsupported, loneParts, rasterSides);
  }
}

/**
 * The page's own drag events anywhere in the window: in a plain browser they
 * add the dropped files; inside the window the native events do that, and
 * these only keep the page from opening the file.
 */
function usePageDragDrop(store: JobStore, inApp: boolean, setDragging: (on: boolean) => void): void {
  useEffect(() => {
    const over = (e: DragEvent) => {
      e.preventDefault();
      if (!inApp) setDragging(true);
    };
    const leave = (e: DragEvent) => {
      // Leaving for another element of the page is not leaving the window.
      if (!inApp && e.relatedTarget === null) setDragging(false);
    };
    const drop = (e: DragEvent) => {
      e.preventDefault();
      setDragging(false);
      if (inApp) return;
      const files = e.dataTransfer?.files;
      if (files && files.length > 0) void store.addFiles(browserFileRecords(files));
    };
    document.addEventListener("dragenter", over);
    document.addEventListener("dragover", over);
    document.addEventListener("dragleave", leave);
    document.addEventListener("drop", drop);
    return () => {
      document.removeEventListener("dragenter", over);
      document.removeEventListener("dragover", over);
      document.removeEventListener("dragleave", leave);
      document.removeEventListener("drop", drop);
    };
  }, [store, inApp]);
}

async function chooseFiles(store: JobStore): Promise<void> {
  try {
    // A raster's .prj and .tfw may be chosen with it.
    const extensions = [...ACCEPTED_EXTENSIONS, ...RASTER_SIDE_EXTENSIONS];
    const paths = await openDialog({ multiple: true, filters: [{ name: "Maps", extensions }] });
    await addPaths(store, paths, false);
  } catch (err) {
    reportFailure("Couldn't open the file chooser", err);
  }
}

async function chooseTilesetFolders(store: JobStore): Promise<void> {
  try {
    const paths = await openDialog({ directory: true, multiple: true, title: "Choose a 3D Tiles tileset folder" });
    await addPaths(store, paths, true);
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
      <br />
      Vector data: <code>.gpkg</code>, <code>.shp</code>, <code>.geojson</code>, <code>.fgb</code>, <code>.kml</code>,{" "}
      <code>.gpx</code>, <code>.csv</code>, <code>.osm.pbf</code> and more → vector PMTiles.
    </p>
  );
}

export const DROP_HEADLINE = "Drop rasters, vector data, tile packages, 3D Tiles or point clouds";

interface DropZoneProps {
  store: JobStore;
  /** Once the list has cards the zone folds into a slim bar and the list gets the room. */
  compact: boolean;
}

function DropZoneView({ store, compact }: DropZoneProps) {
  const [dragging, setDragging] = useState(false);
  const picker = useRef<HTMLInputElement>(null);
  const inApp = isInsideApp();
  useWindowDragDrop(store, setDragging);
  usePageDragDrop(store, inApp, setDragging);

  const onPicked = (e: Event) => {
    const input = e.currentTarget as HTMLInputElement;
    const records = browserFileRecords(input.files ?? []);
    input.value = "";
    if (records.length > 0) void store.addFiles(records);
  };
  const onChooseFiles = () => {
    if (inApp) void chooseFiles(store);
    else picker.current?.click();
  };
  const buttons = (
    <div class="drop-buttons">
      <button type="button" class={compact ? "btn primary small" : "btn primary"} onClick={onChooseFiles}>
        Choose files
      </button>
      {inApp && (
        <button type="button" class={compact ? "btn quiet small" : "btn quiet"} onClick={() => void chooseTilesetFolders(store)}>
          Choose 3D Tiles folder
        </button>
      )}
    </div>
  );
  const classes = ["drop-zone", compact ? "compact" : "", dragging ? "dragging" : ""].filter(Boolean).join(" ");

  return (
    <section class={classes}>
      {compact ? (
        <>
          <span class="drop-icon" aria-hidden="true">
            🗺️
          </span>
          <span class="drop-title" title={DROP_HEADLINE}>
            Drop more files anywhere
          </span>
          <span class="drop-sub">or</span>
          {buttons}
        </>
      ) : (
        <>
          <div class="drop-icon" aria-hidden="true">
            🗺️
          </div>
          <h2 class="drop-title">{DROP_HEADLINE}</h2>
          <p class="drop-sub">or pick one or more files from your computer</p>
          {buttons}
          <FormatsNote />
        </>
      )}
      {!inApp && (
        <input ref={picker} type="file" multiple accept={ACCEPT_LIST} hidden onChange={onPicked} data-testid="file-picker" />
      )}
      {compact && dragging && (
        <div class="drop-overlay" aria-hidden="true">
          <span>Drop to add</span>
        </div>
      )}
    </section>
  );
}

export const DropZone = memo(DropZoneView);
