// Title, version and the theme and help buttons.
import { memo } from "../ui/memo";
import { APP_VERSION } from "../version";
import { Logo } from "./Logo";

interface HeaderProps {
  dark: boolean;
  onToggleTheme: () => void;
  onHelp: () => void;
}

function HeaderView({ dark, onToggleTheme, onHelp }: HeaderProps) {
  return (
    <header class="header">
      <Logo />
      <div class="header-text">
        <h1 class="title">
          Orvane Tile Converter <span class="pill">v{APP_VERSION}</span>
        </h1>
        <div class="subtitle">Rasters, vector data, tile packages &amp; point clouds → Orvane-ready files, locally, no upload</div>
      </div>
      <div class="spacer" />
      {/* The page draws these tooltips itself, so that they stay inside the window. */}
      <button type="button" class="icon-btn round tip" aria-label="Toggle theme" data-tip="Toggle light/dark" onClick={onToggleTheme}>
        {dark ? "☀" : "☾"}
      </button>
      <button type="button" class="icon-btn round tip" aria-label="Help" data-tip="Help & info" onClick={onHelp}>
        ?
      </button>
    </header>
  );
}

export const Header = memo(HeaderView);
