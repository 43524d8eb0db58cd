// Loads the merge question's code the first time it is asked (or when the
// window is idle before), so that the window's start carries none of it.
import type { JobStore } from "../store/store";
import { lazyPart } from "../ui/lazy-part";

const question = lazyPart<{ store: JobStore; onClose(): void }>(
  "the merge question",
  () => import("./MergeDialog").then((m) => m.MergeQuestion),
  { failed: ({ onClose }) => onClose() },
);

export const MergeHost = question.Host;
export const preloadMerge = question.preload;
