// The card's way into the map panel: "Preview" shows a finished job's output,
// "Show on map" an accepted input.
import type { Job } from "../types";
import { openMap } from "./map-state";

export function MapButton({ job }: { job: Job }) {
  const output = job.status === "done" && job.outputPath ? job.outputPath : null;
  // A merge's footprint is all of its members', not the first one's: it shows once made.
  const accepted = (job.status === "ready" || job.status === "queued") && !job.members;
  if (!output && !accepted) return null;
  const label = output ? "Preview" : "Show on map";
  return (
    <button
      type="button"
      class="btn small map-btn"
      onClick={(event) =>
        openMap({
          path: output ?? job.filePath,
          name: output ? (output.split("/").pop() ?? output) : job.fileName,
          kind: output ? "output" : job.kind,
          detail: job.detail,
          assignCrs: output ? null : job.assignedCrs,
          opener: event.currentTarget,
        })
      }
    >
      {label}
    </button>
  );
}
