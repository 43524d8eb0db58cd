// Leaves the window busy for the test driver to close it: conversions under
// way (the first one has sent progress) and a worker thread sending events.
bridge.ready();
const dir = await bridge.invoke("test:tempdir");
let progressed = false;
bridge.listen("convert:progress", () => { progressed = true; });
bridge.listen("test:burst", () => {});
for (const id of ["busy-1", "busy-2"]) {
  const req = { id, inputPath: `${ORVANE_SHARED_DATA}/geotiff/RGB.byte.tif`, kind: "geotiff",
    outputFormat: "pmtiles", outputDir: dir, reproject: true };
  bridge.invoke("convert_file", { req }).catch(() => {});
}
(async () => { for (;;) await bridge.invoke("test:burst", { count: 20000 }); })();
await waitFor(() => progressed, 20000, "a conversion's first progress event");
return verdict();
