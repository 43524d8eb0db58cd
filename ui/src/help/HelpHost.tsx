// Loads the help panel's code and styles the first time it is opened (or
// when the window is idle before), so that the window's start carries none
// of its text.
import type { UpdateState } from "../update/update-check";
import { lazyPart } from "../ui/lazy-part";

export interface HelpProps {
  update: UpdateState;
  onCheck: () => void;
  onClose: () => void;
}

const panel = lazyPart<HelpProps>("the help", () => import("./HelpPanel").then((m) => m.HelpPanel));

export const HelpHost = panel.Host;
export const preloadHelp = panel.preload;
