// Loads the merge question's code the first time it is asked (or when the
// window is idle before), so that the window's start carries none of it,
// and merges when it is answered.
import { useState } from "preact/hooks";
import { isMergeable, suggestedMergeName } from "../store/merge";
import type { JobStore } from "../store/store";
import { lazyPart } from "../ui/lazy-part";

const dialog = lazyPart("the merge question", () => import("./MergeDialog").then((m) => m.MergeDialog), {
  failed: ({ onCancel }) => onCancel(),
});

export const preloadMerge = dialog.preload;

export function MergeHost({ store, onClose }: { store: JobStore; onClose(): void }) {
  const [members] = useState(() => store.getState().jobs.filter(isMergeable));
  return (
    <dialog.Host
      count={members.length}
      suggested={suggestedMergeName(members)}
      onCancel={onClose}
      onMerge={(name) => {
        store.mergeQueued(name);
        onClose();
      }}
    />
  );
}
