// Byte counts written for people: "512 B", "1.5 KB", "10 KB", "5.0 GB".

const UNITS = ["KB", "MB", "GB", "TB"];

export function formatBytes(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || !Number.isFinite(bytes)) return "—";
  if (bytes < 1024) return `${bytes} B`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  const digits = value < 10 ? value.toFixed(1) : String(Math.round(value));
  return `${digits} ${UNITS[unit]}`;
}

/** An estimate in two significant figures: "about 110 KB", "about 1.0 MB"; "—" without one. */
export function formatAboutBytes(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || !Number.isFinite(bytes) || bytes < 0) return "—";
  let value = bytes;
  let unit = -1;
  while (value >= 1023.5 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  const rounded = value === 0 ? 0 : Number(value.toPrecision(2));
  if (rounded >= 1000 && unit < UNITS.length - 1) return formatAboutBytes(1024 ** (unit + 2));
  const digits = rounded < 10 && unit >= 0 ? rounded.toFixed(1) : String(rounded);
  return `about ${digits} ${unit < 0 ? "B" : UNITS[unit]}`;
}
