import { describe, expect, it } from "vitest";
import { CommandFailed, ConversionCancelled } from "../../src/backend/backend";
import { createNativeBackend } from "../../src/backend/native";
import type { OrvaneBridge } from "../../src/platform/bridge";
import { newJob } from "../../src/store/job";
import { mergedJob } from "../../src/store/merge";
import type { ConvertOptions } from "../../src/types";

/** An in-page bridge like the window's: commands answered by the test, events sent to listeners. */
function fakeBridge() {
  const calls: { command: string; args?: Record<string, unknown> }[] = [];
  const listeners = new Map<string, Set<(p: unknown) => void>>();
  let settleConvert: { resolve(v: unknown): void; reject(e: unknown): void } | null = null;
  let cancelFails = false;
  const bridge: OrvaneBridge = {
    invoke(command, args) {
      calls.push({ command, args });
      if (command === "convert_file") return new Promise((resolve, reject) => (settleConvert = { resolve, reject }));
      if (command === "cancel_file" && cancelFails) return Promise.reject(new Error("cancel refused"));
      if (command === "inspect_path") return Promise.reject(new Error("gdalinfo failed: boom"));
      return Promise.resolve(null);
    },
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
    ready() {},
  };
  return {
    bridge,
    calls,
    listenerCount: (event: string) => listeners.get(event)?.size ?? 0,
    send: (event: string, payload: unknown) => listeners.get(event)?.forEach((h) => h(payload)),
    answer: (value: unknown) => settleConvert!.resolve(value),
    failWith: (text: string) => settleConvert!.reject(new Error(text)),
    failCancel: () => (cancelFails = true),
  };
}

const options: ConvertOptions = {
  outputFormat: "pmtiles",
  reproject: false,
  zoom: { min: 2, max: 9 },
  outputDir: "/out",
  assignCrs: null,
};
const job = { ...newJob("map.tif-1-7", { name: "map.tif", path: "/in/map.tif", sizeBytes: 0 }), kind: "geotiff" };

function start(f: ReturnType<typeof fakeBridge>, controller = new AbortController(), given = options) {
  const progress: [number, string][] = [];
  const backend = createNativeBackend(f.bridge);
  const result = backend.convert(job, given, (fr, st) => progress.push([fr, st]), controller.signal);
  return { result, progress, controller };
}

describe("native backend", () => {
  it("listens before converting, keeps its own job's progress and sends the zoom range", async () => {
    const f = fakeBridge();
    const { result, progress } = start(f);
    expect(f.listenerCount("convert:progress")).toBe(1);
    expect(f.calls).toEqual([
      {
        command: "convert_file",
        args: {
          req: {
            id: "map.tif-1-7",
            inputPath: "/in/map.tif",
            kind: "geotiff",
            outputFormat: "pmtiles",
            outputDir: "/out",
            reproject: false,
            minZoom: 2,
            maxZoom: 9,
            assignCrs: null,
          },
        },
      },
    ]);
    f.send("convert:progress", { id: "other-2-5", fraction: 0.9, stage: "Packing PMTiles" });
    f.send("convert:progress", { id: "map.tif-1-7", fraction: 0.45, stage: "Rendering tile pyramid" });
    f.send("convert:progress", { id: "map.tif-1-7", fraction: 1, stage: "Done" });
    f.answer({ outputPath: "/out/map.pmtiles", outputBytes: 2048, note: "3 damaged tiles were left out." });
    await expect(result).resolves.toEqual({
      outputPath: "/out/map.pmtiles",
      outputBytes: 2048,
      note: "3 damaged tiles were left out.",
    });
    expect(progress).toEqual([
      [0.45, "Rendering tile pyramid"],
      [1, "Done"],
    ]);
    expect(f.listenerCount("convert:progress")).toBe(0);
  });

  it("sends a merged job as its first member with the members and the name", async () => {
    const f = fakeBridge();
    const member = (name: string) => ({ ...newJob(`${name}-1`, { name, path: `/in/${name}`, sizeBytes: 5 }), kind: "geotiff" });
    const merged = mergedJob("ortho-9-5", "ortho", [member("a.tif"), member("b.tif")]);
    void createNativeBackend(f.bridge).convert(merged, options, () => undefined, new AbortController().signal);
    const req = f.calls[0]!.args!.req as Record<string, unknown>;
    expect(req.inputPath).toBe("/in/a.tif");
    expect(req.kind).toBe("geotiff");
    expect(req.merge).toEqual({ name: "ortho", members: ["/in/a.tif", "/in/b.tif"] });
  });

  it.each([
    ["lower case", "cancelled", ConversionCancelled],
    ["mixed case inside a longer text", "pmtiles failed: Cancelled by user", ConversionCancelled],
    ["an ordinary failure", "gdal_translate failed: disk full", Error],
  ])("a failure text with %s", async (_label, text, kind) => {
    const f = fakeBridge();
    const { result } = start(f);
    f.failWith(text);
    const err = await result.catch((e: unknown) => e);
    expect(err).toBeInstanceOf(kind);
    if (kind === Error) expect(err).not.toBeInstanceOf(ConversionCancelled);
    if (kind === Error) expect((err as Error).message).toBe(text);
    expect(f.listenerCount("convert:progress")).toBe(0);
  });

  it("cancels through cancel_file and ends as cancelled whatever the native text, even when cancel_file fails", async () => {
    const f = fakeBridge();
    f.failCancel();
    const { result, controller } = start(f);
    controller.abort();
    expect(f.calls.map((c) => c.command)).toEqual(["convert_file", "cancel_file"]);
    expect(f.calls[1]!.args).toEqual({ id: "map.tif-1-7" });
    f.failWith("gdalwarp failed: killed");
    await expect(result).rejects.toBeInstanceOf(ConversionCancelled);
    expect(f.listenerCount("convert:progress")).toBe(0);
  });

  it("invokes nothing when cancelled before it starts", async () => {
    const f = fakeBridge();
    const controller = new AbortController();
    controller.abort();
    const { result } = start(f, controller);
    await expect(result).rejects.toBeInstanceOf(ConversionCancelled);
    expect(f.calls).toEqual([]);
    expect(f.listenerCount("convert:progress")).toBe(0);
  });

  it("does not call cancel_file after the conversion ended", async () => {
    const f = fakeBridge();
    const { result, controller } = start(f);
    f.answer({ outputPath: "/out/map.pmtiles", outputBytes: 1 });
    await result;
    controller.abort();
    expect(f.calls.map((c) => c.command)).toEqual(["convert_file"]);
  });

  it.each([
    ["all zoom levels and no assigned CRS", { min: null, max: null }, null],
    ["a single level and an assigned CRS", { min: 7, max: 7 }, "EPSG:32618"],
  ])("sends %s", async (_label, zoom, assignCrs) => {
    const f = fakeBridge();
    const { result } = start(f, new AbortController(), { ...options, zoom, assignCrs });
    const req = (f.calls[0]!.args as { req: Record<string, unknown> }).req;
    expect([req.minZoom, req.maxZoom, req.assignCrs]).toEqual([zoom.min, zoom.max, assignCrs]);
    f.answer({ outputPath: "/out/map.pmtiles", outputBytes: 1 });
    await result;
  });

  it("parts a failure's sentence (its first line) from the engine's text after it", async () => {
    const f = fakeBridge();
    const { result } = start(f);
    await Promise.resolve();
    f.failWith("“map.tif” is no longer there.\ngdal_translate failed: ERROR 4: /in/map.tif: No such file or directory");
    const failure = await result.catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(CommandFailed);
    expect((failure as CommandFailed).message).toBe("“map.tif” is no longer there.");
    expect((failure as CommandFailed).detail).toBe("gdal_translate failed: ERROR 4: /in/map.tif: No such file or directory");
  });

  it("inspects with the assigned coordinate system only when one is given", async () => {
    const f = fakeBridge();
    const backend = createNativeBackend(f.bridge);
    await backend.inspect({ name: "a.tif", path: "/a.tif", sizeBytes: 0 }, "EPSG:2992").catch(() => undefined);
    expect(f.calls).toEqual([{ command: "inspect_path", args: { path: "/a.tif", assignCrs: "EPSG:2992" } }]);
  });

  it("rejects an inspection with the command's failure text", async () => {
    const f = fakeBridge();
    await expect(createNativeBackend(f.bridge).inspect({ name: "a.tif", path: "/a.tif", sizeBytes: 0 })).rejects.toThrow(
      "gdalinfo failed: boom",
    );
    expect(f.calls).toEqual([{ command: "inspect_path", args: { path: "/a.tif" } }]);
  });
});

describe("listenTo", () => {
  it("unsubscribes from a bridge whose listen answers a promise, also before it settles", async () => {
    const { listenTo } = await import("../../src/platform/bridge");
    const removed: string[] = [];
    let settle!: (off: () => void) => void;
    const bridge = {
      listen: () => new Promise<() => void>((resolve) => (settle = resolve)),
    } as unknown as OrvaneBridge;
    const stop = listenTo(bridge, "window:drag-drop", () => {});
    stop();
    settle(() => removed.push("window:drag-drop"));
    await Promise.resolve();
    await Promise.resolve();
    expect(removed).toEqual(["window:drag-drop"]);
  });
});
