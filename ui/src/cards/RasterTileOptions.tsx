// Raster to PMTiles: the tiles' encoding (lossless WebP among them),
// quality, size and the reprojection's resampling, the body of the card's
// folded "Tile options".
import type { JobStore } from "../store/store";
import type { Job, RasterTiles } from "../types";

interface Props {
  job: Job;
  store: JobStore;
  running: boolean;
}

type Encoding = RasterTiles["format"] | "webp-lossless";
const FORMATS: [Encoding, string][] = [
  ["webp", "WebP"],
  ["webp-lossless", "WebP (lossless)"],
  ["png", "PNG (lossless)"],
  ["jpeg", "JPEG (white where no data)"],
];

function encodingOf(tiles: RasterTiles): Encoding {
  return tiles.format === "webp" && tiles.lossless ? "webp-lossless" : tiles.format;
}

// Lossless tiles have no quality to set.
function encodingChange(encoding: Encoding): Partial<RasterTiles> {
  if (encoding === "webp-lossless") return { format: "webp", lossless: true, quality: null };
  if (encoding === "png") return { format: "png", lossless: undefined, quality: null };
  return { format: encoding, lossless: undefined };
}
const RESAMPLINGS: RasterTiles["resampling"][] = ["nearest", "bilinear", "cubic", "lanczos", "average"];

export function RasterTileOptions({ job, store, running }: Props) {
  const tiles = job.rasterTiles;
  const set = (change: Partial<RasterTiles>) => store.setRasterTiles(job.id, change);
  const lossy = tiles.format !== "png" && !tiles.lossless;
  return (
    <div class="controls">
      <label class="control">
        <span class="caption">Encoding</span>
        <select
          value={encodingOf(tiles)}
          disabled={running}
          onChange={(e) => set(encodingChange(e.currentTarget.value as Encoding))}
        >
          {FORMATS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <label class="control">
        <span class="caption">Quality</span>
        <input
          type="number"
          class="zoom-field"
          min={1}
          max={100}
          value={lossy ? String(tiles.quality ?? 75) : ""}
          disabled={running || !lossy}
          aria-label="Tile quality"
          onChange={(e) => {
            const q = Math.round(Number(e.currentTarget.value));
            if (Number.isFinite(q)) set({ quality: Math.min(100, Math.max(1, q)) });
          }}
        />
      </label>
      <label class="control">
        <span class="caption">Tile size</span>
        <select
          value={String(tiles.tileSize)}
          disabled={running}
          onChange={(e) => set({ tileSize: e.currentTarget.value === "512" ? 512 : 256 })}
        >
          <option value="256">256 px</option>
          <option value="512">512 px</option>
        </select>
      </label>
      <label class="control">
        <span class="caption">Resampling</span>
        <select
          value={tiles.resampling}
          disabled={running}
          onChange={(e) => set({ resampling: e.currentTarget.value as RasterTiles["resampling"] })}
        >
          {RESAMPLINGS.map((r) => (
            <option key={r} value={r}>
              {r}
            </option>
          ))}
        </select>
      </label>
    </div>
  );
}
