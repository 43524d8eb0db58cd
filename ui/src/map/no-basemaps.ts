// Stands in for the basemap styles that protomaps-leaflet imports: the map
// panel draws archives in styles of its own and never asks for a named
// basemap flavour, so the 37 kB of flavours stay out of the map's chunk.
export function namedFlavor(name: string): never {
  throw new Error(`no basemap flavour "${name}" is built in`);
}
