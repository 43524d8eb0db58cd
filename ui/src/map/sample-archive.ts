// The archive the browser preview's map panel shows in place of a real file.
import { archiveBase64, bounds } from "virtual:sample-archive";

export const sampleBounds = bounds;

export function sampleArchive(): Uint8Array {
  const binary = atob(archiveBase64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
