import { render } from "preact";

function App() {
  return <main>Orvane Tile Converter</main>;
}

render(<App />, document.getElementById("app")!);
