// Shown under the header when a newer version is published.
import { openExternal } from "../platform/links";
import type { Manifest } from "../update/manifest";
import { APP_VERSION } from "../version";

interface UpdateBannerProps {
  manifest: Manifest;
  onWhatsNew: () => void;
  onDismiss: () => void;
}

export function UpdateBanner({ manifest, onWhatsNew, onDismiss }: UpdateBannerProps) {
  return (
    <div class="banner update" role="status">
      <span class="banner-text">
        <strong>Version {manifest.version}</strong> is available (you have v{APP_VERSION}).
      </span>
      <div class="spacer" />
      <button type="button" class="btn primary" onClick={() => openExternal(manifest.url)}>
        Download
      </button>
      <button type="button" class="btn" onClick={onWhatsNew}>
        What’s new
      </button>
      <button type="button" class="icon-btn" aria-label="Dismiss" title="Dismiss" onClick={onDismiss}>
        ✕
      </button>
    </div>
  );
}
