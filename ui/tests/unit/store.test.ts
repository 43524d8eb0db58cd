import { describe, expect, it } from "vitest";
import { estimateOutputBytes } from "../../src/store/estimate";
import { createJobStore } from "../../src/store/store";
import type { IntakeRecord } from "../../src/types";
import { FakeBackend, inspection, settle } from "./fake-backend";

const file = (path: string, sizeBytes = 0): IntakeRecord => ({
  name: path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1),
  path,
  sizeBytes,
});

function setup() {
  const backend = new FakeBackend();
  const store = createJobStore(backend);
  const job = (path: string) => store.getState().jobs.find((j) => j.filePath === path)!;
  const statuses = () => store.getState().jobs.map((j) => `${j.fileName}:${j.status}`);
  return { backend, store, job, statuses };
}

/** Adds the files and answers each inspection with the given result. */
async function addInspected(s: ReturnType<typeof setup>, entries: [string, Parameters<typeof inspection>[0]][]) {
  const done = s.store.addFiles(entries.map(([path]) => file(path)));
  for (const [path, result] of entries) s.backend.answer(path, inspection(result));
  await done;
}

describe("addFiles", () => {
  it("gives ids of name, counter and name length, unique even for the same name", async () => {
    const { store } = setup();
    void store.addFiles([file("/data/map.tif"), file("/other/map.tif")]);
    void store.addFiles([file("C:\\maps\\été.tif")]);
    expect(store.getState().jobs.map((j) => j.id)).toEqual(["map.tif-1-7", "map.tif-2-7", "été.tif-3-7"]);
    expect(store.getState().jobs.every((j) => j.status === "validating")).toBe(true);
  });

  it.each<[string, string[][], string[], string[], string | null]>([
    ["every file new", [["/a.tif", "/b.tif"]], [], ["a.tif", "b.tif"], null],
    ["unsupported files named", [["/a.tif"]], ["notes.txt", "Layers.tar"], ["a.tif"], "2 files were not added: notes.txt, Layers.tar — not a supported type"],
    ["a file already listed is not added again", [["/a.tif"], ["/a.tif", "/b.tif"]], [], ["a.tif", "b.tif"], "1 file was not added: a.tif — already in the list"],
    ["the same file twice in one drop", [["/a.tif", "/a.tif"]], [], ["a.tif"], "1 file was not added: a.tif — already in the list"],
    ["both kinds in one notice", [["/a.tif"], ["/a.tif"]], ["x.jp2"], ["a.tif"], "2 files were not added: x.jp2 — not a supported type; a.tif — already in the list"],
    ["a long list is cut", [[]], ["1.txt", "2.txt", "3.txt", "4.txt", "5.txt", "6.txt", "7.txt"], [], "7 files were not added: 1.txt, 2.txt, 3.txt, 4.txt, 5.txt and 2 more — not a supported type"],
  ])("intake: %s", async (_label, drops, unsupported, names, notice) => {
    const { store } = setup();
    drops.forEach((paths, i) => void store.addFiles(paths.map((p) => file(p)), i === drops.length - 1 ? unsupported : []));
    expect(store.getState().jobs.map((j) => j.fileName)).toEqual(names);
    expect(store.getState().notice).toBe(notice);
    store.dismissNotice();
    expect(store.getState().notice).toBeNull();
  });

  it("inspects concurrently and applies results in arrival order", async () => {
    const s = setup();
    const added = s.store.addFiles([file("/a.tif"), file("/b.mbtiles")]);
    expect([...s.backend.inspections.keys()]).toEqual(["/a.tif", "/b.mbtiles"]);
    s.backend.answer("/b.mbtiles", inspection({ kind: "mbtiles", outputs: ["pmtiles"] }));
    await settle();
    expect(s.statuses()).toEqual(["a.tif:validating", "b.mbtiles:queued"]);
    s.backend.answer("/a.tif", inspection());
    await added;
    expect(s.statuses()).toEqual(["a.tif:queued", "b.mbtiles:queued"]);
  });

  it.each([
    ["accepted GeoTIFF", { kind: "geotiff" }, "queued"],
    ["accepted COG", { kind: "cog" }, "ready"],
    ["accepted .3tz", { kind: "3tz", outputs: ["3tz"] }, "ready"],
    ["accepted LAZ", { kind: "laz", outputs: ["3tz"] }, "queued"],
    ["rejected raster", { validation: { code: "no_crs", message: "no CRS" }, outputs: [] }, "invalid"],
  ])("%s becomes %s", async (_label, result, status) => {
    const s = setup();
    await addInspected(s, [["/in/x", result]]);
    expect(s.job("/in/x").status).toBe(status);
  });

  it("copies the inspection, picks the first output and keeps its own size when the result's is 0", async () => {
    const s = setup();
    const added = s.store.addFiles([file("/a.laz", 1_000_000), file("/b.tif", 500)]);
    s.backend.answer(
      "/a.laz",
      inspection({ kind: "laz", outputs: ["3tz"], sizeBytes: 0, epsg: null, crsName: "NAD83", detail: "5 points" }),
    );
    s.backend.answer("/b.tif", inspection({ outputs: [], validation: { code: "unsupported", message: "bad" }, sizeBytes: 0 }));
    await added;
    expect(s.job("/a.laz")).toMatchObject({
      kind: "laz",
      outputFormat: "3tz",
      sizeBytes: 1_000_000,
      estOutputBytes: 2_000_800,
      crsName: "NAD83",
      epsg: null,
      detail: "5 points",
    });
    expect(s.job("/b.tif")).toMatchObject({ outputFormat: "cog", status: "invalid", validation: { message: "bad" } });
  });

  it("turns a failed inspection into an invalid job with the failure text", async () => {
    const s = setup();
    const added = s.store.addFiles([file("/broken.tif")]);
    s.backend.answer("/broken.tif", new Error("gdalinfo failed: not a TIFF"));
    await added;
    expect(s.job("/broken.tif")).toMatchObject({
      status: "invalid",
      validation: { code: "unsupported", message: "gdalinfo failed: not a TIFF" },
    });
  });

  it("drops the result of a job removed while it was validating", async () => {
    const s = setup();
    const added = s.store.addFiles([file("/gone.tif")]);
    s.store.remove(s.job("/gone.tif").id);
    s.backend.answer("/gone.tif", inspection());
    await added;
    expect(s.store.getState().jobs).toEqual([]);
  });
});

describe("convertAll", () => {
  it("converts queued jobs one at a time, skips ready ones and carries the options", async () => {
    const s = setup();
    await addInspected(s, [
      ["/data/a.tif", {}],
      ["/data/ready_cog.tif", { kind: "cog" }],
      ["b.mbtiles", { kind: "mbtiles", outputs: ["pmtiles"] }],
    ]);
    s.store.setReproject(s.job("/data/a.tif").id, true);
    s.store.setZoom(s.job("/data/a.tif").id, { min: 3 });
    const loop = s.store.convertAll();
    const first = await s.backend.conversionStarted(1);
    expect(s.store.getState().running).toBe(true);
    expect(first.options).toEqual({ outputFormat: "cog", reproject: true, zoom: { min: 3, max: null }, outputDir: "/data", assignCrs: null });
    expect(s.backend.converts).toHaveLength(1);
    first.onProgress(0.5, "Writing Cloud-Optimized GeoTIFF");
    expect(s.job("/data/a.tif")).toMatchObject({ status: "converting", progress: 0.5, message: "Writing Cloud-Optimized GeoTIFF" });
    first.finish({ outputPath: "/data/a_cog.tif", outputBytes: 1234 });
    const second = await s.backend.conversionStarted(2);
    // A bare file name has no folder part: the output folder is empty.
    expect(second.options.outputDir).toBe("");
    second.finish();
    await loop;
    expect(s.job("/data/a.tif")).toMatchObject({
      status: "done",
      progress: 1,
      outputPath: "/data/a_cog.tif",
      estOutputBytes: 1234,
      message: undefined,
    });
    expect(s.job("/data/ready_cog.tif").status).toBe("ready");
    expect(s.store.getState().running).toBe(false);
  });

  it("sends every job to the chosen output folder", async () => {
    const s = setup();
    await addInspected(s, [["/data/a.tif", {}]]);
    s.store.setGlobalOutputDir("/exports");
    const loop = s.store.convertAll();
    (await s.backend.conversionStarted(1)).finish();
    await loop;
    expect(s.backend.converts[0]!.options.outputDir).toBe("/exports");
  });

  it("takes only the jobs queued when it starts; later, removed and re-queued jobs are handled", async () => {
    const s = setup();
    await addInspected(s, [
      ["/a.tif", {}],
      ["/b.tif", {}],
      ["/c_cog.tif", { kind: "cog" }],
    ]);
    const loop = s.store.convertAll();
    const first = await s.backend.conversionStarted(1);
    // Queued while running: waits for the next run.
    s.store.enableConversion(s.job("/c_cog.tif").id);
    await addInspected(s, [["/late.tif", {}]]);
    // Removed before the loop reaches it: skipped without a conversion.
    s.store.remove(s.job("/b.tif").id);
    // A second run while one is going returns at once.
    await s.store.convertAll();
    first.finish();
    await loop;
    expect(s.backend.converts.map((c) => c.job.filePath)).toEqual(["/a.tif"]);
    expect(s.statuses()).toEqual(["a.tif:done", "c_cog.tif:queued", "late.tif:queued"]);

    const next = s.store.convertAll();
    (await s.backend.conversionStarted(2)).finish();
    (await s.backend.conversionStarted(3)).finish();
    await next;
    expect(s.backend.converts.map((c) => c.job.filePath)).toEqual(["/a.tif", "/c_cog.tif", "/late.tif"]);
  });

  it("ends a job as cancelled, error or removed and carries on with the next", async () => {
    const s = setup();
    await addInspected(s, [
      ["/cancel.tif", {}],
      ["/fail.tif", {}],
      ["/remove.tif", {}],
      ["/ok.tif", {}],
    ]);
    const loop = s.store.convertAll();
    const cancelled = await s.backend.conversionStarted(1);
    cancelled.onProgress(0.3, "Writing Cloud-Optimized GeoTIFF");
    s.store.cancel(s.job("/cancel.tif").id);
    (await s.backend.conversionStarted(2)).fail("gdal_translate failed: disk full");
    const removed = await s.backend.conversionStarted(3);
    s.store.remove(s.job("/remove.tif").id);
    expect(removed.signal.aborted).toBe(true);
    (await s.backend.conversionStarted(4)).finish();
    await loop;
    expect(s.job("/cancel.tif")).toMatchObject({ status: "cancelled", message: undefined });
    expect(s.job("/fail.tif")).toMatchObject({ status: "error", message: "gdal_translate failed: disk full" });
    expect(s.job("/ok.tif").status).toBe("done");
    expect(s.store.getState().jobs.map((j) => j.fileName)).toEqual(["cancel.tif", "fail.tif", "ok.tif"]);
    // Cancelling after the ending reaches no handle.
    s.store.cancel(s.job("/cancel.tif").id);
  });

  it("tries a cancelled or failed job again: inspected again, its options kept, converted by the next run", async () => {
    const s = setup();
    await addInspected(s, [
      ["/cancel.tif", {}],
      ["/fail_cog.tif", { kind: "cog" }],
    ]);
    const cancelId = s.job("/cancel.tif").id;
    const failId = s.job("/fail_cog.tif").id;
    s.store.setOutputFormat(cancelId, "pmtiles");
    s.store.setZoom(cancelId, { min: 2, max: 5 });
    s.store.enableConversion(failId);
    const loop = s.store.convertAll();
    await s.backend.conversionStarted(1);
    s.store.cancel(cancelId);
    (await s.backend.conversionStarted(2)).fail("disk full");
    await loop;
    expect(s.statuses()).toEqual(["cancel.tif:cancelled", "fail_cog.tif:error"]);

    const again = [s.store.retry(cancelId), s.store.retry(failId)];
    expect(s.statuses()).toEqual(["cancel.tif:validating", "fail_cog.tif:validating"]);
    s.backend.answer("/cancel.tif", inspection());
    s.backend.answer("/fail_cog.tif", inspection({ kind: "cog" }));
    await Promise.all(again);
    // A COG that was asked to convert does not fall back to "ready".
    expect(s.statuses()).toEqual(["cancel.tif:queued", "fail_cog.tif:queued"]);
    expect(s.job("/cancel.tif")).toMatchObject({ outputFormat: "pmtiles", zoom: { min: 2, max: 5 }, message: undefined });
    expect(s.job("/fail_cog.tif").message).toBeUndefined();

    const next = s.store.convertAll();
    (await s.backend.conversionStarted(3)).finish();
    (await s.backend.conversionStarted(4)).finish();
    await next;
    expect(s.backend.converts[2]!.options).toMatchObject({ outputFormat: "pmtiles", zoom: { min: 2, max: 5 } });
    expect(s.job("/cancel.tif").made).toEqual({ outputFormat: "pmtiles", zoom: { min: 2, max: 5 }, crsText: "Web Mercator (EPSG:3857)" });
    // Done, queued and ready jobs have nothing to try again.
    await s.store.retry(cancelId);
    expect(s.job("/cancel.tif").status).toBe("done");
  });

  it.each<[string, "replace" | "keep-both" | "skip", string[], (boolean | undefined)[]]>([
    ["replace", "replace", ["/a.tif", "/b.tif"], [undefined, undefined]],
    ["keep both", "keep-both", ["/a.tif", "/b.tif"], [true, undefined]],
    ["skip", "skip", ["/b.tif"], [undefined]],
  ])("asks once before replacing a file not made here: %s", async (_label, answer, converted, keepBoth) => {
    const s = setup();
    await addInspected(s, [["/a.tif", {}], ["/b.tif", {}], ["/c.tif", {}]]);
    s.backend.existing.add("/out/a.tif");
    s.backend.existing.add("/out/c.tif");
    const loop = s.store.convertAll();
    await settle();
    expect(s.store.getState().question).toEqual({ files: ["a.tif", "c.tif"] });
    expect(s.backend.converts).toHaveLength(0);
    s.store.answer(answer);
    await settle();
    expect(s.store.getState().question).toBeNull();
    for (let i = 1; i <= converted.length + (answer === "skip" ? 0 : 1); i++) (await s.backend.conversionStarted(i)).finish();
    await loop;
    const paths = s.backend.converts.map((c) => c.job.filePath);
    expect(paths.filter((p) => p !== "/c.tif")).toEqual(converted);
    expect(s.backend.converts.filter((c) => c.job.filePath !== "/c.tif").map((c) => c.options.keepBoth)).toEqual(keepBoth);
    if (answer === "skip") expect(s.job("/a.tif").status).toBe("queued");
  });

  it("replaces quietly what this session made", async () => {
    const s = setup();
    await addInspected(s, [["/a.tif", {}]]);
    const first = s.store.convertAll();
    (await s.backend.conversionStarted(1)).finish();
    await first;
    s.backend.existing.add("/out/a.tif");
    await s.store.retry(s.job("/a.tif").id).catch(() => undefined);
    // Done jobs are not tried again; a new card for the same file is needed: re-add after clearing.
    s.store.clearFinished();
    await addInspected(s, [["/a.tif", {}]]);
    const again = s.store.convertAll();
    await settle();
    expect(s.store.getState().question).toBeNull();
    (await s.backend.conversionStarted(2)).finish();
    await again;
    expect(s.backend.converts[1]!.options.keepBoth).toBeUndefined();
  });

  it("clearFinished removes done, cancelled and error jobs and keeps the rest", async () => {
    const s = setup();
    await addInspected(s, [
      ["/done.tif", {}],
      ["/error.tif", {}],
      ["/cancelled.tif", {}],
      ["/bad.tif", { validation: { code: "no_crs", message: "x" }, outputs: [] }],
      ["/ready_cog.tif", { kind: "cog" }],
    ]);
    const loop = s.store.convertAll();
    (await s.backend.conversionStarted(1)).finish();
    (await s.backend.conversionStarted(2)).fail("boom");
    await s.backend.conversionStarted(3);
    s.store.cancel(s.job("/cancelled.tif").id);
    await loop;
    await addInspected(s, [["/queued.tif", {}]]);
    s.store.clearFinished();
    expect(s.statuses()).toEqual(["bad.tif:invalid", "ready_cog.tif:ready", "queued.tif:queued"]);
  });
});

describe("setters", () => {
  it("recompute the estimate on format and zoom changes but not on reprojection", async () => {
    const s = setup();
    await addInspected(s, [["/r.tif", { sizeBytes: 100_000, nativeMaxZoom: 9, minZoomFloor: 7 }]]);
    const id = s.job("/r.tif").id;
    const estimate = () => {
      const job = s.job("/r.tif");
      expect(job.estOutputBytes).toBe(estimateOutputBytes(job));
      return job.estOutputBytes!;
    };
    const cog = estimate();
    s.store.setOutputFormat(id, "pmtiles");
    const all = estimate();
    expect(all).not.toBe(cog);
    s.store.setZoom(id, { min: 0, max: 4 });
    expect(s.job("/r.tif").zoom).toEqual({ min: 0, max: 4 });
    const low = estimate();
    expect(low).toBeLessThan(all);
    s.store.setZoom(id, { max: 18 });
    expect(s.job("/r.tif").zoom).toEqual({ min: 0, max: 18 });
    const high = estimate();
    expect(high).toBeGreaterThan(all);
    s.store.setReproject(id, true);
    expect(s.job("/r.tif")).toMatchObject({ reproject: true, estOutputBytes: high });
  });

  it("keeps the lowest zoom level at or below the highest", () => {
    const s = setup();
    void s.store.addFiles([file("/r.tif")]);
    const id = s.job("/r.tif").id;
    const steps: [Partial<{ min: number | null; max: number | null }>, { min: number | null; max: number | null }][] = [
      [{ min: 3, max: 9 }, { min: 3, max: 9 }],
      [{ min: 12 }, { min: 12, max: 12 }],
      [{ max: 5 }, { min: 5, max: 5 }],
      [{ min: null, max: null }, { min: null, max: null }],
    ];
    for (const [change, want] of steps) {
      s.store.setZoom(id, change);
      expect(s.job("/r.tif").zoom).toEqual(want);
    }
  });

  it("estimates a tile package from the share of its tiles the range keeps", async () => {
    const s = setup();
    await addInspected(s, [
      ["/p.tpkx", { kind: "tpkx", outputs: ["pmtiles"], sizeBytes: 100000, nativeMaxZoom: 5, minZoomFloor: 0 }],
    ]);
    const id = s.job("/p.tpkx").id;
    expect(s.job("/p.tpkx").estOutputBytes).toBe(850 + 70000);
    s.store.setZoom(id, { min: 0, max: 4 }); // levels 0-4 of 0-5, each 2.5 times the one above
    expect(s.job("/p.tpkx").estOutputBytes).toBe(Math.round(850 + (70000 * (2.5 ** 5 - 1)) / (2.5 ** 6 - 1)));
    s.store.setZoom(id, { max: 9 }); // beyond the package: all of it
    expect(s.job("/p.tpkx").estOutputBytes).toBe(850 + 70000);
  });

  it("assigns a coordinate system by inspecting again and carries it into the conversion", async () => {
    const s = setup();
    await addInspected(s, [
      ["/bare.tif", { validation: { code: "no_crs", message: "no CRS" }, outputs: [], kind: "geotiff" }],
    ]);
    const id = s.job("/bare.tif").id;
    expect(s.job("/bare.tif").status).toBe("invalid");

    await s.store.assignCrs(id, "EPSG:"); // not a code: no inspection
    expect(s.job("/bare.tif").crsError).toBe("Enter an EPSG code, for example 2992 or EPSG:2992.");
    expect(s.backend.assignedCrs).toEqual([null]);

    const unknown = s.store.assignCrs(id, "999999");
    s.backend.answer("/bare.tif", new Error("unknown coordinate system: EPSG:999999 is not in GDAL's EPSG database"));
    await unknown;
    expect(s.job("/bare.tif")).toMatchObject({
      status: "invalid",
      crsError: "unknown coordinate system: EPSG:999999 is not in GDAL's EPSG database",
    });

    const known = s.store.assignCrs(id, " epsg:32618 ");
    s.backend.answer("/bare.tif", inspection({ kind: "geotiff", crsName: "WGS 84 / UTM zone 18N", epsg: 32618 }));
    await known;
    expect(s.backend.assignedCrs).toEqual([null, "EPSG:999999", "EPSG:32618"]);
    expect(s.job("/bare.tif")).toMatchObject({ status: "queued", assignedCrs: "EPSG:32618", crsError: "", epsg: 32618 });

    const converting = s.store.convertAll();
    const call = await s.backend.conversionStarted(1);
    expect(call.options.assignCrs).toBe("EPSG:32618");
    call.finish();
    await converting;
  });

  it("reads a raster's .prj given with it as if its code were typed on the card", async () => {
    const s = setup();
    const scan = "/d/scan.tif";
    const side = (path: string, raster = scan) => ({ path, name: path.slice(path.lastIndexOf("/") + 1), kind: "prj" as const, raster, beside: false });
    s.backend.prjAnswers.set("/e/scan.prj", "EPSG:26910");
    s.backend.prjAnswers.set("/e/bad.prj", new Error("“bad.prj” doesn't name a coordinate system Orvane knows: enter its EPSG code on the card."));
    const adding = s.store.addFiles([file(scan)], [], [], [side("/e/scan.prj")]);
    await settle();
    s.backend.answer(scan, inspection({ validation: { code: "no_crs", message: "no CRS" }, outputs: [], epsg: null, crsName: "" }));
    await settle();
    expect(s.backend.assignedCrs).toEqual([null, "EPSG:26910"]);
    s.backend.answer(scan, inspection({ epsg: 26910, crsName: "NAD83 / UTM zone 10N", assignedCrs: "EPSG:26910" }));
    await adding;
    expect(s.job(scan)).toMatchObject({ status: "queued", assignedCrs: "EPSG:26910", epsg: 26910, crsError: "" });

    // A .prj dropped while its raster is still inspected waits for it.
    const late = "/d/late.tif";
    s.backend.prjAnswers.set("/e/late.prj", "EPSG:4326");
    const addingLate = s.store.addFiles([file(late)]);
    const prjLate = s.store.addFiles([], [], [], [side("/e/late.prj", late)]);
    await settle();
    s.backend.answer(late, inspection({ validation: { code: "no_crs", message: "no CRS" }, outputs: [], epsg: null }));
    await addingLate;
    await settle();
    s.backend.answer(late, inspection({ epsg: 4326, assignedCrs: "EPSG:4326" }));
    await prjLate;
    expect(s.job(late)).toMatchObject({ status: "queued", assignedCrs: "EPSG:4326" });
    s.store.remove(s.job(late).id);

    // Once placed, a later .prj changes nothing; one that names no known system is said in the notice.
    await s.store.addFiles([], [], [], [side("/e/scan.prj")]);
    expect(s.backend.assignedCrs).toHaveLength(4);
    const bare = "/d/bare.tif";
    const adding2 = s.store.addFiles([file(bare)], [], [], [side("/e/bad.prj", bare)]);
    await settle();
    s.backend.answer(bare, inspection({ validation: { code: "no_crs", message: "no CRS" }, outputs: [], epsg: null }));
    await adding2;
    expect(s.job(bare).status).toBe("invalid");
    expect(s.store.getState().notice).toBe("“bad.prj” doesn't name a coordinate system Orvane knows: enter its EPSG code on the card.");

    const converting = s.store.convertAll();
    const call = await s.backend.conversionStarted(1);
    expect(call.options.assignCrs).toBe("EPSG:26910");
    call.finish();
    await converting;
  });

  it("leaves vector layers out of the conversion, but never the last one", async () => {
    const s = setup();
    const layers = [
      { name: "points", geometryType: "Point", featureCount: 8 },
      { name: "lines", geometryType: "LineString", featureCount: null },
    ];
    await addInspected(s, [["/data/x.osm.pbf", { kind: "vector", outputs: ["pmtiles"], layers }]]);
    const id = s.job("/data/x.osm.pbf").id;
    expect(s.job("/data/x.osm.pbf")).toMatchObject({ kind: "vector", layers, leftOutLayers: [] });
    s.store.setLayerIncluded(id, "points", false);
    s.store.setLayerIncluded(id, "lines", false);
    expect(s.job("/data/x.osm.pbf").leftOutLayers).toEqual(["points"]);
    const loop = s.store.convertAll();
    const call = await s.backend.conversionStarted(1);
    expect(call.options.layers).toEqual(["lines"]);
    call.finish();
    await loop;
    // Every layer written: no list is sent.
    s.store.setLayerIncluded(id, "points", true);
    expect(s.job("/data/x.osm.pbf").leftOutLayers).toEqual([]);
  });

  it("enableConversion moves only a ready job to queued", async () => {
    const s = setup();
    await addInspected(s, [
      ["/c_cog.tif", { kind: "cog" }],
      ["/bad.tif", { validation: { code: "no_crs", message: "x" }, outputs: [] }],
    ]);
    s.store.enableConversion(s.job("/c_cog.tif").id);
    s.store.enableConversion(s.job("/bad.tif").id);
    expect(s.statuses()).toEqual(["c_cog.tif:queued", "bad.tif:invalid"]);
  });
});
