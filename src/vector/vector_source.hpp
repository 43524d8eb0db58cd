#pragma once
// How GDAL and tippecanoe are given a vector input, and the engine arguments
// of the vector chain: each layer read by ogr2ogr into FlatGeobuf in WGS 84,
// then one tippecanoe run over all of them.

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The lower-cased extensions of vector data ("osm.pbf" is read as "pbf").
bool is_vector_extension(const std::string& extension);

// The name GDAL opens `path` by: a zipped Shapefile through /vsizip/.
std::string vector_dataset(const std::string& path, const std::string& extension);

// GDAL's options for the format, as "-oo" and "--config" arguments: a CSV's
// geometry is found in a WKT column or in longitude/latitude columns by their
// usual names; an OSM extract is read whatever the order of its node ids.
// With `utf8_zip_names`, a zip's entry names not marked as UTF-8 are read as
// UTF-8 all the same (GDAL reads them as code page 437 otherwise).
std::vector<std::string> vector_open_options(const std::string& extension, bool utf8_zip_names = false);

// Whether tippecanoe reads the file itself, given its layer is in WGS 84:
// GeoJSON, GeoJSONSeq and FlatGeobuf.
bool tippecanoe_reads(const std::string& extension);

// Whether the extension is that of a GeoJSON sequence (one feature per
// line): a single layer named after the file's stem, in WGS 84 by definition.
bool is_geojson_sequence(const std::string& extension);

// The name GDAL gives the one layer of a GeoJSON sequence at `path`.
std::string geojson_sequence_layer(const std::string& path);

// Whether ogr2ogr writes a layer of this geometry type as FlatGeobuf, which
// tippecanoe reads fastest but only with one kind of shape per layer; a
// layer of mixed shapes or geometry collections (KML, OSM relations) goes as
// GeoJSONSeq instead.
bool fits_flatgeobuf(const std::string& geometry_type);

// The file ogr2ogr writes for a layer: `stem` with ".fgb" or ".geojsons".
std::string layer_file_name(const std::string& stem, const std::string& geometry_type);

// ogr2ogr's arguments for one layer of `dataset` into `output` (its format
// follows its extension, layer_file_name) in EPSG:4326; curves become lines, single shapes multi ones (a
// Shapefile mixes them under one type, which FlatGeobuf refuses), and Z/M
// values are dropped (vector tiles hold plane shapes). `open_options` are
// those the dataset is read with (vector_open_options). `source_crs`
// ("EPSG:n") for an input without a coordinate system, else empty. A layer
// whose name begins with "-" is not named (GDAL would take it for an
// option): it must be the dataset's only layer.
std::vector<std::string> ogr2ogr_layer_args(const std::string& dataset, const std::vector<std::string>& open_options,
                                            const std::string& layer, const std::string& output,
                                            const std::string& source_crs);

// One tippecanoe input: the vector layer's name and the file it is read from.
struct TileLayer {
    std::string name;
    std::string file;
};

struct TileOptions {
    std::optional<int> min_zoom;
    std::optional<int> max_zoom;  // nothing: tippecanoe guesses it (-zg)
    std::string name;             // the archive's name
    std::string temp_dir;         // for tippecanoe's own temporary files
};

// tippecanoe's arguments writing the PMTiles archive `output`. Files of one
// feature per line (GeoJSON sequences, FlatGeobuf aside) are read by several
// threads at once; a GeoJSON object among the inputs is read by one.
std::vector<std::string> tippecanoe_args(const std::vector<TileLayer>& layers, const std::string& output,
                                         const TileOptions& options);

}  // namespace orvane
