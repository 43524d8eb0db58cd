// The help panel: what the application does, its version and the update
// check, how to use it and what it accepts.
import { useEffect } from "preact/hooks";
import "./help.css";
import { openExternal } from "../platform/links";
import type { UpdateState } from "../update/update-check";
import { APP_VERSION } from "../version";

interface HelpPanelProps {
  update: UpdateState;
  onCheck: () => void;
  onClose: () => void;
}

function VersionLine({ update, onCheck }: Omit<HelpPanelProps, "onClose">) {
  if (update.state === "error") return <FailedCheck message={update.message} onCheck={onCheck} />;
  let tail = null;
  if (update.state === "current") tail = " — the latest version.";
  else if (update.state === "checking") tail = " — checking for updates…";
  else if (update.state === "available") {
    tail = (
      <>
        {" — "}
        <strong>v{update.manifest.version}</strong> is available.
      </>
    );
  }
  return (
    <>
      <div class="version-line">
        <span class="version-text">
          You have <strong>v{APP_VERSION}</strong>
          {tail}
        </span>
        {update.state === "available" ? (
          <button type="button" class="btn primary small" onClick={() => openExternal(update.manifest.url)}>
            Download
          </button>
        ) : (
          <button type="button" class="btn small" disabled={update.state === "checking"} onClick={onCheck}>
            Check for updates
          </button>
        )}
      </div>
      {update.state === "available" && update.manifest.highlights.length > 0 && (
        <ul class="highlights">
          {update.manifest.highlights.map((line, i) => (
            <li key={i}>{line}</li>
          ))}
        </ul>
      )}
    </>
  );
}

/** A check that failed says so first; the version follows. */
function FailedCheck({ message, onCheck }: { message: string; onCheck: () => void }) {
  return (
    <div class="version-line">
      <span class="version-text">
        Couldn’t check for updates ({message}). You have <strong>v{APP_VERSION}</strong>.
      </span>
      <button type="button" class="btn small" onClick={onCheck}>
        Check for updates
      </button>
    </div>
  );
}

function HowToUse() {
  return (
    <>
      <h3 class="help-heading">How to use</h3>
      <ol>
        <li>
          Drag files in, or click <strong>Choose files</strong>.
        </li>
        <li>
          Pick the output format and zoom range (defaults to <strong>all levels</strong>).
        </li>
        <li>
          Output is saved next to each input file by default — use <strong>Save to → Change…</strong> to pick one
          folder for everything. Then click <strong>Convert all</strong>.
        </li>
        <li>Add as many files as you like — they convert one after another.</li>
      </ol>
    </>
  );
}

function SupportedInputs() {
  return (
    <>
      <h3 class="help-heading">Supported inputs</h3>
      <ul>
        <li>
          <strong>GeoTIFF / TIFF</strong> → COG (default) or PMTiles — the main use
        </li>
        <li>
          <strong>COG</strong> → validated as-is, or re-tiled to PMTiles
        </li>
        <li>
          <strong>MBTiles</strong> → PMTiles (fast repack)
        </li>
        <li>
          <strong>Esri tile packages</strong> → PMTiles — <code>.tpkx</code> (current format) and <code>.tpk</code>{" "}
          (legacy). Web Mercator, 256&nbsp;px caches only. If a <code>.tpk</code> uses a non-standard tiling scheme,
          re-export it as <code>.tpkx</code> from ArcGIS Pro.
        </li>
        <li>
          <strong>LAS / LAZ point clouds</strong> → <code>.3tz</code> (3D Tiles archive) — any coordinate system
          recorded in the file
        </li>
        <li>
          <strong>3D Tiles</strong> (a tileset folder, <code>.zip</code> or <code>.3tz</code>) → one indexed{" "}
          <code>.3tz</code>
        </li>
        <li>
          Raster files <strong>must have a coordinate system</strong>. If a <code>.prj</code>/<code>.tfw</code>{" "}
          sidecar came with a <code>.tif</code>, keep it in the same folder.
        </li>
      </ul>
    </>
  );
}

function MoreInfo() {
  return (
    <>
      <h3 class="help-heading">COG vs PMTiles</h3>
      <p>
        <strong>COG</strong> keeps the original pixels and is the recommended default for imagery and data rasters.{" "}
        <strong>PMTiles</strong> renders a fixed image pyramid — good for self-contained basemap-style overlays, but
        it's lossy (WebP/JPEG) and slower to produce. For most rasters it is smaller than the COG.
      </p>
      <h3 class="help-heading">Supported systems</h3>
      <ul>
        <li>Linux (64-bit): the Debian 12 package</li>
      </ul>
      <h3 class="help-heading">Minimum hardware</h3>
      <ul>
        <li>4 GB RAM (8 GB recommended for files over ~1 GB)</li>
        <li>Dual-core CPU (more cores = faster)</li>
        <li>
          Free disk space of at least <strong>2–3×</strong> the largest file you're converting
        </li>
      </ul>
      <h3 class="help-heading">Good to know</h3>
      <ul>
        <li>Large rasters can take a few minutes — progress is shown per file.</li>
        <li>Size estimates are approximate until the file is written.</li>
        <li>No internet connection is required (it’s only used to check for updates).</li>
      </ul>
    </>
  );
}

export function HelpPanel({ update, onCheck, onClose }: HelpPanelProps) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);
  return (
    <div class="help-layer" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <aside class="help-panel" role="dialog" aria-modal="true" aria-labelledby="help-title">
        <button type="button" class="icon-btn help-close" aria-label="Close help" onClick={onClose}>
          ✕
        </button>
        <h2 id="help-title" class="help-title">
          Help &amp; info
        </h2>
        <p class="muted">
          Turn <strong>GeoTIFFs / TIFFs</strong> into Orvane-ready tiles (Cloud-Optimized GeoTIFFs), right on your
          machine. Also handles COG, MBTiles, Esri tile packages, 3D Tiles and LAS/LAZ point clouds. Nothing is
          uploaded.
        </p>
        <h3 class="help-heading">Version</h3>
        <VersionLine update={update} onCheck={onCheck} />
        <HowToUse />
        <SupportedInputs />
        <MoreInfo />
      </aside>
    </div>
  );
}
