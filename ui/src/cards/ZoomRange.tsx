// The two zoom levels of a range the user sets, shown once "All zoom levels"
// is unticked.
import { useState } from "preact/hooks";
import { topZoom } from "../store/estimate";
import type { JobStore } from "../store/store";
import { MAX_ZOOM, zoomInputValue } from "../text/zoom";
import type { Job } from "../types";

interface ZoomFieldProps {
  value: number;
  label: string;
  disabled: boolean;
  onCommit: (value: number) => void;
}

/**
 * A zoom level the user types freely; it is read, clamped and handed on
 * only when committed (Enter, the arrows, or leaving the field), so that the
 * other end never moves while a number is half typed.
 */
function ZoomField({ value, label, disabled, onCommit }: ZoomFieldProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const commit = (text: string) => {
    setDraft(null);
    onCommit(zoomInputValue(text));
  };
  return (
    <input
      type="number"
      class="zoom-field"
      min={0}
      max={MAX_ZOOM}
      value={draft ?? String(value)}
      disabled={disabled}
      aria-label={label}
      onInput={(e) => setDraft(e.currentTarget.value)}
      onChange={(e) => commit(e.currentTarget.value)}
      onBlur={(e) => draft !== null && commit(e.currentTarget.value)}
      onKeyDown={(e) => e.key === "Enter" && commit(e.currentTarget.value)}
    />
  );
}

export function ZoomRange({ job, store, running }: { job: Job; store: JobStore; running: boolean }) {
  const field = (end: "min" | "max", value: number, label: string) => (
    <ZoomField
      value={value}
      label={label}
      disabled={running}
      onCommit={(level) => store.setZoom(job.id, { [end]: level })}
    />
  );
  return (
    <span class="zoom-range">
      z{field("min", job.zoom.min ?? 0, "Lowest zoom level")}–{field("max", topZoom(job), "Highest zoom level")}
    </span>
  );
}
