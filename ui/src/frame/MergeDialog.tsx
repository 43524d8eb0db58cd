// The name of the file that the queued rasters are merged into, asked in a
// modal dialog of the page: the field takes the focus with its text
// selected, Enter merges, Escape cancels, Tab stays inside.
import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { isMergeable } from "../store/merge";
import { mergeNameProblem, suggestedMergeName } from "../store/merge-name";
import type { JobStore } from "../store/store";
import { moveFocusAround } from "../ui/focus-ring";
import "./replace-dialog.css";
import "./merge-dialog.css";

export interface MergeDialogProps {
  count: number;
  suggested: string;
  onMerge(name: string): void;
  onCancel(): void;
}

export function MergeDialog({ count, suggested, onMerge, onCancel }: MergeDialogProps) {
  const [name, setName] = useState(suggested);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, []);
  const problem = mergeNameProblem(name);
  const onKeyDown = (e: JSX.TargetedKeyboardEvent<HTMLFormElement>) => {
    if (e.key === "Escape") {
      e.preventDefault();
      onCancel();
    } else if (e.key === "Tab") {
      moveFocusAround(e, e.currentTarget, "input, button:not([disabled])");
    }
  };
  // The field's own value: a submission may come before the last keystroke's render.
  const onSubmit = (e: Event) => {
    e.preventDefault();
    const typed = field.current?.value ?? name;
    if (mergeNameProblem(typed) === "") onMerge(typed.trim());
  };
  return (
    <div class="modal-layer">
      <form
        class="modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="merge-title"
        aria-describedby="merge-text"
        onKeyDown={onKeyDown}
        onSubmit={onSubmit}
      >
        <h2 id="merge-title" class="modal-title">
          Merge into one
        </h2>
        <p id="merge-text" class="modal-text">
          The {count} queued rasters become one mosaic, converted as one file. Where they overlap, the later file in
          the list wins.
        </p>
        <label class="merge-name">
          <span>Name of the merged file</span>
          <input
            ref={field}
            type="text"
            value={name}
            spellcheck={false}
            aria-invalid={problem !== ""}
            onInput={(e) => setName(e.currentTarget.value)}
          />
        </label>
        <p class="merge-problem" role="status">
          {problem}
        </p>
        <div class="modal-buttons">
          <button type="button" class="btn" onClick={onCancel}>
            Cancel
          </button>
          <button type="submit" class="btn primary" disabled={problem !== ""}>
            Merge
          </button>
        </div>
      </form>
    </div>
  );
}

/** The question for the rasters queued when it is asked; they are merged when it is answered. */
export function MergeQuestion({ store, onClose }: { store: JobStore; onClose(): void }) {
  const [members] = useState(() => store.getState().jobs.filter(isMergeable));
  return (
    <MergeDialog
      count={members.length}
      suggested={suggestedMergeName(members)}
      onCancel={onClose}
      onMerge={(name) => {
        store.mergeQueued(name);
        onClose();
      }}
    />
  );
}
