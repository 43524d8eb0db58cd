// Loads the merge question's code the first time it is asked, so that the
// window's start carries none of it, and merges when it is answered.
import type { ComponentType } from "preact";
import { useEffect, useState } from "preact/hooks";
import { isMergeable, suggestedMergeName } from "../store/merge";
import type { JobStore } from "../store/store";
import type { MergeDialogProps } from "./MergeDialog";

type Dialog = ComponentType<MergeDialogProps>;
let loaded: Dialog | null = null;

export function MergeHost({ store, onClose }: { store: JobStore; onClose(): void }) {
  const [dialog, setDialog] = useState<Dialog | null>(() => loaded);
  const [members] = useState(() => store.getState().jobs.filter(isMergeable));
  useEffect(() => {
    if (dialog) return;
    import("./MergeDialog")
      .then((module) => {
        loaded = module.MergeDialog;
        setDialog(() => module.MergeDialog);
      })
      .catch(onClose);
  }, [dialog]);
  if (!dialog) return null;
  const Loaded = dialog;
  return (
    <Loaded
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
