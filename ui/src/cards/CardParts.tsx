// Hosts for the card parts whose code is loaded on demand (card-parts.ts):
// a conversion's progress, a done card's result, a failure's details, the
// tile options' body, the zoom range's fields, the hints under the options,
// the layers of vector data, the coordinate system to assign and a merge's
// members. The window fetches them right after its first paint, before any
// inspection can answer, so a card shows them in its first render; the
// folded parts draw their summary line at once in any case.
import type { JobStore } from "../store/store";
import type { Job } from "../types";
import { lazyPart } from "../ui/lazy-part";

interface PartProps {
  job: Job;
  store: JobStore;
  running: boolean;
}

const parts = () => import("./card-parts");

const doneResult = lazyPart("a done card's result", () => parts().then((m) => m.DoneResult));
const failureDetails = lazyPart("a failure's details", () => parts().then((m) => m.FailureDetailsBody));
const jobHints = lazyPart("a card's hints", () => parts().then((m) => m.JobHints));
const jobProgress = lazyPart("a conversion's progress", () => parts().then((m) => m.JobProgress));
const tileOptions = lazyPart<PartProps>("the tile options", () => parts().then((m) => m.RasterTileOptions));
const zoomRange = lazyPart<PartProps>("the zoom range", () => parts().then((m) => m.ZoomRange));
const vectorLayers = lazyPart<PartProps>("the layers of vector data", () => parts().then((m) => m.VectorLayers));
const assignCrs = lazyPart<PartProps>("the coordinate system field", () => parts().then((m) => m.AssignCrs));
const mergeMembers = lazyPart<PartProps>("a merge's members", () => parts().then((m) => m.MergeMembers));

export const DoneResult = doneResult.Host;
export const JobProgress = jobProgress.Host;
export const JobHints = jobHints.Host;
export const VectorLayers = vectorLayers.Host;
export const ZoomRange = zoomRange.Host;
export const AssignCrs = assignCrs.Host;
export const MergeMembers = mergeMembers.Host;

export function isRasterToPmtiles(job: Job): boolean {
  return job.outputFormat === "pmtiles" && (job.kind === "geotiff" || job.kind === "cog");
}

/** A raster's PMTiles options, folded away under "Tile options". */
export function TileOptions(props: PartProps) {
  return (
    <details class="tile-options">
      <summary>Tile options</summary>
      <tileOptions.Host {...props} />
    </details>
  );
}

/** The engine's text behind a failed card's sentence, folded away under "Details". */
export function FailureDetails({ detail }: { detail: string | undefined }) {
  if (!detail) return null;
  return (
    <details class="failure-details">
      <summary>Details</summary>
      <failureDetails.Host detail={detail} />
    </details>
  );
}

/** Fetches the code of every part ahead of need. */
export function preloadCardParts(): Promise<unknown> {
  return Promise.all([doneResult, jobProgress, jobHints, failureDetails, tileOptions, zoomRange, vectorLayers, assignCrs, mergeMembers].map((part) => part.preload()));
}
