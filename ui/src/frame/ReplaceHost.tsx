// Loads the replace question's code the first time it is asked, so that the
// window's start carries none of it.
import type { ComponentType } from "preact";
import { useEffect, useState } from "preact/hooks";
import type { JobStore, ReplaceQuestion } from "../store/store";

type Dialog = ComponentType<{ store: JobStore; question: ReplaceQuestion }>;
let loaded: Dialog | null = null;

export function ReplaceHost(props: { store: JobStore; question: ReplaceQuestion }) {
  const [dialog, setDialog] = useState<Dialog | null>(() => loaded);
  useEffect(() => {
    if (dialog) return;
    import("./ReplaceDialog")
      .then((module) => {
        loaded = module.ReplaceDialog;
        setDialog(() => module.ReplaceDialog);
      })
      // Without its code the question cannot be shown: the run keeps the existing files.
      .catch(() => props.store.answer("skip"));
  }, [dialog]);
  if (!dialog) return null;
  const Loaded = dialog;
  return <Loaded {...props} />;
}
