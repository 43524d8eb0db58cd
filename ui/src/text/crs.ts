// Coordinate-system texts of the job cards.

export interface CrsFields {
  crsName: string;
  epsg: number | null;
}

function hasEpsg(epsg: number | null): epsg is number {
  return epsg !== null && epsg !== undefined && epsg !== 0;
}

/** True when the card has anything to say about the input's coordinate system. */
export function hasCrs({ crsName, epsg }: CrsFields): boolean {
  return crsName !== "" || hasEpsg(epsg);
}

export function inputCrsText({ crsName, epsg }: CrsFields): string {
  if (crsName !== "" && hasEpsg(epsg)) return `${crsName} (EPSG:${epsg})`;
  if (crsName !== "") return crsName;
  if (hasEpsg(epsg)) return `EPSG:${epsg}`;
  return "unknown";
}

export const WEB_MERCATOR_TEXT = "Web Mercator (EPSG:3857)";

export function outputCrsText(job: CrsFields & { outputFormat: string; reproject: boolean }): string {
  if (job.outputFormat === "pmtiles" || job.reproject) return WEB_MERCATOR_TEXT;
  return inputCrsText(job);
}

export function isWebMercator({ epsg }: { epsg: number | null }): boolean {
  return epsg === 3857;
}

/** "EPSG:n" for a typed EPSG code ("2992", "EPSG:2992", "epsg:2992"), else null. */
export function epsgText(text: string): string | null {
  const match = /^(?:epsg:)?([1-9][0-9]{0,8})$/i.exec(text.trim());
  return match ? `EPSG:${match[1]}` : null;
}
