// Reports the first frame painted after the page has loaded.
await frame();
await frame();
await bridge.invoke("test:print", { text: "first-paint" });
return verdict();
