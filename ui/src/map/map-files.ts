// What the map panel reads: a file's place (bounds, location) and byte ranges
// of it. Inside the window both go through the native side, which serves only
// files the user dropped, chose or converted; the browser preview answers from
// a small sample archive built into it.
import type { RangeResponse, Source } from "pmtiles";
import { nativeBridge } from "../platform/bridge";

export interface Bounds {
  west: number;
  south: number;
  east: number;
  north: number;
}

export interface Located {
  /** Opens the file's bytes; null for a folder. */
  token: string | null;
  sizeBytes: number;
  bounds: Bounds | null;
  location: { lon: number; lat: number } | null;
}

export interface Picture {
  /** Reads the PNG; null when the raster is too large to draw. */
  token: string | null;
  bounds: Bounds;
}

export interface MapFiles {
  /** `assignCrs` places a raster or point cloud without a coordinate system of its own. */
  locate(path: string, assignCrs?: string | null): Promise<Located>;
  /** A raster as one PNG in Web Mercator, read back through `source`; `assignCrs` as for `locate`. */
  renderImage(path: string, assignCrs?: string | null): Promise<Picture>;
  /** A pmtiles byte source over the file `token` opened. */
  source(token: string): Source;
}

// Native where the engine has it (no loop to warm up on the first tiles).
const fromBase64 = (Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array }).fromBase64;

function decodeBase64(text: string): ArrayBuffer {
  if (fromBase64) return fromBase64(text).buffer as ArrayBuffer;
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes.buffer;
}

/** The largest range one read_range call answers. */
const MAX_RANGE = 4 * 1024 * 1024;

async function readRanges(token: string, offset: number, length: number): Promise<RangeResponse> {
  const bridge = nativeBridge()!;
  const parts: ArrayBuffer[] = [];
  for (let at = offset; at < offset + length; at += MAX_RANGE) {
    const piece = Math.min(MAX_RANGE, offset + length - at);
    parts.push(decodeBase64((await bridge.invoke("read_range", { token, offset: at, length: piece })) as string));
  }
  if (parts.length === 1) return { data: parts[0] };
  const whole = new Uint8Array(parts.reduce((n, p) => n + p.byteLength, 0));
  let at = 0;
  for (const p of parts) {
    whole.set(new Uint8Array(p), at);
    at += p.byteLength;
  }
  return { data: whole.buffer };
}

function nativeFiles(): MapFiles {
  const bridge = nativeBridge()!;
  // A range asked for again while it is still on its way (the same tile in
  // the world's copies side by side) is read once.
  const reading = new Map<string, Promise<RangeResponse>>();
  return {
    locate: async (path, assignCrs) =>
      (await bridge.invoke("locate_path", assignCrs ? { path, assignCrs } : { path })) as Located,
    renderImage: async (path, assignCrs) =>
      (await bridge.invoke("render_image", assignCrs ? { path, assignCrs } : { path })) as Picture,
    source: (token) => ({
      getKey: () => token,
      getBytes: (offset, length) => {
        const key = `${token} ${offset} ${length}`;
        let read = reading.get(key);
        if (!read) {
          read = readRanges(token, offset, length).finally(() => reading.delete(key));
          reading.set(key, read);
        }
        return read;
      },
    }),
  };
}

async function sampleFiles(): Promise<MapFiles> {
  const { sampleArchive, sampleBounds } = await import("./sample-archive");
  const bytes = sampleArchive();
  return {
    locate: async (path) => ({
      token: path.toLowerCase().endsWith(".pmtiles") ? "sample" : null,
      sizeBytes: bytes.byteLength,
      bounds: sampleBounds,
      location: { lon: (sampleBounds.west + sampleBounds.east) / 2, lat: (sampleBounds.south + sampleBounds.north) / 2 },
    }),
    renderImage: async () => ({ token: null, bounds: sampleBounds }),
    source: () => ({
      getKey: () => "sample",
      getBytes: async (offset, length) => ({ data: bytes.slice(offset, offset + length).buffer }),
    }),
  };
}

export async function mapFiles(): Promise<MapFiles> {
  return nativeBridge() ? nativeFiles() : sampleFiles();
}

/** Every byte of a token's file or picture. */
export async function readAll(files: MapFiles, token: string): Promise<Blob> {
  const source = files.source(token);
  const parts: ArrayBuffer[] = [];
  for (let at = 0; ; at += MAX_RANGE) {
    const { data } = await source.getBytes(at, MAX_RANGE);
    parts.push(data);
    if (data.byteLength < MAX_RANGE) break;
  }
  return new Blob(parts, { type: "image/png" });
}
