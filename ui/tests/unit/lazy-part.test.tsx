import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { lazyPart } from "../../src/ui/lazy-part";

function Part({ word }: { word: string }) {
  return <b>{word}</b>;
}

function deferred() {
  let resolve!: (part: typeof Part) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<typeof Part>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

const root = document.createElement("div");
document.body.append(root);
afterEach(() => act(() => render(null, root)));

const flush = () => act(async () => void (await new Promise((r) => setTimeout(r, 0))));

describe("a part loaded on demand", () => {
  it("draws its fallback until the code comes, then the part", async () => {
    const load = deferred();
    const part = lazyPart("the part", () => load.promise, { fallback: ({ word }) => <i>{word}</i> });
    act(() => render(<part.Host word="hello" />, root));
    expect(root.innerHTML).toBe("<i>hello</i>");
    load.resolve(Part);
    await flush();
    expect(root.innerHTML).toBe("<b>hello</b>");
  });

  it("draws a preloaded part in its very first render, and loads its code once", async () => {
    const load = vi.fn(() => Promise.resolve(Part));
    const part = lazyPart("the part", load, { fallback: () => <i>not yet</i> });
    await part.preload();
    act(() => render(<part.Host word="at once" />, root));
    expect(root.innerHTML).toBe("<b>at once</b>");
    act(() => render(<part.Host word="again" />, root));
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("tells its host when the code cannot be loaded, and a later host asks again", async () => {
    const failedFor: string[] = [];
    const loads = [deferred(), deferred()];
    let n = 0;
    const part = lazyPart("the part", () => loads[n++]!.promise, { failed: ({ word }) => failedFor.push(word) });
    act(() => render(<part.Host word="first" />, root));
    loads[0]!.reject(new Error("gone"));
    await flush();
    expect(failedFor).toEqual(["first"]);
    expect(root.innerHTML).toBe("");
    act(() => render(null, root));
    act(() => render(<part.Host word="second" />, root));
    loads[1]!.resolve(Part);
    await flush();
    expect(root.innerHTML).toBe("<b>second</b>");
    expect(n).toBe(2);
  });
});
