// Warnings and hints under a queued job's options.
import { is3dKind, isPointCloudKind, isTiledOutput } from "../text/labels";
import type { Job } from "../types";

function ThreeDHint({ kind }: { kind: string }) {
  if (isPointCloudKind(kind)) {
    return (
      <div class="hint">
        Tiles the point cloud into 3D Tiles (reprojected from its coordinate system onto the globe) and packs it into
        one <code>.3tz</code> — it streams level-of-detail in Orvane, so even very large surveys stay smooth.
      </div>
    );
  }
  if (kind === "3tz") {
    return (
      <div class="hint">
        Repacks the archive and rebuilds its <code>@3dtilesIndex1@</code> lookup index (useful if another tool wrote it
        without one). Saved as <code>_repack.3tz</code>.
      </div>
    );
  }
  return (
    <div class="hint">
      Packs the tileset into one <code>.3tz</code> file with a lookup index — drop it into Orvane, and it syncs to the
      cloud and shares like any other layer.
    </div>
  );
}

const TILE_PACKAGES = new Set(["mbtiles", "tpk", "tpkx"]);

/** "Tiles above z9 are enlarged from z9 (×8 at z12).", or null when no level is enlarged. */
export function enlargedText(job: Pick<Job, "kind" | "outputFormat" | "nativeMaxZoom" | "zoom">): string | null {
  const native = job.nativeMaxZoom;
  const top = job.zoom.max;
  if (TILE_PACKAGES.has(job.kind) || job.outputFormat !== "pmtiles" || native === null || top === null) return null;
  if (top <= native) return null;
  return `Tiles above z${native} are enlarged from z${native} (×${2 ** (top - native)} at z${top}).`;
}

export function JobHints({ job }: { job: Job }) {
  const beyondTop =
    TILE_PACKAGES.has(job.kind) &&
    isTiledOutput(job.outputFormat) &&
    job.nativeMaxZoom !== null &&
    job.zoom.max !== null &&
    job.zoom.max > job.nativeMaxZoom;
  const enlarged = enlargedText(job);
  return (
    <>
      {enlarged !== null && <div class="hint enlarged">{enlarged}</div>}
      {beyondTop && (
        <div class="hint">
          The package's highest level is z{job.nativeMaxZoom}: the output stops there (tiles are never enlarged).
        </div>
      )}
      {job.dataRaster && job.outputFormat === "pmtiles" && (
        <div class="box warn">
          ⚠ This is a {job.bandSummary || "data"} raster. PMTiles bakes it to a fixed image — you'll lose stretch &amp;
          styling in the app. Use <strong>COG</strong> to keep it editable.
        </div>
      )}
      {job.kind === "cog" && job.outputFormat === "cog" && (
        <div class="hint">
          Re-tiles with a full overview pyramid + DEFLATE compression (useful to rebuild missing overviews, recompress, or
          repair a malformed COG). Saved as <code>_cog</code> so your original is kept.
        </div>
      )}
      {is3dKind(job.kind) && <ThreeDHint kind={job.kind} />}
    </>
  );
}
