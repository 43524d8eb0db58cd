// The options of a queued job: output format, output coordinate system,
// zoom range and the size estimate, with the hints that go with them.
import type { JSX } from "preact";
import { topZoom } from "../store/estimate";
import type { JobStore } from "../store/store";
import { formatBytes } from "../text/bytes";
import { WEB_MERCATOR_TEXT, isWebMercator, outputCrsText } from "../text/crs";
import { is3dKind, outputLabel } from "../text/labels";
import { MAX_ZOOM, zoomInputValue } from "../text/zoom";
import type { Job } from "../types";
import { JobHints } from "./JobHints";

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
          value={job.reproject ? "webmercator" : "same"}
          disabled={running}
          onChange={(e) => store.setReproject(job.id, e.currentTarget.value === "webmercator")}
        >
          <option value="same">Same as input{job.crsName !== "" ? ` — ${job.crsName}` : ""}</option>
          <option value="webmercator">{WEB_MERCATOR_TEXT}</option>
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

function ZoomControl({ job, store, running }: OptionsProps) {
  const all = job.zoom.min === null && job.zoom.max === null;
  const onAll = (e: JSX.TargetedEvent<HTMLInputElement>) => {
    if (e.currentTarget.checked) store.setZoom(job.id, { min: null, max: null });
    else store.setZoom(job.id, { min: 0, max: topZoom(job) });
  };
  const field = (end: "min" | "max", value: number, label: string) => (
    <input
      type="number"
      class="zoom-field"
      min={0}
      max={MAX_ZOOM}
      value={value}
      disabled={running}
      aria-label={label}
      onInput={(e) => store.setZoom(job.id, { [end]: zoomInputValue(e.currentTarget.value) })}
    />
  );
  return (
    <span class="control zoom">
      <label class="check">
        <input type="checkbox" checked={all} disabled={running} onChange={onAll} />
        All zoom levels
      </label>
      {!all && (
        <span class="zoom-range">
          z{field("min", job.zoom.min ?? 0, "Lowest zoom level")}–
          {field("max", topZoom(job), "Highest zoom level")}
        </span>
      )}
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
        {flat && job.outputFormat === "pmtiles" && <ZoomControl {...props} />}
        <span class="estimate">
          Est. output <strong>{formatBytes(job.estOutputBytes)}</strong>
        </span>
      </div>
      <JobHints job={job} />
    </>
  );
}
