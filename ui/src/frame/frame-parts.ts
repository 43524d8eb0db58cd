// The parts of the frame that the window's first paint does without, in one
// chunk loaded on demand (their hosts are in FrameParts.tsx): the banners,
// the run's line in the footer, what is said when a run ends, and the
// update check.
import "./frame-parts.css";

export { batchEndNotice } from "./batch";
export { BatchLine } from "./BatchLine";
export { HandoffBanner } from "./HandoffBanner";
export { UpdateBanner } from "./UpdateBanner";
export { runUpdateCheck } from "../update/update-check";
