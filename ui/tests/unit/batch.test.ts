import { describe, expect, it } from "vitest";
import { aboutText, batchEndNotice, batchProgress, batchText, clockText } from "../../src/frame/batch";
import { newJob } from "../../src/store/job";
import type { Job } from "../../src/types";

const job = (id: string, sizeBytes: number, status: Job["status"], progress = 0): Job => ({
  ...newJob(id, { name: id, path: `/d/${id}`, sizeBytes }),
  status,
  progress,
});

describe("batch line", () => {
  it.each<[string, Job[], string[], { finished: number; total: number; fraction: number }]>([
    ["weighted by input size", [job("big", 900, "converting", 0.5), job("small", 100, "done")], ["big", "small"], { finished: 1, total: 2, fraction: 0.55 }],
    ["a removed job counts as ended", [job("a", 100, "queued")], ["a", "gone"], { finished: 1, total: 2, fraction: 0.5 }],
    ["unknown sizes weigh as the mean", [job("a", 0, "done"), job("b", 300, "queued")], ["a", "b"], { finished: 1, total: 2, fraction: 0.5 }],
    ["failed and cancelled are finished", [job("a", 1, "error"), job("b", 1, "cancelled")], ["a", "b"], { finished: 2, total: 2, fraction: 1 }],
  ])("progress: %s", (_label, jobs, ids, expected) => {
    const got = batchProgress({ ids, startedAt: 0 }, jobs);
    expect({ ...got, fraction: Math.round(got.fraction * 1000) / 1000 }).toEqual(expected);
  });

  it.each<[number, number, string]>([
    [0.2, 5_000, "0 of 3 files done · 5 s"],
    [0.25, 60_000, "0 of 3 files done · 1:00 · about 3 min left"],
    [0.5, 3_725_000, "0 of 3 files done · 1:02:05 · about 1 h left"],
    [0.9, 12_000, "0 of 3 files done · 12 s · about 1 s left"],
    [0, 30_000, "0 of 3 files done · 30 s"],
  ])("text at %d after %d ms", (fraction, elapsed, text) => {
    expect(batchText({ finished: 0, total: 3, fraction }, elapsed)).toBe(text);
  });

  it.each<[number, string]>([
    [4_000, "about 4 s"],
    [42_000, "about 40 s"],
    [150_000, "about 3 min"],
    [7_800_000, "about 2 h 10 min"],
    [7_170_000, "about 2 h"],
  ])("time left %d ms reads %s", (ms, text) => expect(aboutText(ms)).toBe(text));

  it("clock", () => expect([clockText(59_400), clockText(61_000), clockText(3_600_000)]).toEqual(["59 s", "1:01", "1:00:00"]));
});

describe("notice at the end of a run", () => {
  const jobs = [job("a", 1, "done"), job("b", 1, "done"), job("c", 1, "error"), job("d", 1, "cancelled")];
  it.each<[string, string[], number, boolean, string | null]>([
    ["long, in the background", ["a", "b", "c", "d"], 31_000, false, "2 files converted, 1 failed, 1 cancelled."],
    ["one file", ["a"], 45_000, false, "1 file converted."],
    ["short", ["a"], 30_000, false, null],
    ["the window has the focus", ["a"], 90_000, true, null],
  ])("%s", (_label, ids, lasted, focused, body) => {
    const notice = batchEndNotice({ ids, startedAt: 1000 }, jobs, 1000 + lasted, focused);
    expect(notice?.body ?? null).toBe(body);
    if (notice) expect(notice.title).toBe("Conversions finished");
  });
});
