// Canned inspection results of the browser preview, chosen from the name.
import type { InspectResult, IntakeRecord } from "../types";

const DATA_RASTER_WORDS = ["dtm", "dem", "dsm", "elevation", "bathymetry", "height"];

function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot <= 0 ? "" : name.slice(dot + 1).toLowerCase();
}

function base(record: IntakeRecord): InspectResult {
  return {
    kind: "unknown",
    validation: { code: "ok", message: "" },
    nativeMaxZoom: null,
    minZoomFloor: 0,
    epsg: null,
    crsName: "",
    outputs: [],
    sizeBytes: record.sizeBytes,
    dataRaster: false,
    bandSummary: "",
    detail: "",
    note: "",
  };
}

function rejected(result: InspectResult, code: string, message: string): InspectResult {
  return { ...result, validation: { code, message }, outputs: [] };
}

function raster(record: IntakeRecord): InspectResult {
  const lower = record.name.toLowerCase();
  const dataRaster = DATA_RASTER_WORDS.some((word) => lower.includes(word));
  const isCog = lower.includes("cog");
  const result: InspectResult = {
    ...base(record),
    kind: isCog ? "cog" : "geotiff",
    epsg: isCog ? 3857 : 32633,
    crsName: isCog ? "WGS 84 / Pseudo-Mercator" : "WGS 84 / UTM zone 33N",
    outputs: ["cog", "pmtiles"],
    dataRaster,
    bandSummary: dataRaster ? "1-band Float32" : "3-band Byte",
  };
  if (lower.includes("nocrs")) {
    return rejected(
      { ...result, epsg: null, crsName: "" },
      "no_crs",
      `“${record.name}” has no coordinate system. Orvane can't place it on the map. If a .prj/.tfw file came with this image, drop it in too.`,
    );
  }
  if (lower.includes("plain")) {
    return rejected(
      result,
      "not_georeferenced",
      `“${record.name}” isn't georeferenced (no location information). This looks like a plain image, not a map.`,
    );
  }
  return result;
}

const GLOBE_NOTE =
  "This tileset isn't placed on the globe (its root has no transform to Earth-centred coordinates), so it won't show up in the right place in Orvane. Re-export it georeferenced if you can.";

function tileset(record: IntakeRecord, kind: string): InspectResult {
  if (kind === "tileset") {
    return { ...base(record), kind, crsName: "Local coordinates", outputs: ["3tz"], detail: "412 files", note: GLOBE_NOTE };
  }
  return {
    ...base(record),
    kind,
    epsg: 4978,
    crsName: "Earth-centred, near 37.170° S, 139.774° E",
    outputs: ["3tz"],
    detail: "9,521 files · 3D Tiles 1.0",
  };
}

function pointCloud(record: IntakeRecord, ext: "las" | "laz"): InspectResult {
  const hasRgb = ext === "laz";
  return {
    ...base(record),
    kind: ext,
    epsg: 2992,
    crsName: "NAD83(HARN) / Oregon GIC Lambert (ft) · near 44.051° N, 123.071° W",
    outputs: ["3tz"],
    detail: `110,000 points · ${ext.toUpperCase()} 1.2${hasRgb ? " · RGB" : ""}`,
    note: hasRgb ? "" : "This file has no colour, so the points will draw in a single colour.",
  };
}

export function previewInspection(record: IntakeRecord): InspectResult {
  const ext = extensionOf(record.name);
  switch (ext) {
    case "tif":
    case "tiff":
      return raster(record);
    case "mbtiles":
      return { ...base(record), kind: "mbtiles", epsg: 3857, crsName: "Web Mercator", outputs: ["pmtiles"] };
    case "tpk":
      return {
        ...base(record),
        kind: "tpk",
        epsg: 3857,
        crsName: "Web Mercator",
        outputs: ["pmtiles", "mbtiles"],
        nativeMaxZoom: 17,
        minZoomFloor: 0,
      };
    case "tpkx":
      return { ...base(record), kind: "tpkx",
        epsg: 3857,
        crsName: "WGS 84 / Pseudo-Mercator",
        outputs: ["pmtiles", "mbtiles"],
      };
    case "zip":
      return tileset(record, "tileset-zip");
    case "3tz":
      return tileset(record, "3tz");
    case "las":
    case "laz":
      return pointCloud(record, ext);
    case "":
      return tileset(record, "tileset");
    default:
      return rejected(
        base(record),
        "unsupported",
        "Unsupported file type. Expected GeoTIFF/TIFF, COG, MBTiles, an Esri .tpk/.tpkx tile package, a 3D Tiles tileset (folder, .zip or .3tz), a LAS/LAZ point cloud, or vector data (GeoPackage, Shapefile, GeoJSON, FlatGeobuf, KML, GPX, CSV, .osm.pbf).",
      );
  }
}
