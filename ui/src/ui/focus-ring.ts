// Tab and Shift+Tab go round the controls of a modal dialog instead of
// leaving it.

/** Moves the focus to the next (or previous) of `stops` within `dialog`; the key's default is stopped. */
export function moveFocusAround(e: KeyboardEvent, dialog: HTMLElement, stops: string): void {
  const around = [...dialog.querySelectorAll<HTMLElement>(stops)];
  const at = around.indexOf(document.activeElement as HTMLElement);
  const next = (at + (e.shiftKey ? -1 : 1) + around.length) % around.length;
  e.preventDefault();
  around[next]?.focus();
}
