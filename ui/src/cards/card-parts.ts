// The parts of a job card that the window's first paint does without, in
// one chunk loaded on demand (their hosts are in CardParts.tsx).
import "./card-parts.css";

export { AssignCrs } from "./AssignCrs";
export { DoneResult } from "./DoneResult";
export { FailureDetailsBody } from "./FailureDetails";
export { JobHints } from "./JobHints";
export { JobProgress } from "./JobProgress";
export { MergeMembers } from "./MergeMembers";
export { RasterTileOptions } from "./RasterTileOptions";
export { VectorLayers } from "./VectorLayers";
export { ZoomRange } from "./ZoomRange";
