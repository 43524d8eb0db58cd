// Loads the help panel's code and styles the first time it is opened, so
// that the window's start carries none of its text.
import type { ComponentType } from "preact";
import { useEffect, useState } from "preact/hooks";
import type { UpdateState } from "../update/update-check";

export interface HelpProps {
  update: UpdateState;
  onCheck: () => void;
  onClose: () => void;
}

type Panel = ComponentType<HelpProps>;
let loaded: Panel | null = null;

export function HelpHost(props: HelpProps) {
  const [panel, setPanel] = useState<Panel | null>(() => loaded);
  useEffect(() => {
    if (panel) return;
    import("./HelpPanel")
      .then((module) => {
        loaded = module.HelpPanel;
        setPanel(() => module.HelpPanel);
      })
      .catch((error: unknown) => console.error(`the help could not be loaded: ${String(error)}`));
  }, [panel]);
  if (!panel) return null;
  const Loaded = panel;
  return <Loaded {...props} />;
}
