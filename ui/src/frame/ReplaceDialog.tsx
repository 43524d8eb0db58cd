// The question before a run would replace files that were not made in this
// session: Replace, Keep both (the new file gets " (2)"), or Skip. A modal
// dialog of the page: it takes the focus, Tab stays inside it, Escape skips.
import type { JSX } from "preact";
import { useEffect, useRef } from "preact/hooks";
import type { JobStore, ReplaceAnswer, ReplaceQuestion } from "../store/store";
import { moveFocusAround } from "../ui/focus-ring";
import "./replace-dialog.css";

const NAMES_SHOWN = 4;

export function replaceQuestionText(files: readonly string[]): string {
  const names = files.length <= NAMES_SHOWN ? files.join(", ") : `${files.slice(0, NAMES_SHOWN).join(", ")} and ${files.length - NAMES_SHOWN} more`;
  return files.length === 1
    ? `${names} is there already and was not made here.`
    : `${files.length} files are there already and were not made here: ${names}.`;
}

export function ReplaceDialog({ store, question }: { store: JobStore; question: ReplaceQuestion }) {
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    panel.current?.querySelector<HTMLButtonElement>("button.primary")?.focus();
  }, []);
  const choose = (answer: ReplaceAnswer) => store.answer(answer);
  const onKeyDown = (e: JSX.TargetedKeyboardEvent<HTMLDivElement>) => {
    if (e.key === "Escape") {
      e.preventDefault();
      choose("skip");
    } else if (e.key === "Tab") {
      moveFocusAround(e, e.currentTarget, "button");
    }
  };
  const one = question.files.length === 1;
  return (
    <div class="modal-layer">
      <div class="modal" role="dialog" aria-modal="true" aria-labelledby="replace-title" ref={panel} onKeyDown={onKeyDown}>
        <h2 id="replace-title" class="modal-title">
          Replace {one ? "the existing file" : "the existing files"}?
        </h2>
        <p class="modal-text">{replaceQuestionText(question.files)}</p>
        <div class="modal-buttons">
          <button type="button" class="btn" onClick={() => choose("skip")}>
            Skip
          </button>
          <button type="button" class="btn" onClick={() => choose("replace")}>
            Replace
          </button>
          <button type="button" class="btn primary" onClick={() => choose("keep-both")}>
            Keep both
          </button>
        </div>
      </div>
    </div>
  );
}
