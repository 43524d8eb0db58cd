// The coordinate system a user gives a file that has none: typed as an EPSG
// code, checked and applied by inspecting the file again with it.
import { useState } from "preact/hooks";
import type { JobStore } from "../store/store";
import type { Job } from "../types";

interface AssignProps {
  job: Job;
  store: JobStore;
  running: boolean;
}

export function AssignCrs({ job, store, running }: AssignProps) {
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const submit = async (e: Event) => {
    e.preventDefault();
    setBusy(true);
    try {
      await store.assignCrs(job.id, text);
    } finally {
      setBusy(false);
    }
  };
  return (
    <form class="assign-crs" onSubmit={submit}>
      <label class="control">
        <span class="caption">Coordinate system</span>
        <input
          type="text"
          class="crs-field"
          placeholder="EPSG code, e.g. 2992"
          value={text}
          disabled={running || busy}
          onInput={(e) => setText(e.currentTarget.value)}
        />
      </label>
      <button type="submit" class="btn small" disabled={running || busy || text.trim() === ""}>
        Assign
      </button>
      {job.crsError !== "" && <div class="crs-error">{job.crsError}</div>}
    </form>
  );
}
