// The options of a queued job: output format, output coordinate system,
// zoom range and the size estimate, with the hints that go with them.
import type { JSX } from "preact";
import { topZoom } from "../store/estimate";
import type { JobStore } from "../store/store";
import { formatAboutBytes } from "../text/bytes";
import { WEB_MERCATOR_TEXT, isWebMercator, outputCrsText } from "../text/crs";
import { is3dKind, isTiledOutput, outputLabel } from "../text/labels";
import type { Job } from "../types";
import { JobHints, TileOptions, ZoomRange, isRasterToPmtiles } from "./CardParts";

interface OptionsProps {
  job: Job;
  store: JobStore;
  running: boolean;
}

function OutputControl({ job, store, running }: OptionsProps) {
  if (job.outputs.length > 1) {
    return (
      <label class="control">
        <span class="caption">Output</span>
        <select
          value={job.outputFormat}
          disabled={running}
          onChange={(e) => store.setOutputFormat(job.id, e.currentTarget.value)}
        >
          {job.outputs.map((format) => (
            <option key={format} value={format}>
              {outputLabel(format)}
            </option>
          ))}
        </select>
      </label>
    );
  }
  return <span class="control-text">Output: {outputLabel(job.outputFormat)}</span>;
}

function OutputCrsControl({ job, store, running }: OptionsProps) {
  if (job.outputFormat === "cog" && !isWebMercator(job)) {
    return (
      <label class="control">
        <span class="caption">Output CRS</span>
        <select
          value={job.reproject ? (job.webAligned ? "aligned" : "webmercator") : "same"}
          disabled={running}
          onChange={(e) => {
            const choice = e.currentTarget.value;
            store.setReproject(job.id, choice !== "same");
            store.setWebAligned(job.id, choice === "aligned");
          }}
        >
          <option value="same">Same as input{job.crsName !== "" ? ` — ${job.crsName}` : ""}</option>
          <option value="webmercator">{WEB_MERCATOR_TEXT}</option>
          <option value="aligned">Web Mercator, aligned to map tiles</option>
        </select>
      </label>
    );
  }
  return (
    <span class="control-text" title="Output coordinate system">
      Output CRS: {outputCrsText(job)}
    </span>
  );
}

/** The range "All zoom levels" makes, where inspection knows it; else 0 to 16. */
function allLevels(job: Job): { min: number; max: number } {
  return job.nativeMaxZoom !== null ? { min: job.minZoomFloor ?? 0, max: job.nativeMaxZoom } : { min: 0, max: topZoom(job) };
}

function ZoomControl({ job, store, running }: OptionsProps) {
  const all = job.zoom.min === null && job.zoom.max === null;
  const onAll = (e: JSX.TargetedEvent<HTMLInputElement>) => {
    if (e.currentTarget.checked) store.setZoom(job.id, { min: null, max: null });
    else store.setZoom(job.id, allLevels(job));
  };
  return (
    <span class="control zoom">
      <label class="check">
        <input type="checkbox" checked={all} disabled={running} onChange={onAll} />
        All zoom levels
      </label>
      {!all && <ZoomRange job={job} store={store} running={running} />}
    </span>
  );
}

export function JobOptions(props: OptionsProps) {
  const { job } = props;
  const flat = !is3dKind(job.kind);
  return (
    <>
      <div class="controls">
        <OutputControl {...props} />
        {flat && <OutputCrsControl {...props} />}
        {flat && isTiledOutput(job.outputFormat) && <ZoomControl {...props} />}
        <span class="estimate">
          Output size <strong>{formatAboutBytes(job.estOutputBytes)}</strong>
        </span>
      </div>
      {isRasterToPmtiles(job) && <TileOptions {...props} />}
      <JobHints job={job} />
    </>
  );
}
