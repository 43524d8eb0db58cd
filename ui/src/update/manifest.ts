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

export async function fetchManifest(address: string, options: FetchManifestOptions): Promise<Manifest> {
  const timeoutMs = options.timeoutMs ?? MANIFEST_TIMEOUT_MS;
  const fetchImpl = options.fetchImpl ?? fetch;
  const controller = new AbortController();
  const timer = setTimeout(
    () => controller.abort(new Error(`no answer within ${timeoutMs / 1000} seconds`)),
    timeoutMs,
  );
  try {
    const response = await fetchImpl(address, { cache: "no-store", signal: controller.signal });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    const body = (await response.json()) as Record<string, unknown> | null;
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
