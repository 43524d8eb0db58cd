// The name of a merge's file: the one it is offered and what a name may not
// be (used by the merge question alone, which is loaded on demand).
import type { Job } from "../types";

function stem(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

/** The longest start the members' names share, without separators at its end; "mosaic" when too short. */
export function suggestedMergeName(members: readonly Pick<Job, "fileName">[]): string {
  const stems = members.map((m) => stem(m.fileName));
  let shared = stems[0] ?? "";
  for (const s of stems.slice(1)) {
    let i = 0;
    while (i < shared.length && i < s.length && shared[i] === s[i]) i++;
    shared = shared.slice(0, i);
  }
  shared = shared.replace(/[\s_.\-(]+$/, "");
  return shared.length >= 2 ? shared : "mosaic";
}

/** What is wrong with a name for the merged file, as a sentence; "" when nothing. */
export function mergeNameProblem(name: string): string {
  if (name.trim() === "") return "Give the merged file a name.";
  if (/[\\/]/.test(name)) return "A name can't hold a slash: the file goes to the folder under “Save to”.";
  if (name === "." || name === "..") return "Choose a name other than “.” or “..”.";
  if (/[\u0000-\u001f\u007f]/.test(name)) return "A name can't hold control characters.";
  return "";
}
