// The map panel: a world map drawn from bundled coastlines and borders, with
// the file on it — a PMTiles archive's own tiles, or a footprint and a
// marker for what has a place but no tiles. Loaded on demand (see MapHost).
import L from "leaflet";
import "leaflet/dist/leaflet.css";
import { type Header, PMTiles, TileType, leafletRasterLayer } from "pmtiles";
import { leafletLayer } from "protomaps-leaflet";
import { useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import "./map.css";
import { type Bounds, type Located, type MapFiles, mapFiles, readAll } from "./map-files";
import type { MapTarget } from "./map-state";
import { type LayerStyle, layerNames, layerStyles, vectorPaintRules } from "./vector-style";
import { worldOutlines } from "./world";

// The pmtiles and protomaps Leaflet layers reach the library through the global name.
(globalThis as unknown as { L: typeof L }).L = L;

interface Facts {
  /** What the map shows of the file: tiles, image, footprint, marker or none. */
  shown?: string;
  zooms?: string;
  note?: string;
  error?: string;
  /** A vector archive's layers and the colour each is drawn in. */
  legend?: LayerStyle[];
}

function themeColour(name: string): string {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim() || "#888";
}

function latLngBounds(b: Bounds): L.LatLngBounds {
  return L.latLngBounds([b.south, b.west], [b.north, b.east]);
}

// The view each map was fitted to, fitted again when the map's size changes
// (its style sheet arriving, the window resized) until the user moves it.
const fits = new WeakMap<L.Map, { bounds: L.LatLngBounds; maxZoom: number }>();

// Archives opened before, with their header and directories cached: a token
// stays bound to its file for the whole run.
const archives = new Map<string, PMTiles>();

function fitView(map: L.Map, bounds: L.LatLngBounds, maxZoom: number): void {
  fits.set(map, { bounds, maxZoom });
  map.fitBounds(bounds, { maxZoom });
}

// The outlines as Leaflet coordinates, converted once for every map opened.
let worldCache: { coastlines: L.LatLng[][]; borders: L.LatLng[][] } | null = null;

function worldLines(): { coastlines: L.LatLng[][]; borders: L.LatLng[][] } {
  if (!worldCache) {
    const toLatLngs = (lines: GeoJSON.Position[][]) => lines.map((line) => line.map(([lon, lat]) => L.latLng(lat, lon)));
    const outlines = worldOutlines();
    worldCache = { coastlines: toLatLngs(outlines.coastlines.coordinates), borders: toLatLngs(outlines.borders.coordinates) };
  }
  return worldCache;
}

function zoomText(min: number, max: number): string {
  return min === max ? `Zoom ${min}` : `Zooms ${min}–${max}`;
}

// Whether the panel is still open: after a wait, nothing is added to a map
// that was removed meanwhile (its canvas renderer is gone).
type Alive = () => boolean;

function archiveFor(files: MapFiles, token: string): PMTiles {
  let archive = archives.get(token);
  if (!archive) {
    archive = new PMTiles(files.source(token));
    archives.set(token, archive);
  }
  return archive;
}

function isArchive(path: string): boolean {
  return path.toLowerCase().endsWith(".pmtiles");
}

// How close the view of a vector archive is fitted at most.
const VECTOR_FIT_MAX_ZOOM = 16;

/** `drawn` is called once the first tile has been drawn. */
async function showArchive(map: L.Map, files: MapFiles, token: string, alive: Alive, drawn: () => void): Promise<Facts> {
  const archive = archiveFor(files, token);
  const header = await archive.getHeader();
  if (!alive()) return {};
  const bounds = latLngBounds({ west: header.minLon, south: header.minLat, east: header.maxLon, north: header.maxLat });
  // Vector tiles stay sharp when enlarged: the view may come closer than their top level.
  fitView(map, bounds, header.tileType === TileType.Mvt ? Math.max(header.maxZoom, VECTOR_FIT_MAX_ZOOM) : header.maxZoom);
  const zooms = zoomText(header.minZoom, header.maxZoom);
  if (header.tileType === TileType.Mvt) return showVectorTiles(map, archive, header, bounds, alive, drawn);
  if (header.tileType === TileType.Mlt) {
    L.rectangle(bounds, { color: themeColour("--brand"), weight: 2, fillOpacity: 0.12 }).addTo(map);
    return {
      shown: "footprint",
      zooms,
      note: "This archive holds MapLibre Tiles, which the map cannot draw: it shows their bounds and zoom range only.",
    };
  }
  const layer = leafletRasterLayer(archive, {
    minZoom: 0,
    maxNativeZoom: header.maxZoom,
    minNativeZoom: header.minZoom,
    bounds,
    className: "archive-tiles",
  }) as L.GridLayer;
  layer.on("tileloadstart", (event: L.TileEvent) => event.tile.addEventListener("load", drawn, { once: true }));
  layer.addTo(map);
  return { shown: "tiles", zooms };
}

// Vector tiles drawn in the styles made up for the layers the archive's
// metadata lists; one that lists none is shown by its bounds.
async function showVectorTiles(
  map: L.Map,
  archive: PMTiles,
  header: Header,
  bounds: L.LatLngBounds,
  alive: Alive,
  drawn: () => void,
): Promise<Facts> {
  const zooms = zoomText(header.minZoom, header.maxZoom);
  const names = layerNames(await archive.getMetadata().catch(() => null));
  if (!alive()) return {};
  if (names.length === 0) {
    L.rectangle(bounds, { color: themeColour("--brand"), weight: 2, fillOpacity: 0.12 }).addTo(map);
    return { shown: "footprint", zooms, note: "This archive lists no vector layers: the map shows its bounds and zoom range only." };
  }
  const dark = document.documentElement.dataset.theme === "dark";
  const styles = layerStyles(names, dark);
  const layer = leafletLayer({
    url: archive,
    paintRules: vectorPaintRules(styles, dark),
    labelRules: [],
    maxDataZoom: header.maxZoom,
    // Each data tile is drawn on one map tile: the map's zoom is the archive's.
    levelDiff: 0,
    minZoom: header.minZoom,
    // No bounds: a point on the archive's edge is drawn whole, its circle
    // reaching into tiles beyond them (which hold nothing else).
    attribution: "",
    className: "vector-tiles",
  } as Parameters<typeof leafletLayer>[0] & { levelDiff: number });
  // The layer reads a top level of 0 as "not given" (and then asks for
  // levels up to 15): an archive of level 0 alone gets it set on its view.
  for (const view of (layer.views as Map<string, { maxDataLevel: number }>).values()) view.maxDataLevel = header.maxZoom;
  (layer as unknown as L.GridLayer).on("tileload", drawn);
  (layer as unknown as L.GridLayer).addTo(map);
  return { shown: "tiles", zooms, legend: styles };
}

async function showPicture(map: L.Map, files: MapFiles, target: MapTarget, alive: Alive): Promise<Facts> {
  const picture = await files.renderImage(target.path, target.assignCrs);
  if (!alive()) return {};
  const bounds = latLngBounds(picture.bounds);
  fitView(map, bounds, 18);
  if (picture.token === null) {
    L.rectangle(bounds, { color: themeColour("--brand"), weight: 2, fillOpacity: 0.12 }).addTo(map);
    return { shown: "footprint", note: "This raster is large and has no overviews: the map shows where it lies only." };
  }
  const bytes = await readAll(files, picture.token);
  if (!alive()) return {};
  const url = URL.createObjectURL(bytes);
  const overlay = L.imageOverlay(url, bounds, { className: "raster-image" }).addTo(map);
  overlay.on("remove", () => URL.revokeObjectURL(url));
  return { shown: "image" };
}

function isRaster(path: string): boolean {
  return /\.tiff?$/i.test(path);
}

// A place is shown no closer than this, so that the coastlines around a small
// footprint (a building, a survey of a few hundred metres) are in view.
const PLACE_MAX_ZOOM = 8;

function showPlace(map: L.Map, target: MapTarget, located: Located): Facts {
  const colour = themeColour("--brand");
  if (located.bounds) {
    const bounds = latLngBounds(located.bounds);
    L.rectangle(bounds, { color: colour, weight: 2, fillOpacity: 0.12, className: "footprint" }).addTo(map);
    fitView(map, bounds, PLACE_MAX_ZOOM);
  }
  if (located.location) {
    const at = L.latLng(located.location.lat, located.location.lon);
    // The label starts past the marker's edge, not over its right half.
    const radius = 7;
    L.circleMarker(at, { radius, color: colour, fillOpacity: 0.9, className: "place-marker" })
      .bindTooltip(target.name, { permanent: true, direction: "right", offset: [radius + 2, 0] })
      .addTo(map);
    if (!located.bounds) fitView(map, L.latLngBounds(at, at), 5);
  }
  const shown = located.bounds ? "footprint" : located.location ? "marker" : "none";
  if (!located.bounds && !located.location) {
    const local = target.kind.startsWith("tileset") || target.kind === "3tz";
    return {
      shown,
      note: local
        ? "This tileset is local: it has no place on the globe, so the map cannot show it."
        : "No place on the globe is known for this file.",
    };
  }
  return { shown };
}

// Leaflet 1.9's canvas renderer draws at once when the view changes but leaves
// its queued frame in place; that frame then runs after the map is removed
// and throws on the discarded canvas. A removed renderer draws nothing.
const ClosableCanvas = L.Canvas.extend({
  _redraw(this: L.Canvas & { _ctx?: CanvasRenderingContext2D }) {
    if (this._ctx) (L.Canvas.prototype as unknown as { _redraw: () => void })._redraw.call(this);
  },
}) as unknown as new () => L.Canvas;

interface Opened {
  files: MapFiles;
  located: Located;
}

// The file's place and, for an archive, its header and root directory, asked
// for as the panel is first rendered, while the map is being built.
async function openTarget(target: MapTarget): Promise<Opened> {
  const files = await mapFiles();
  const located = await files.locate(target.path, target.assignCrs);
  if (located.token !== null && isArchive(target.path)) {
    // A failure here is shown by showArchive, which asks again.
    await archiveFor(files, located.token).getHeader().catch(() => undefined);
  }
  return { files, located };
}

// The panel is laid out but kept invisible until the file is on the map (the
// first archive tile drawn) or this long has passed. Painting a map on the
// CPU takes about as long as the tiles take to arrive, so the panel is then
// painted once, fitted and with its tiles, not first as an empty map.
const REVEAL_WAIT_MS = 150;

export function MapPanel({ target, onClose, shaded }: { target: MapTarget; onClose: () => void; shaded?: boolean }) {
  const mapElement = useRef<HTMLDivElement>(null);
  const closeButton = useRef<HTMLButtonElement>(null);
  const [facts, setFacts] = useState<Facts>({});
  const [revealed, setRevealed] = useState(false);
  // Asked during the first render, before the map is built.
  const opening = useMemo(() => openTarget(target), [target]);

  // Escape works from the start; focus is on the close button before the
  // panel is first painted, so a key pressed the moment it appears reaches it.
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        onClose();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  useLayoutEffect(() => {
    if (revealed) closeButton.current?.focus();
  }, [revealed]);

  // Built at once rather than after the next frame, so that the tiles are
  // asked for as soon as the archive's header is known.
  useLayoutEffect(() => {
    const element = mapElement.current!;
    let gone = false;
    const alive = () => !gone;
    // The world is drawn once the file's own layers have asked for their
    // bytes (they are read meanwhile). When the first archive tile shows the
    // panel, the world follows in the next frame; otherwise it is drawn
    // before the panel is shown.
    let worldDrawn = false;
    const drawWorld = () => {
      if (worldDrawn || gone) return;
      worldDrawn = true;
      const land = themeColour("--muted");
      const world = worldLines();
      L.polyline(world.coastlines, { color: land, weight: 1, opacity: 0.9, interactive: false }).addTo(map);
      L.polyline(world.borders, { color: land, weight: 0.6, opacity: 0.5, interactive: false }).addTo(map);
    };
    const reveal = () => {
      drawWorld();
      if (!gone) setRevealed(true);
    };
    let tileSeen = false;
    const tileDrawn = () => {
      if (gone || tileSeen) return;
      tileSeen = true;
      element.dataset.drawn = "yes";
      setRevealed(true);
      requestAnimationFrame(() => setTimeout(drawWorld));
    };
    const late = setTimeout(reveal, REVEAL_WAIT_MS);
    const map = L.map(element, {
      attributionControl: false,
      preferCanvas: true,
      worldCopyJump: true,
      // The window draws on the CPU: no animated zooms or fades, which also
      // leaves nothing running when the panel closes mid-zoom.
      zoomAnimation: false,
      fadeAnimation: false,
      markerZoomAnimation: false,
      renderer: new ClosableCanvas(),
    }).setView([20, 0], 1);
    element.dataset.state = "loading";
    const track = () => {
      const b = map.getBounds();
      element.dataset.bounds = JSON.stringify({ west: b.getWest(), south: b.getSouth(), east: b.getEast(), north: b.getNorth() });
    };
    map.on("moveend", track);
    map.on("dragstart", () => fits.delete(map));
    track();
    // Fitted again only when the size really changed: the observer's first
    // call, for the size the map was built at, would lay out and draw again.
    let size = `${element.clientWidth}x${element.clientHeight}`;
    const resized = new ResizeObserver(() => {
      const now = `${element.clientWidth}x${element.clientHeight}`;
      if (gone || element.clientWidth === 0 || now === size) return;
      size = now;
      map.invalidateSize({ pan: false });
      const fit = fits.get(map);
      if (fit) map.fitBounds(fit.bounds, { maxZoom: fit.maxZoom, animate: false });
    });
    resized.observe(element);
    void (async () => {
      try {
        const { files, located } = await opening;
        if (gone) return;
        if (located.location) element.dataset.location = JSON.stringify(located.location);
        const archive = located.token !== null && isArchive(target.path);
        // A task after the reads the layers below start in this one.
        if (!archive) setTimeout(drawWorld);
        const shown = archive
          ? await showArchive(map, files, located.token!, alive, tileDrawn)
          : located.token !== null && isRaster(target.path) && located.bounds
            ? await showPicture(map, files, target, alive)
            : showPlace(map, target, located);
        element.dataset.shown = shown.shown ?? "none";
        if (!gone) setFacts(shown);
        if (shown.shown !== "tiles") reveal();
      } catch (error) {
        if (!gone) setFacts({ error: error instanceof Error ? error.message : String(error) });
        reveal();
      } finally {
        element.dataset.state = "shown";
      }
    })();
    return () => {
      gone = true;
      clearTimeout(late);
      resized.disconnect();
      map.remove();
    };
  }, [target, opening]);

  return (
    <div
      class={revealed ? "map-layer" : shaded ? "map-layer unrevealed-panel" : "map-layer unrevealed"}
      onClick={(event) => event.target === event.currentTarget && onClose()}
    >
      <section class="map-panel" role="dialog" aria-modal="true" aria-label={`Map of ${target.name}`}>
        <header class="map-head">
          <div class="map-title">
            <strong>{target.name}</strong>
            {facts.zooms && <span class="map-zooms">{facts.zooms}</span>}
          </div>
          <button ref={closeButton} type="button" class="icon-btn map-close" aria-label="Close map" onClick={onClose}>
            ✕
          </button>
        </header>
        {facts.legend && (
          <ul class="map-legend" aria-label="Layers">
            {facts.legend.map(({ layer, colour }) => (
              <li key={layer}>
                <span class="swatch" style={{ background: colour }} aria-hidden="true" />
                {layer}
              </li>
            ))}
          </ul>
        )}
        <div ref={mapElement} class="map-view" tabIndex={0} aria-label="Map" />
        {(facts.note || facts.error) && (
          <div class={facts.error ? "map-note error" : "map-note"} role="status">
            {facts.error ?? facts.note}
          </div>
        )}
      </section>
    </div>
  );
}
