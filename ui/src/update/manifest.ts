// Fetching the version manifest that the maker publishes.

export interface Manifest {
  version: string;
  date: string;
  highlights: string[];
  /** Download address: the manifest's own, else the fallback; never empty. */
  url: string;
}

export interface FetchManifestOptions {
  /** Address used when the manifest names no download address. */
  fallbackUrl: string;
  timeoutMs?: number;
  fetchImpl?: typeof fetch;
}

const MANIFEST_TIMEOUT_MS = 8000;
export const NO_CONNECTION = "no connection to the update server";
const NOT_A_MANIFEST = "the update server's answer is not a version list";

export async function fetchManifest(address: string, options: FetchManifestOptions): Promise<Manifest> {
  const timeoutMs = options.timeoutMs ?? MANIFEST_TIMEOUT_MS;
  const fetchImpl = options.fetchImpl ?? fetch;
  const controller = new AbortController();
  const timer = setTimeout(
    () => controller.abort(new Error(`no answer within ${timeoutMs / 1000} seconds`)),
    timeoutMs,
  );
  try {
    const response = await fetchImpl(address, { cache: "no-store", signal: controller.signal }).catch((err: unknown) => {
      // The browser's own words ("Load failed", "Failed to fetch") say nothing to the user.
      throw err instanceof TypeError ? new Error(NO_CONNECTION) : err;
    });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    const body = (await response.json().catch(() => {
      throw new Error(NOT_A_MANIFEST);
    })) as Record<string, unknown> | null;
    return manifestFrom(body, options.fallbackUrl);
  } catch (err) {
    throw controller.signal.aborted && controller.signal.reason instanceof Error ? controller.signal.reason : err;
  } finally {
    clearTimeout(timer);
  }
}

function manifestFrom(body: Record<string, unknown> | null, fallbackUrl: string): Manifest {
  const version = body?.version;
  if (typeof version !== "string") throw new Error("no version in the response");
  const highlights = Array.isArray(body?.highlights)
    ? body.highlights.filter((line): line is string => typeof line === "string")
    : [];
  const url = typeof body?.url === "string" && body.url !== "" ? body.url : fallbackUrl;
  return { version, date: typeof body?.date === "string" ? body.date : "", highlights, url };
}
