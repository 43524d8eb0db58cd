// @vitest-environment node
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { fetchManifest } from "../../src/update/manifest";
import { type UpdateState, runUpdateCheck } from "../../src/update/update-check";

const TOOLS = "https://tools.test/download";

// One local server; each path answers in its own way.
const routes: Record<string, (res: import("node:http").ServerResponse) => void> = {
  "/newer": (res) => json(res, { version: "0.3.10", date: "2026-11-02", highlights: ["Faster COGs", 7], url: "https://dl.test/0.3.10" }),
  "/same": (res) => json(res, { version: "0.3.4" }),
  "/older": (res) => json(res, { version: "0.3.3", url: "https://dl.test/old" }),
  "/no-url": (res) => json(res, { version: "1.0.0", highlights: "not a list" }),
  "/number": (res) => json(res, { version: 4 }),
  "/missing": (res) => res.writeHead(404).end("not here"),
  "/not-json": (res) => res.writeHead(200, { "content-type": "application/json" }).end("<html>"),
  "/slow": () => {
    // Never answers; the client must give up.
  },
};
const seen: { path: string; cacheControl?: string }[] = [];

function json(res: import("node:http").ServerResponse, body: unknown) {
  res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(body));
}

let server: Server;
let base = "";

beforeAll(async () => {
  server = createServer((req, res) => {
    seen.push({ path: req.url ?? "", cacheControl: req.headers["cache-control"] });
    (routes[req.url ?? ""] ?? ((r) => r.writeHead(500).end()))(res);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(async () => {
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
});

async function check(path: string, timeoutMs = 2000): Promise<UpdateState[]> {
  const states: UpdateState[] = [];
  await runUpdateCheck({ manifestUrl: base + path, appVersion: "0.3.4", fallbackUrl: TOOLS, timeoutMs }, (s) =>
    states.push(s),
  );
  return states;
}

describe("update check", () => {
  it("offers a newer version with its highlights and address, fetched without cache", async () => {
    const states = await check("/newer");
    expect(states).toEqual([
      { state: "checking" },
      {
        state: "available",
        manifest: { version: "0.3.10", date: "2026-11-02", highlights: ["Faster COGs"], url: "https://dl.test/0.3.10" },
      },
    ]);
    expect(seen.find((s) => s.path === "/newer")?.cacheControl).toBe("no-cache");
  });

  it("offers the tools page when the manifest names no address", async () => {
    expect((await check("/no-url")).at(-1)).toEqual({
      state: "available",
      manifest: { version: "1.0.0", date: "", highlights: [], url: TOOLS },
    });
  });

  it.each([
    ["/same", { state: "current" }],
    ["/older", { state: "current" }],
    ["/missing", { state: "error", message: "HTTP 404" }],
    ["/number", { state: "error", message: "no version in the response" }],
  ])("%s gives %j", async (path, last) => {
    expect((await check(path)).at(-1)).toEqual(last);
  });

  it("reports a body that is not JSON as an error", async () => {
    expect((await check("/not-json")).at(-1)).toMatchObject({ state: "error" });
  });

  it("gives up on a server that does not answer in time", async () => {
    const started = Date.now();
    const last = (await check("/slow", 300)).at(-1);
    expect(last).toEqual({ state: "error", message: "no answer within 0.3 seconds" });
    expect(Date.now() - started).toBeLessThan(2000);
  });

  it("reports an unreachable address as an error", async () => {
    const closed = createServer();
    await new Promise<void>((resolve) => closed.listen(0, "127.0.0.1", resolve));
    const port = (closed.address() as AddressInfo).port;
    await new Promise((resolve) => closed.close(resolve));
    const states: UpdateState[] = [];
    await runUpdateCheck(
      { manifestUrl: `http://127.0.0.1:${port}/`, appVersion: "0.3.4", fallbackUrl: TOOLS },
      (s) => states.push(s),
    );
    expect(states.at(-1)).toMatchObject({ state: "error" });
  });

  it("waits 8 seconds by default before giving up", async () => {
    vi.useFakeTimers();
    try {
      let aborted = false;
      const hanging = ((_url: string, init: RequestInit) =>
        new Promise((_resolve, reject) => {
          init.signal!.addEventListener("abort", () => {
            aborted = true;
            reject(init.signal!.reason);
          });
        })) as unknown as typeof fetch;
      const result = fetchManifest("http://unused.test/", { fallbackUrl: TOOLS, fetchImpl: hanging }).catch((e: Error) => e);
      await vi.advanceTimersByTimeAsync(7999);
      expect(aborted).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(aborted).toBe(true);
      expect(((await result) as Error).message).toBe("no answer within 8 seconds");
      let signal: AbortSignal | undefined;
      const answering = (async (_url: string, init: RequestInit) => {
        signal = init.signal!;
        return new Response(JSON.stringify({ version: "0.3.4" }));
      }) as unknown as typeof fetch;
      await fetchManifest("http://unused.test/", { fallbackUrl: TOOLS, fetchImpl: answering });
      // The timeout is cleared once the manifest has arrived: nothing fires later.
      await vi.advanceTimersByTimeAsync(9000);
      expect(signal!.aborted).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });
});
