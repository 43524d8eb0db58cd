// Loads the replace question's code the first time it is asked (or when the
// window is idle before), so that the window's start carries none of it.
import type { JobStore, ReplaceQuestion } from "../store/store";
import { lazyPart } from "../ui/lazy-part";

const dialog = lazyPart<{ store: JobStore; question: ReplaceQuestion }>(
  "the replace question",
  () => import("./ReplaceDialog").then((m) => m.ReplaceDialog),
  // Without its code the question cannot be shown: the run keeps the existing files.
  { failed: ({ store }) => store.answer("skip") },
);

export const ReplaceHost = dialog.Host;
export const preloadReplace = dialog.preload;
