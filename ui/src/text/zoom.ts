// Reading a typed zoom level.

export const MAX_ZOOM = 24;

/** Leading base-10 integer of the text (0 when there is none), clamped to 0..24. */
export function zoomInputValue(text: string): number {
  const value = Number.parseInt(text, 10);
  if (Number.isNaN(value)) return 0;
  return Math.min(Math.max(value, 0), MAX_ZOOM);
}
