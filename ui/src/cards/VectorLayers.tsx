// The layers of vector data on its card: name, geometry type and feature
// count, each with a box to leave it out of the conversion.
import type { JobStore } from "../store/store";
import type { Job, LayerSummary } from "../types";

interface VectorLayersProps {
  job: Job;
  store: JobStore;
  running: boolean;
}

function countText(layer: LayerSummary): string {
  if (layer.featureCount === null) return "count unknown";
  const n = layer.featureCount.toLocaleString("en-US");
  if (layer.featureCountEstimated) return `about ${n} features`;
  return layer.featureCount === 1 ? "1 feature" : `${n} features`;
}

export function VectorLayers({ job, store, running }: VectorLayersProps) {
  if (job.kind !== "vector" || job.layers.length === 0) return null;
  const editable = job.status === "queued" && !running;
  const written = job.layers.length - job.leftOutLayers.length;
  return (
    <fieldset class="vector-layers">
      <legend class="caption">
        Layers ({written} of {job.layers.length})
      </legend>
      <ul>
        {job.layers.map((layer) => {
          const included = !job.leftOutLayers.includes(layer.name);
          const last = included && written === 1;
          return (
            <li key={layer.name}>
              <label title={last ? "At least one layer is written" : undefined}>
                <input
                  type="checkbox"
                  checked={included}
                  disabled={!editable || last}
                  onChange={(e) => store.setLayerIncluded(job.id, layer.name, e.currentTarget.checked)}
                />
                <span class="layer-name">{layer.name}</span>
                <span class="layer-facts">
                  {layer.geometryType || "no geometry type"} · {countText(layer)}
                </span>
              </label>
            </li>
          );
        })}
      </ul>
    </fieldset>
  );
}
