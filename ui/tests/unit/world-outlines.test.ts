// The world map's outlines as the build makes them from Natural Earth.
import { expect, test } from "vitest";
// @ts-expect-error: a build script in plain JavaScript, without types
import { worldOutlines } from "../../scripts/world-outlines.mjs";

type Lines = { coordinates: [number, number][][] };

function built(): { coastlines: Lines; borders: Lines } {
  const plugin = worldOutlines();
  const source: string = plugin.load("\0virtual:world-outlines");
  return JSON.parse(source.replace(/^export default /, "").replace(/;$/, ""));
}

test("no outline steps across the 180° meridian or runs along it", () => {
  const world = built();
  for (const [name, lines] of Object.entries(world)) {
    expect(lines.coordinates.length, name).toBeGreaterThan(100);
    for (const line of lines.coordinates) {
      expect(line.length, name).toBeGreaterThan(1);
      for (let i = 1; i < line.length; i++) {
        const [[x1], [x2]] = [line[i - 1], line[i]];
        expect(Math.abs(x2 - x1), `${name}: ${JSON.stringify([line[i - 1], line[i]])}`).toBeLessThanOrEqual(180);
        expect(Math.abs(x1) === 180 && x1 === x2, name).toBe(false);
      }
    }
  }
});
