// The text behind a failed card's sentence, inside its "Details"
// disclosure: the engine's own words as selectable text and a "Copy"
// button, for a bug report or a search.
import { useState } from "preact/hooks";
import "./failure-details.css";

/** Copies through the clipboard interface, else through a selection of the text. */
async function copyText(text: string, from: HTMLElement | null): Promise<boolean> {
  try {
    if (navigator.clipboard && window.isSecureContext) {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch {
    // Refused: try the selection below.
  }
  if (!from) return false;
  const selection = window.getSelection();
  if (!selection) return false;
  const range = document.createRange();
  range.selectNodeContents(from);
  selection.removeAllRanges();
  selection.addRange(range);
  try {
    return document.execCommand("copy");
  } catch {
    return false;
  }
}

export function FailureDetailsBody({ detail }: { detail: string }) {
  const [copied, setCopied] = useState(false);
  const [textNode, setTextNode] = useState<HTMLElement | null>(null);
  const copy = async () => {
    const done = await copyText(detail, textNode);
    setCopied(done);
    if (done) window.setTimeout(() => setCopied(false), 1500);
  };
  return (
    <div class="failure-details-body">
      <pre class="failure-details-text" ref={setTextNode}>
        {detail}
      </pre>
      <button type="button" class="btn small" onClick={() => void copy()}>
        {copied ? "Copied" : "Copy"}
      </button>
    </div>
  );
}
