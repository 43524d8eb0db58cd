// The product emblem, white on the brand gradient: a stack of map tiles.
export function Logo() {
  return (
    <div class="logo" aria-hidden="true">
      <svg viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="#fff" stroke-width="1.8" stroke-linejoin="round">
        <path d="M12 3 21 7.5 12 12 3 7.5Z" fill="#fff" fill-opacity="0.25" />
        <path d="M3 12l9 4.5 9-4.5" />
        <path d="M3 16.5 12 21l9-4.5" />
      </svg>
    </div>
  );
}
