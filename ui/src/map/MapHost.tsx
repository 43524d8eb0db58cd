// Loads the map panel's code the first time a map is opened, so that the
// first paint of the window never pays for the mapping library.
import type { ComponentType } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { type MapTarget, closeMap, useMapTarget } from "./map-state";

type Panel = ComponentType<{ target: MapTarget; onClose: () => void; shaded?: boolean }>;
let loaded: Panel | null = null;

export function MapHost() {
  const target = useMapTarget();
  const [panel, setPanel] = useState<Panel | null>(loaded);
  const [failure, setFailure] = useState("");
  // Whether the shade was shown while the code loaded: the panel keeps it.
  const shaded = useRef(false);
  useEffect(() => {
    if (!target || panel) return;
    import("./MapPanel")
      .then((module) => {
        loaded = module.MapPanel;
        setPanel(() => module.MapPanel);
      })
      .catch((error: unknown) => setFailure(`the map could not be loaded: ${String(error)}`));
  }, [target, panel]);
  if (!target) {
    shaded.current = false;
    return null;
  }
  if (failure) {
    return (
      <div class="map-layer" role="alert">
        <div class="map-panel map-failure">
          {failure}
          <button type="button" class="btn small" onClick={closeMap}>
            Close
          </button>
        </div>
      </div>
    );
  }
  if (!panel) {
    shaded.current = true;
    return <div class="map-layer" aria-busy="true" />;
  }
  const Loaded = panel;
  return <Loaded target={target} onClose={closeMap} shaded={shaded.current} />;
}
