// Points the user to the web map once files are ready.
import { openExternal } from "../platform/links";
import { WEB_MAP_URL } from "../settings";

interface HandoffProps {
  usable: number;
  onDismiss: () => void;
}

export function HandoffBanner({ usable, onDismiss }: HandoffProps) {
  const one = usable === 1;
  return (
    <div class="banner handoff" role="status">
      <span class="check-mark" aria-hidden="true">
        ✓
      </span>
      <span class="banner-text">
        <strong>{one ? "Your file is" : `${usable} files are`} ready for Orvane.</strong> Open Orvane and drag{" "}
        {one ? "it" : "them"} onto your map to add {one ? "it as a layer" : "them as layers"}.
      </span>
      <button type="button" class="btn primary" onClick={() => openExternal(WEB_MAP_URL)}>
        Open Orvane ↗
      </button>
      <button type="button" class="icon-btn" aria-label="Dismiss" title="Dismiss" onClick={onDismiss}>
        ✕
      </button>
    </div>
  );
}
