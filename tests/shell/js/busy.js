// Leaves the window busy for the test driver to close it: conversions under
// way (the first one has sent progress) and a worker thread sending events.
// ORVANE_BLOCKED_INPUT, when set, names a raster whose engine waits forever
// (it writes nothing, so only its ties to the window end it).
bridge.ready();
// ORVANE_TEST_OUTPUT_DIR, when set, is where the outputs (and their work files) go.
const dir = (await bridge.invoke("test:env", { name: "ORVANE_TEST_OUTPUT_DIR" })) ?? (await bridge.invoke("test:tempdir"));
let progressed = false;
bridge.listen("convert:progress", () => { progressed = true; });
bridge.listen("test:burst", () => {});
const inputs = [`${ORVANE_SHARED_DATA}/geotiff/RGB.byte.tif`, `${ORVANE_SHARED_DATA}/geotiff/RGB.byte.tif`];
const blocked = await bridge.invoke("test:env", { name: "ORVANE_BLOCKED_INPUT" });
if (blocked) inputs.push(blocked);
// Handed over without a drop: the interface would inspect the blocked input
// on the window's thread.
await bridge.invoke("test:grant", { paths: [...inputs, dir] });
inputs.forEach((inputPath, i) => {
  const req = { id: `busy-${i + 1}`, inputPath, kind: "geotiff",
    outputFormat: i < 2 ? "pmtiles" : "cog", outputDir: dir, reproject: i < 2 };
  bridge.invoke("convert_file", { req }).catch(() => {});
});
(async () => { for (;;) await bridge.invoke("test:burst", { count: 20000 }); })();
await waitFor(() => progressed, 20000, "a conversion's first progress event");
return verdict();
