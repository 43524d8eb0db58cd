// Styles made up for a vector archive's layers, which carry none of their
// own: each layer gets a colour of the theme's palette, its polygons a
// translucent fill with an outline, its lines a stroke and its points small
// circles. Every layer's polygons are painted first, then the lines, then the
// points, so that nothing small hides under an area.
import { type Feature, GeomType, LineSymbolizer, type PaintRule, type PaintSymbolizer, PolygonSymbolizer } from "protomaps-leaflet";

/** The map's background in each theme (`--bg-soft`), which every colour stands out from. */
export const MAP_BACKGROUND = { light: "#eef1f4", dark: "#1b1e22" } as const;

// Darker hues on the light map, lighter ones on the dark map.
export const PALETTES = {
  light: ["#1f6fb4", "#c8382a", "#2e8b3e", "#8a4fbf", "#b35a00", "#0f7f86", "#b03a7a", "#6f6a00"],
  dark: ["#6cb6ff", "#ff7b72", "#7ee787", "#d2a8ff", "#ffa657", "#56d4dd", "#f778ba", "#e3b341"],
} as const;

export const FILL_OPACITY = 0.3;
export const LINE_WIDTH = 1.5;
export const POINT_RADIUS = 4;

export interface LayerStyle {
  layer: string;
  colour: string;
}

/** The layer names an archive's metadata lists in `vector_layers`, in order, each once. */
export function layerNames(metadata: unknown): string[] {
  const layers = (metadata as { vector_layers?: unknown } | null)?.vector_layers;
  if (!Array.isArray(layers)) return [];
  const names: string[] = [];
  for (const layer of layers) {
    const id = (layer as { id?: unknown } | null)?.id;
    if (typeof id === "string" && id !== "" && !names.includes(id)) names.push(id);
  }
  return names;
}

/** A colour for each layer, in the order listed; the palette repeats past its end. */
export function layerStyles(names: string[], dark: boolean): LayerStyle[] {
  const palette = dark ? PALETTES.dark : PALETTES.light;
  return names.map((layer, i) => ({ layer, colour: palette[i % palette.length] }));
}

/** Every point of a (multi)point feature as a filled circle with a thin rim of the background. */
export class PointsSymbolizer implements PaintSymbolizer {
  constructor(
    private readonly fill: string,
    private readonly rim: string,
  ) {}

  draw(ctx: CanvasRenderingContext2D, geom: Feature["geom"]): void {
    ctx.globalAlpha = 1;
    ctx.fillStyle = this.fill;
    ctx.strokeStyle = this.rim;
    ctx.lineWidth = 1;
    ctx.beginPath();
    for (const part of geom) {
      for (const p of part) {
        ctx.moveTo(p.x + POINT_RADIUS, p.y);
        ctx.arc(p.x, p.y, POINT_RADIUS, 0, 2 * Math.PI);
      }
    }
    ctx.fill();
    ctx.stroke();
  }
}

const ofType = (type: GeomType) => (_zoom: number, feature: Feature) => feature.geomType === type;

/** The paint rules for the layers' styles, in painting order. */
export function vectorPaintRules(styles: LayerStyle[], dark: boolean): PaintRule[] {
  const rim = dark ? MAP_BACKGROUND.dark : MAP_BACKGROUND.light;
  const polygons = ofType(GeomType.Polygon);
  return [
    ...styles.map(({ layer, colour }) => ({
      dataLayer: layer,
      filter: polygons,
      symbolizer: new PolygonSymbolizer({ fill: colour, opacity: FILL_OPACITY }),
    })),
    ...styles.map(({ layer, colour }) => ({
      dataLayer: layer,
      filter: polygons,
      symbolizer: new LineSymbolizer({ color: colour, width: 1, opacity: 1 }),
    })),
    ...styles.map(({ layer, colour }) => ({
      dataLayer: layer,
      filter: ofType(GeomType.Line),
      symbolizer: new LineSymbolizer({ color: colour, width: LINE_WIDTH, opacity: 1, lineJoin: "round", lineCap: "round" }),
    })),
    ...styles.map(({ layer, colour }) => ({
      dataLayer: layer,
      filter: ofType(GeomType.Point),
      symbolizer: new PointsSymbolizer(colour, rim),
    })),
  ];
}
