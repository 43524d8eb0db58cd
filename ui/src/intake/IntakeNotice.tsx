// The notice naming the files the last intake did not add.
import type { JobStore } from "../store/store";
import { memo } from "../ui/memo";

function IntakeNoticeView({ store, text }: { store: JobStore; text: string }) {
  return (
    <div class="notice" role="status">
      <span class="notice-text">{text}</span>
      <button type="button" class="icon-btn" aria-label="Dismiss" title="Dismiss" onClick={() => store.dismissNotice()}>
        ✕
      </button>
    </div>
  );
}

export const IntakeNotice = memo(IntakeNoticeView);
