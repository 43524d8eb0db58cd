import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { GeomType } from "protomaps-leaflet";
import { describe, expect, it } from "vitest";
import {
  MAP_BACKGROUND,
  PALETTES,
  PointsSymbolizer,
  layerNames,
  layerStyles,
  vectorPaintRules,
} from "../../src/map/vector-style";

describe("layerNames", () => {
  it.each([
    ["no metadata", null, []],
    ["metadata without layers", { name: "x" }, []],
    ["layers that are not a list", { vector_layers: { id: "a" } }, []],
    ["layers in their order", { vector_layers: [{ id: "roads" }, { id: "areas" }] }, ["roads", "areas"]],
    ["a name listed twice, once", { vector_layers: [{ id: "a" }, { id: "b" }, { id: "a" }] }, ["a", "b"]],
    ["entries without a usable id skipped", { vector_layers: [null, { id: "" }, { id: 7 }, {}, { id: "ok" }] }, ["ok"]],
  ])("%s", (_, metadata, names) => {
    expect(layerNames(metadata)).toEqual(names);
  });
});

// WCAG's contrast ratio of two "#rrggbb" colours.
function contrast(a: string, b: string): number {
  const luminance = (hex: string) => {
    const [r, g, bl] = [1, 3, 5].map((i) => {
      const v = parseInt(hex.slice(i, i + 2), 16) / 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

describe("layer colours", () => {
  it.each(["light", "dark"] as const)("stand out from the %s map's background and differ from each other", (theme) => {
    const palette = PALETTES[theme];
    for (const colour of palette) expect(contrast(colour, MAP_BACKGROUND[theme]), colour).toBeGreaterThanOrEqual(3);
    expect(new Set(palette).size).toBe(palette.length);
  });

  it("are the map's own background in each theme", () => {
    const css = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "../../src/styles.css"), "utf8");
    const bgSoft = (selector: string) => {
      const block = css.slice(css.indexOf(selector));
      return /--bg-soft:\s*(#[0-9a-f]{6})/i.exec(block.slice(0, block.indexOf("}")))?.[1];
    };
    expect(bgSoft(":root {")).toBe(MAP_BACKGROUND.light);
    expect(bgSoft(':root[data-theme="dark"] {')).toBe(MAP_BACKGROUND.dark);
  });

  it("go to the layers in order and repeat past the palette's end", () => {
    const names = Array.from({ length: PALETTES.dark.length + 2 }, (_, i) => `layer${i}`);
    const styles = layerStyles(names, true);
    expect(styles.map((s) => s.layer)).toEqual(names);
    expect(styles.slice(0, PALETTES.dark.length).map((s) => s.colour)).toEqual([...PALETTES.dark]);
    expect(styles.slice(PALETTES.dark.length).map((s) => s.colour)).toEqual(PALETTES.dark.slice(0, 2));
    expect(layerStyles(["a"], false)[0].colour).toBe(PALETTES.light[0]);
  });
});

describe("vectorPaintRules", () => {
  const styles = layerStyles(["areas", "roads", "places"], false);
  const rules = vectorPaintRules(styles, false);
  const feature = (geomType: GeomType) => ({ geomType }) as never;
  const drawsType = (rule: (typeof rules)[number]) =>
    [GeomType.Polygon, GeomType.Line, GeomType.Point].filter((type) => rule.filter?.(0, feature(type)));

  it("paints every layer's areas first, then outlines, lines and points on top", () => {
    expect(rules.map((r) => [r.dataLayer, drawsType(r)])).toEqual([
      ...["areas", "roads", "places"].map((layer) => [layer, [GeomType.Polygon]]),
      ...["areas", "roads", "places"].map((layer) => [layer, [GeomType.Polygon]]),
      ...["areas", "roads", "places"].map((layer) => [layer, [GeomType.Line]]),
      ...["areas", "roads", "places"].map((layer) => [layer, [GeomType.Point]]),
    ]);
  });

  it("draws each layer in its own colour, areas translucent and outlines solid", () => {
    const [fill, outline] = [rules[0].symbolizer, rules[3].symbolizer] as unknown as [
      { fill: { get: () => string }; opacity: { get: () => number } },
      { color: { get: () => string }; opacity: { get: () => number } },
    ];
    expect([fill.fill.get(), outline.color.get()]).toEqual([styles[0].colour, styles[0].colour]);
    expect(fill.opacity.get()).toBeLessThan(1);
    expect(outline.opacity.get()).toBe(1);
  });
});

describe("PointsSymbolizer", () => {
  it("draws a circle at every point of a multipoint, filled and rimmed once", () => {
    const calls: string[] = [];
    const ctx = {
      beginPath: () => calls.push("begin"),
      moveTo: () => {},
      arc: (x: number, y: number) => calls.push(`arc ${x},${y}`),
      fill: () => calls.push("fill"),
      stroke: () => calls.push("stroke"),
    } as unknown as CanvasRenderingContext2D;
    new PointsSymbolizer("#111111", "#eeeeee").draw(ctx, [[{ x: 1, y: 2 }], [{ x: 30, y: 40 }]] as never);
    expect(calls).toEqual(["begin", "arc 1,2", "arc 30,40", "fill", "stroke"]);
    expect([ctx.fillStyle, ctx.strokeStyle]).toEqual(["#111111", "#eeeeee"]);
  });
});
