import { describe, expect, it } from "vitest";
import { outputName } from "../../src/backend/output-name";
import { ACCEPT_LIST, browserFileRecords, normalizePaths, sortPaths } from "../../src/intake/normalize";
import { notAddedText } from "../../src/store/notice";
import { formatBytes } from "../../src/text/bytes";
import { inputCrsText, outputCrsText } from "../../src/text/crs";
import { kindLabel, outputLabel } from "../../src/text/labels";
import { finalComponent, lastNonEmptyComponent } from "../../src/text/paths";
import { zoomInputValue } from "../../src/text/zoom";
import { compareVersions } from "../../src/update/version-compare";

describe("formatBytes", () => {
  it.each<[number | null | undefined, string]>([
    [undefined, "—"],
    [null, "—"],
    [Number.NaN, "—"],
    [Number.POSITIVE_INFINITY, "—"],
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [10240, "10 KB"],
    [2_500_000, "2.4 MB"],
    [1024 * 1024 - 1, "1024 KB"],
    [5 * 1024 ** 3, "5.0 GB"],
    [3 * 1024 ** 5, "3072 TB"],
  ])("%s bytes is %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe("coordinate-system texts", () => {
  it.each<[string, number | null, string]>([
    ["WGS 84 / UTM zone 33N", 32633, "WGS 84 / UTM zone 33N (EPSG:32633)"],
    ["Local coordinates", null, "Local coordinates"],
    ["", 4326, "EPSG:4326"],
    ["", null, "unknown"],
    ["", 0, "unknown"],
    ["Some name", 0, "Some name"],
  ])("input %j / %s", (crsName, epsg, text) => {
    expect(inputCrsText({ crsName, epsg })).toBe(text);
  });

  it.each<[string, boolean, string]>([
    ["pmtiles", false, "Web Mercator (EPSG:3857)"],
    ["cog", true, "Web Mercator (EPSG:3857)"],
    ["cog", false, "WGS 84 / UTM zone 33N (EPSG:32633)"],
  ])("output for %s, reproject %s", (outputFormat, reproject, text) => {
    expect(outputCrsText({ crsName: "WGS 84 / UTM zone 33N", epsg: 32633, outputFormat, reproject })).toBe(text);
  });
});

describe("labels", () => {
  it("names kinds and outputs, with fallbacks", () => {
    expect(["tpk", "tileset-zip", "3tz", "laz", "toString", "png"].map(kindLabel)).toEqual([
      "TPK (Esri)",
      "3D Tiles (zipped)",
      "3D Tiles archive (.3tz)",
      "LAZ point cloud",
      "Unknown",
      "Unknown",
    ]);
    expect(["pmtiles", "3tz", "mbtiles", "cog", "other"].map(outputLabel)).toEqual([
      "PMTiles",
      ".3tz (3D Tiles archive)",
      "MBTiles",
      "COG",
      "COG",
    ]);
  });
});

describe("zoomInputValue", () => {
  it.each([
    ["7", 7],
    ["  12", 12],
    ["+5", 5],
    ["-3", 0],
    ["30", 24],
    ["9z", 9],
    ["3.7", 3],
    ["abc", 0],
    ["", 0],
  ])("%j gives %s", (text, value) => {
    expect(zoomInputValue(text)).toBe(value);
  });
});

describe("compareVersions", () => {
  it.each([
    ["0.3.10", "0.3.4", 1],
    ["0.3.3", "0.3.4", -1],
    ["1.0", "1.0.0", 0],
    ["0.3.4-beta", "0.3.4", 0],
    ["0.4", "0.3.9", 1],
    ["v1.0", "0.3.4", -1],
    ["0.3.4.1", "0.3.4", 1],
  ])("%s against %s", (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
  });
});

describe("normalizePaths", () => {
  const names = (paths: string[], folderMode = false) => normalizePaths(paths, folderMode).map((r) => [r.name, r.path]);

  it("keeps accepted extensions in any case and folders without a dot", () => {
    expect(names(["/d/map.tif", "/d/photo.jpg", "/d/DATA.LAZ", "/d/site", "C:\\maps\\old.tpk", "/d/archive.tar.gz"])).toEqual([
      ["map.tif", "/d/map.tif"],
      ["DATA.LAZ", "/d/DATA.LAZ"],
      ["site", "/d/site"],
      ["old.tpk", "C:\\maps\\old.tpk"],
    ]);
  });

  it("turns a tileset.json into its folder; another .json passes as it is (GeoJSON, or a tileset by its content)", () => {
    expect(names(["/d/city/Tileset.JSON", "C:\\t\\park\\tileset.json", "/d/other.json"])).toEqual([
      ["city", "/d/city"],
      ["park", "C:\\t\\park"],
      ["other.json", "/d/other.json"],
    ]);
  });

  it("lets every folder through in folder mode", () => {
    expect(names(["/d/scan.v2", "/d/site"], true)).toEqual([
      ["scan.v2", "/d/scan.v2"],
      ["site", "/d/site"],
    ]);
    expect(names(["/d/scan.v2"])).toEqual([]);
  });

  it("gives every record size 0 and the picker its accept list", () => {
    expect(normalizePaths(["/a.tif"], false)[0]!.sizeBytes).toBe(0);
    expect(ACCEPT_LIST).toBe(
      ".tif,.tiff,.mbtiles,.tpk,.tpkx,.zip,.3tz,.las,.laz,.gpkg,.shp,.geojson,.json,.geojsonl,.geojsons,.ndjson,.fgb," +
        ".kml,.kmz,.gpx,.csv,.pbf",
    );
  });
});

describe("a Shapefile dropped with its companions", () => {
  const shp = ["x.shp", "x.shx", "x.dbf", "x.prj", "x.cpg", "x.qpj", "x.sbn", "x.sbx", "x.shp.xml"];
  it.each<[string, string[], string[], string | null]>([
    ["its companions go with it quietly", shp, ["x.shp"], null],
    ["the extensions in any case", ["x.SHP", "x.SHX", "x.Dbf", "x.PRJ", "x.shp.XML"], ["x.SHP"], null],
    ["companions alone are named with the .shp to add", ["x.dbf", "x.shx", "x.cpg"], [], "3 files were not added: x.dbf, x.shx, x.cpg — part of a Shapefile: add x.shp with them"],
    ["an upper-case companion asks for an upper-case .shp", ["ROADS.DBF"], [], "1 file was not added: ROADS.DBF — part of a Shapefile: add ROADS.SHP with it"],
    ["a .prj alone may be a raster's: not a Shapefile's part", ["x.prj", "x.xml"], [], "2 files were not added: x.prj, x.xml — not a supported type"],
    ["two Shapefiles, each with its own", ["a.shp", "a.dbf", "b.shx", "b.shp", "b.dbf", "b.prj"], ["a.shp", "b.shp"], null],
    [
      "a companion of another stem, or of the same stem in another folder",
      ["roads.shp", "roads.dbf", "rivers.dbf", "rivers.shx", "roads_old.dbf", "../other/roads.shx", "Roads.dbf"],
      ["roads.shp"],
      "5 files were not added: rivers.dbf, rivers.shx — part of a Shapefile: add rivers.shp with them; roads_old.dbf — part of a Shapefile: add roads_old.shp with it; roads.shx — part of a Shapefile: add roads.shp with it; Roads.dbf — part of a Shapefile: add Roads.shp with it",
    ],
    [
      "mixed with a GeoTIFF and notes",
      ["scan.tif", "x.shp", "x.dbf", "x.shx", "x.prj", "notes.txt", "scan.tfw"],
      ["scan.tif", "x.shp"],
      "1 file was not added: notes.txt — not a supported type",
    ],
  ])("%s", (_label, names, added, notice) => {
    const sorted = sortPaths(names.map((n) => (n.startsWith("../") ? `/d/${n.slice(3)}` : `/d/in/${n}`)), false);
    expect(sorted.records.map((r) => r.name)).toEqual(added);
    expect(notAddedText(sorted.unsupported, [], sorted.loneParts)).toBe(notice);
  });

  it("takes companions dropped after their .shp quietly, with its card", () => {
    const sorted = sortPaths(["/d/in/x.DBF", "/d/in/x.shx", "/d/other/x.cpg"], false, ["/d/in/x.shp", "/d/in/map.tif"]);
    expect(sorted.records).toEqual([]);
    expect(notAddedText(sorted.unsupported, [], sorted.loneParts)).toBe("1 file was not added: x.cpg — part of a Shapefile: add x.shp with it");
  });

  it("in a plain browser, which hands over names only, leaves out the companions of a .shp among them", () => {
    const files = ["x.shp", "x.DBF", "x.shx", "y.dbf", "notes.txt"].map((n) => new File([], n));
    expect(browserFileRecords(files).map((r) => r.name)).toEqual(["x.shp", "y.dbf", "notes.txt"]);
  });

  it("lets a tileset folder of any name through in folder mode", () => {
    expect(sortPaths(["/d/site.dbf"], true).records.map((r) => r.name)).toEqual(["site.dbf"]);
  });
});

describe("a raster's .prj and .tfw dropped with it or after it", () => {
  it.each<[string, string[], string[], [string, string, boolean][], string | null]>([
    ["beside the image, quietly set apart for it", ["/d/scan.tif", "/d/scan.prj", "/d/scan.tfw"], [], [["scan.prj", "/d/scan.tif", true], ["scan.tfw", "/d/scan.tif", true]], null],
    ["the extensions in any case", ["/d/Scan.TIFF", "/d/Scan.PRJ", "/d/Scan.TFW"], [], [["Scan.PRJ", "/d/Scan.TIFF", true], ["Scan.TFW", "/d/Scan.TIFF", true]], null],
    ["from another folder: the .prj is read, the .tfw named", ["/d/scan.tif", "/e/scan.prj", "/e/scan.tfw"], [], [["scan.prj", "/d/scan.tif", false], ["scan.tfw", "/d/scan.tif", false]], "1 file was not added: scan.tfw — keep it beside scan.tif, with the same name"],
    ["after the image was listed", ["/d/scan.prj"], ["/d/scan.tif"], [["scan.prj", "/d/scan.tif", true]], null],
    ["the image in the same folder is preferred", ["/e/scan.tif", "/d/scan.prj"], ["/d/scan.tif"], [["scan.prj", "/d/scan.tif", true]], null],
    ["without an image of its stem: not a supported type", ["/d/scan.tif", "/d/other.prj", "/d/other.tfw", "/d/scan.tif.prj"], [], [], "3 files were not added: other.prj, other.tfw, scan.tif.prj — not a supported type"],
    ["a stem differing in case is another file", ["/d/scan.tif", "/d/SCAN.prj"], [], [], "1 file was not added: SCAN.prj — not a supported type"],
    ["a Shapefile's .prj stays the Shapefile's", ["/d/x.shp", "/d/x.prj", "/e/x.tif"], [], [], null],
  ])("%s", (_label, paths, listed, sides, notice) => {
    const sorted = sortPaths(paths, false, listed);
    expect(sorted.rasterSides.map((side) => [side.name, side.raster, side.beside])).toEqual(sides);
    const apart = sorted.rasterSides.filter((side) => side.kind === "tfw" && !side.beside);
    const worldFiles = apart.map((side) => ({ name: side.name, raster: finalComponent(side.raster) }));
    expect(notAddedText(sorted.unsupported, [], sorted.loneParts, worldFiles)).toBe(notice);
  });
});

describe("output names of the preview", () => {
  it.each([
    ["/in/dem.TIF", "geotiff", "cog", "dem_cog.tif"],
    ["/in/scan.tiff", "geotiff", "cog", "scan_cog.tiff"],
    ["/in/noext", "geotiff", "cog", "noext_cog.tif"],
    ["/in/city.mbtiles", "mbtiles", "pmtiles", "city.pmtiles"],
    ["/in/site/tileset.json", "tileset", "3tz", "site.3tz"],
    ["/in/site", "tileset", "3tz", "site.3tz"],
    ["/in/site.3tz", "3tz", "3tz", "site_repack.3tz"],
    ["/in/cloud.laz", "laz", "3tz", "cloud.3tz"],
  ])("%s as %s to %s", (path, kind, format, name) => {
    expect(outputName(path, kind, format)).toBe(name);
  });
});

describe("lastNonEmptyComponent", () => {
  it.each([
    ["/data/exports", "exports"],
    ["/data/exports/", "exports"],
    ["C:\\Users\\me\\Out\\", "Out"],
  ])("%s", (path, name) => {
    expect(lastNonEmptyComponent(path)).toBe(name);
  });
});
