// One job of the queue: what inspection found, the options while it
// waits, and the progress and outcome of its conversion.
import type { JobStore } from "../store/store";
import { formatBytes } from "../text/bytes";
import { hasCrs, inputCrsText } from "../text/crs";
import { is3dKind, kindLabel } from "../text/labels";
import type { Job } from "../types";
import { MapButton } from "../map/MapButton";
import { memo } from "../ui/memo";
import { AssignCrs, DoneResult, FailureDetails, JobProgress, MergeMembers, VectorLayers } from "./CardParts";
import { JobOptions } from "./JobOptions";

/** One entry of the meta line; the entries after the first begin with a dimmed "•". */
function MetaPart({ first, title, children }: { first: boolean; title?: string; children: string }) {
  return (
    <span class="meta-part" title={title}>
      {!first && (
        <span class="dot" aria-hidden="true">
          •
        </span>
      )}
      {children}
    </span>
  );
}

function MetaLine({ job }: { job: Job }) {
  if (job.status === "validating") return <div class="card-meta">Inspecting…</div>;
  const parts: { key: string; text: string; title?: string }[] = [
    { key: "kind", text: kindLabel(job.kind) },
    { key: "size", text: formatBytes(job.sizeBytes) },
  ];
  if (job.detail !== "") parts.push({ key: "detail", text: job.detail });
  if (hasCrs(job)) parts.push({ key: "crs", text: inputCrsText(job), title: "Input coordinate system" });
  return (
    <div class="card-meta">
      <div class="meta-parts">
        {parts.map(({ key, text, title }, i) => (
          <MetaPart key={key} first={i === 0} title={title}>
            {text}
          </MetaPart>
        ))}
      </div>
    </div>
  );
}

const BADGES: Partial<Record<Job["status"], { text: string; tone: string }>> = {
  ready: { text: "✓ Ready", tone: "ok" },
  done: { text: "✓ Done", tone: "ok" },
  error: { text: "Failed", tone: "danger" },
  cancelled: { text: "Cancelled", tone: "muted" },
};

function CardActions({ job, store }: { job: Job; store: JobStore }) {
  const badge = BADGES[job.status];
  return (
    <div class="card-actions">
      {badge && <span class={`badge ${badge.tone}`}>{badge.text}</span>}
      {(job.status === "cancelled" || job.status === "error") && (
        <button type="button" class="btn small" onClick={() => void store.retry(job.id)}>
          Try again
        </button>
      )}
      <MapButton job={job} />
      {job.status === "converting" ? (
        <button type="button" class="btn small" onClick={() => store.cancel(job.id)}>
          Cancel
        </button>
      ) : (
        <button type="button" class="icon-btn" aria-label="Remove" onClick={() => store.remove(job.id)}>
          ✕
        </button>
      )}
    </div>
  );
}

function ReadyBox({ job, store, running }: CardProps) {
  return (
    <div class="box ok ready-box">
      <span>
        ✓ Already a {is3dKind(job.kind) ? "3D Tiles archive" : "Cloud-Optimized GeoTIFF"} —{" "}
        <strong>ready to use in Orvane as-is</strong>. No conversion needed.
      </span>
      <button type="button" class="btn small" disabled={running} onClick={() => store.enableConversion(job.id)}>
        Re-process…
      </button>
    </div>
  );
}

interface CardProps {
  job: Job;
  running: boolean;
  store: JobStore;
}

function JobCardView({ job, running, store }: CardProps) {
  const showNote = job.note !== "" && (job.status === "ready" || job.status === "queued");
  return (
    <article class={job.status === "invalid" ? "card invalid" : "card"} data-status={job.status} data-id={job.id}>
      <div class="card-head">
        <div class="card-title">
          <div class="card-name">{job.fileName}</div>
          <MetaLine job={job} />
        </div>
        <CardActions job={job} store={store} />
      </div>
      {job.status === "invalid" && <div class="box danger">{job.validation.message}</div>}
      {job.status === "invalid" && <FailureDetails detail={job.validation.detail} />}
      {job.status === "invalid" && job.validation.code === "no_crs" && (
        <AssignCrs job={job} store={store} running={running} />
      )}
      {job.members && <MergeMembers job={job} store={store} running={running} />}
      {showNote && <div class="box warn">⚠ {job.note}</div>}
      {job.status === "ready" && <ReadyBox job={job} store={store} running={running} />}
      {job.status === "queued" && <VectorLayers job={job} store={store} running={running} />}
      {job.status === "queued" && <JobOptions job={job} store={store} running={running} />}
      {job.status === "converting" && <JobProgress job={job} />}
      {job.status === "done" && job.outputPath && <DoneResult job={{ ...job, outputPath: job.outputPath }} />}
      {job.status === "done" && job.resultNote && <div class="box warn">⚠ {job.resultNote}</div>}
      {job.status === "error" && job.message && <div class="box danger">{job.message}</div>}
      {job.status === "error" && <FailureDetails detail={job.failureDetail} />}
    </article>
  );
}

export const JobCard = memo(JobCardView);
