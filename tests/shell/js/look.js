// The window as the user first sees it: the interface has rendered, at the
// initial size.
bridge.ready();
await waitFor(() => document.body && document.body.innerText.trim().length > 0, 10000, "the interface to render");
await frame(); await frame();
equal(await bridge.invoke("test:window-size"), { width: 900, height: 740 }, "window size");
const dark = matchMedia("(prefers-color-scheme: dark)").matches;
return verdict({ dark, title: document.title, text: document.body.innerText.slice(0, 80) });
