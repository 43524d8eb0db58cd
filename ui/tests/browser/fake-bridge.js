// Installed into the page before its scripts run: a window.orvane bridge
// with the window's protocol, whose answers the test controls through
// window.__bridge.
(() => {
  const calls = [];
  const listeners = new Map();
  const conversions = new Map();
  const dialogAnswers = [];
  const inspections = {
    tif: { kind: "geotiff", epsg: 32633, crsName: "WGS 84 / UTM zone 33N", outputs: ["cog", "pmtiles"], bandSummary: "3-band Byte" },
    mbtiles: { kind: "mbtiles", epsg: 3857, crsName: "Web Mercator", outputs: ["pmtiles"] },
    laz: { kind: "laz", epsg: 2992, crsName: "NAD83(HARN) / Oregon GIC Lambert (ft)", outputs: ["3tz"], detail: "110,000 points · LAZ 1.2 · RGB" },
    "": { kind: "tileset", crsName: "Earth-centred, near 37.170° S, 139.774° E", epsg: 4978, outputs: ["3tz"], detail: "9,521 files · 3D Tiles 1.0" },
  };
  // Answers set by a test for one file name: an InspectResult (merged over
  // the defaults below), or "pending" for an inspection that never answers.
  const answersByName = new Map();
  const state = { calls, readyCalls: 0, listenersAtReady: [] };
  // Files the map panel may read, by path: their bytes and place.
  const served = new Map();
  const toBase64 = (bytes) => {
    let binary = "";
    for (const b of bytes) binary += String.fromCharCode(b);
    return btoa(binary);
  };

  // An inspection in an assigned coordinate system: EPSG:999999 is unknown,
  // any other code places the raster.
  function inspectAssigned(path, crs) {
    if (crs === "EPSG:999999") {
      return Promise.reject(new Error("unknown coordinate system: EPSG:999999 is not in GDAL's EPSG database"));
    }
    return inspect(path.replace("nocrs", "placed")).then((result) => ({
      ...result,
      epsg: Number(crs.slice(5)),
      nativeMaxZoom: 12,
      minZoomFloor: 8,
      crsName: "NAD83(HARN) / Oregon GIC Lambert (ft)",
      note: `Coordinate system assigned: ${crs} (the file itself is unchanged).`,
    }));
  }

  function inspect(path) {
    const name = path.split(/[\\/]/).pop();
    if (answersByName.get(name) === "pending") return new Promise(() => {});
    const dot = name.lastIndexOf(".");
    const ext = dot <= 0 ? "" : name.slice(dot + 1).toLowerCase();
    if (name.includes("broken")) return Promise.reject(new Error("gdalinfo failed: not a TIFF file"));
    const canned = answersByName.has(name)
      ? answersByName.get(name)
      : name.includes("_cog")
        ? { kind: "cog", epsg: 3857, crsName: "WGS 84 / Pseudo-Mercator", outputs: ["cog", "pmtiles"] }
        : name.includes("nocrs")
          ? { kind: "geotiff", validation: { code: "no_crs", message: `“${name}” has no coordinate system. Orvane can't place it on the map. If a .prj/.tfw file came with this image, drop it in too.` }, outputs: [] }
          : inspections[ext] ?? inspections.tif;
    return Promise.resolve({
      kind: "unknown",
      validation: { code: "ok", message: "" },
      nativeMaxZoom: null,
      minZoomFloor: 0,
      epsg: null,
      crsName: "",
      outputs: [],
      sizeBytes: 3_500_000,
      dataRaster: false,
      bandSummary: "",
      detail: "",
      note: "",
      ...canned,
    });
  }

  window.orvane = {
    invoke(command, args) {
      calls.push({ command, args: args === undefined ? null : JSON.parse(JSON.stringify(args)) });
      switch (command) {
        case "inspect_path":
          return args.assignCrs ? inspectAssigned(args.path, args.assignCrs) : inspect(args.path);
        case "convert_file":
          return new Promise((resolve, reject) => conversions.set(args.req.id, { resolve, reject }));
        case "cancel_file":
          conversions.get(args.id)?.reject(new Error("cancelled"));
          conversions.delete(args.id);
          return Promise.resolve(null);
        case "dialog:open":
          return Promise.resolve(dialogAnswers.length ? dialogAnswers.shift() : null);
        case "locate_path": {
          const file = served.get(args.path);
          if (!file) return Promise.reject(new Error(`this file was not dropped, chosen or written here, so it cannot be previewed: “${args.path}”`));
          return Promise.resolve({ token: args.path, sizeBytes: file.bytes.length, bounds: file.bounds, location: file.location });
        }
        case "read_range": {
          const file = served.get(args.token);
          if (!file) return Promise.reject(new Error(`read_range: unknown file token: ${args.token}`));
          return Promise.resolve(toBase64(file.bytes.subarray(args.offset, args.offset + args.length)));
        }
        case "shell:open":
        case "dialog:message":
        case "settings:write":
          return Promise.resolve(null);
        default:
          return Promise.reject(new Error(`command not allowed: ${command}`));
      }
    },
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
    ready() {
      state.readyCalls++;
      state.listenersAtReady = [...listeners.keys()].filter((k) => listeners.get(k).size > 0);
    },
  };

  window.__bridge = {
    state,
    emit(event, payload) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    converting: () => [...conversions.keys()],
    finish(id, result) {
      window.__bridge.emit("convert:progress", { id, fraction: 1, stage: "Done" });
      conversions.get(id).resolve(result);
      conversions.delete(id);
    },
    fail(id, text) {
      conversions.get(id).reject(new Error(text));
      conversions.delete(id);
    },
    answerNextDialog(answer) {
      dialogAnswers.push(answer);
    },
    inspectAs(name, answer) {
      answersByName.set(name, answer);
    },
    /** Lets the map panel read `path`: its bytes as base64 and its bounds. */
    serve(path, base64, bounds) {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const location = { lon: (bounds.west + bounds.east) / 2, lat: (bounds.south + bounds.north) / 2 };
      served.set(path, { bytes, bounds, location });
    },
  };
})();
