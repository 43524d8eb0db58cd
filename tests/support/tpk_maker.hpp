#pragma once
// Small .tpk packages for the tests: a conf.xml and compact bundles with the
// tiles a case needs, zipped by Python's zipfile.

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/bundle_bytes.hpp"
#include "support/conf_xml.hpp"
#include "support/zip_maker.hpp"

namespace orvane::testing {

inline const std::string kPngSignature = "\x89PNG\r\n\x1a\n";
inline const std::string kJpegStart = "\xFF\xD8\xFF\xE0";

// The entry name of a bundle under "Layers/_alllayers/".
inline std::string bundle_name(unsigned level, unsigned row0, unsigned col0,
                               const char* root = "Layers") {
    char name[96];
    std::snprintf(name, sizeof name, "%s/_alllayers/L%02u/R%04xC%04x.bundle", root, level, row0,
                  col0);
    return name;
}

inline std::string text_of(const ByteVector& bytes) { return {bytes.begin(), bytes.end()}; }

// A bundle and its index as two members, tiles given by record number.
inline std::vector<ZipMember> bundle_members(const std::string& name,
                                             const std::map<std::size_t, std::string>& tiles,
                                             bool deflate = false) {
    BundleBuilder b;
    for (const auto& [record, data] : tiles) b.add(record, data);
    const std::string index = name.substr(0, name.size() - 7) + ".bundlx";
    return {{name, text_of(b.bundle), deflate}, {index, text_of(b.index), deflate}};
}

// Record number of the tile at (column, row) inside its bundle.
inline std::size_t record_of(unsigned column, unsigned row) {
    return (column % 128) * 128 + row % 128;
}

struct TpkMaker {
    std::vector<ZipMember> members;

    TpkMaker& conf(const ConfFields& fields = {}, const std::string& name = "Layers/conf.xml") {
        members.push_back({name, conf_xml(fields)});
        return *this;
    }
    TpkMaker& bundle(const std::string& name, const std::map<std::size_t, std::string>& tiles,
                     bool deflate = false) {
        for (ZipMember& m : bundle_members(name, tiles, deflate)) members.push_back(std::move(m));
        return *this;
    }
    TpkMaker& member(ZipMember m) {
        members.push_back(std::move(m));
        return *this;
    }
    void write(const std::filesystem::path& path) const { write_zip(path, members); }
};

}  // namespace orvane::testing
