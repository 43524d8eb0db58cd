/*
 * Gives tests of map-file conversion the means to observe what happened: which progress events
 * were sent, which command-line tools ran and with what arguments, and how the resulting TIFF is
 * laid out. Progress events are collected under a lock and can be forwarded to a callback. Tool
 * runs are captured by shell wrappers that append to a text log before handing over to the real
 * program, and the log is later parsed back into structured runs. The layout check reads TIFF
 * headers directly from bytes, without GDAL, and returns problems as text. Small file helpers at
 * the end serve both the log and the checks.
 */
#include "convert_support.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"

namespace orvane::testing {

namespace fs = std::filesystem;

fs::path shared_data(const std::string& relative) { return fs::path(ORVANE_SHARED_DATA) / relative; }

fs::path real_resources() { return ORVANE_RESOURCES; }

// Presence of gdal_translate stands for the whole tool set; nothing is executed here.
bool have_gdal() { return fs::exists(gdal_bin(AppHandle(real_resources()), "gdal_translate")); }

bool have_pmtiles() { return fs::exists(pmtiles_bin(AppHandle(real_resources()))); }

void ProgressRecorder::deliver(std::string_view event, const nlohmann::ordered_json& payload) noexcept {
    if (event != kProgressEvent) return;
    // The payload must hold id, fraction and stage with these types: at() and get() throw
    // otherwise, and an exception leaving a noexcept function terminates the process.
    ProgressPayload p{payload.at("id").get<std::string>(), payload.at("fraction").get<double>(),
                      payload.at("stage").get<std::string>()};
    std::function<void(const ProgressPayload&)> callback;
    {
        std::lock_guard guard(lock_);
        events_.push_back(p);
        // Copied under the lock but called after it is released, so a callback may itself call
        // progress() or on_event() without blocking on lock_.
        callback = callback_;
    }
    if (callback) callback(p);
}

std::vector<ProgressPayload> ProgressRecorder::progress() const {
    std::lock_guard guard(lock_);
    return events_;
}

void ProgressRecorder::on_event(std::function<void(const ProgressPayload&)> callback) {
    std::lock_guard guard(lock_);
    callback_ = std::move(callback);
}

namespace {

// Builds a script that logs one "run" line, one "arg" line per argument and one "env" line per
// watched variable, the format runs() parses. Only the braces' output goes to the log, so stdout
// stays the tool's own.
std::string wrapper_script(const std::string& name, const fs::path& log, const fs::path& real) {
    std::string s = "#!/bin/sh\n{\n  printf 'run %s\\n' '" + name + "'\n";
    s += "  for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done\n";
    for (const char* var : {"PROJ_DATA", "PROJ_LIB", "GDAL_DATA", "LD_LIBRARY_PATH"}) {
        // The expansion uses "-" rather than ":-", so a variable set to an empty string logs as
        // empty and only a missing one logs as <unset>.
        s += std::string("  printf 'env ") + var + "=%s\\n' \"${" + var + "-<unset>}\"\n";
    }
    s += "} >> '" + log.string() + "'\n";
    // exec replaces the shell, so the caller gets the real tool's exit status and output directly.
    s += "exec '" + real.string() + "' \"$@\"\n";
    return s;
}

void write_executable(const fs::path& file, const std::string& text) {
    write_file(file, text);
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

}  // namespace

// log_ is built from dir_, so dir_ has to be declared before it in the class.
RecordingResources::RecordingResources(bool with_pmtiles) : log_(dir_.path() / "engines.log") {
    const fs::path real_gdal = real_resources() / "binaries" / "gdal";
    const fs::path gdal = dir_.path() / "binaries" / "gdal";
    fs::create_directories(gdal / "bin");
    // The environment points the tools at this folder's data and libraries.
    for (const char* part : {"share", "lib"}) fs::create_directory_symlink(real_gdal / part, gdal / part);
    for (const char* tool : {"gdalinfo", "gdal_translate", "gdalwarp", "gdaladdo"}) {
        write_executable(gdal / "bin" / tool, wrapper_script(tool, log_, real_gdal / "bin" / tool));
    }
    if (with_pmtiles) {
        write_executable(dir_.path() / "binaries" / "pmtiles",
                         wrapper_script("pmtiles", log_, real_resources() / "binaries" / "pmtiles"));
    }
    // Creates the empty log, since runs() would throw on a missing file if no tool had run yet.
    clear();
}

void RecordingResources::clear() const { write_file(log_, ""); }

std::vector<EngineRun> RecordingResources::runs() const {
    std::vector<EngineRun> runs;
    std::istringstream in(read_file(log_));
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("run ")) {
            runs.push_back({line.substr(4), {}, {}});
        } else if (line.starts_with("arg ") && !runs.empty()) {
            runs.back().args.push_back(line.substr(4));
        } else if (line.starts_with("env ") && !runs.empty()) {
            const std::size_t eq = line.find('=');
            // For "env PROJ_LIB=/x" the sign is at 12, giving 8 characters from 4, "PROJ_LIB".
            // Splitting at the first "=" keeps later ones in the value.
            runs.back().env[line.substr(4, eq - 4)] = line.substr(eq + 1);
        }
    }
    return runs;
}

namespace {

// A little-endian or big-endian classic TIFF, read from memory.
class TiffReader {
public:
    explicit TiffReader(std::string bytes) : bytes_(std::move(bytes)) {
        if (bytes_.size() < 8) throw std::runtime_error("not a TIFF: too short");
        if (bytes_.compare(0, 2, "II") == 0) {
            little_ = true;
        } else if (bytes_.compare(0, 2, "MM") == 0) {
            little_ = false;
        } else {
            throw std::runtime_error("not a TIFF: bad byte order mark");
        }
        // Depends on little_ being set above, because u16 decodes with it.
        if (u16(2) != 42) throw std::runtime_error("not a classic TIFF");
    }

    std::uint64_t uint(std::uint64_t at, int size) const {
        if (at + size > bytes_.size()) throw std::runtime_error("TIFF offset out of bounds");
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i) {
            // Bytes are taken most significant first in either order: little-endian 2A 00 is read
            // as 00, then 2A, giving 42.
            const auto byte = static_cast<unsigned char>(bytes_[at + (little_ ? size - 1 - i : i)]);
            v = (v << 8) | byte;
        }
        return v;
    }
    std::uint64_t u16(std::uint64_t at) const { return uint(at, 2); }
    std::uint64_t u32(std::uint64_t at) const { return uint(at, 4); }

    // Values of one IFD entry (SHORT, LONG or LONG8).
    std::vector<std::uint64_t> values(std::uint64_t entry) const {
        const std::uint64_t type = u16(entry + 2);
        const std::uint64_t count = u32(entry + 4);
        const int size = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
        if (size == 0) return {};
        // Values totalling four bytes or fewer sit in the entry itself, otherwise the field holds
        // their offset. Two SHORTs (4 bytes) are inline, two LONGs (8 bytes) are not.
        const std::uint64_t at = count * size <= 4 ? entry + 8 : u32(entry + 8);
        std::vector<std::uint64_t> v;
        for (std::uint64_t i = 0; i < count; ++i) v.push_back(uint(at + i * size, size));
        return v;
    }

private:
    std::string bytes_;
    bool little_ = true;
};

struct Ifd {
    std::uint64_t offset = 0;
    std::uint64_t width = 0, height = 0;
    bool tiled = false;
    bool mask = false;
    std::uint64_t first_data = 0;  // smallest non-zero tile or strip offset
};

std::vector<Ifd> read_ifds(const TiffReader& tiff) {
    std::vector<Ifd> ifds;
    // The chain ends at offset 0; the cap of 64 also stops one that loops back on itself.
    for (std::uint64_t at = tiff.u32(4); at != 0 && ifds.size() < 64; ) {
        Ifd ifd;
        ifd.offset = at;
        const std::uint64_t count = tiff.u16(at);
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t entry = at + 2 + i * 12;
            const std::uint64_t tag = tiff.u16(entry);
            auto v = tiff.values(entry);
            if (v.empty()) continue;
            if (tag == 256) ifd.width = v[0];
            if (tag == 257) ifd.height = v[0];
            if (tag == 254) ifd.mask = (v[0] & 4) != 0;
            if (tag == 322) ifd.tiled = true;
            if (tag == 273 || tag == 324) {
                // Zero offsets mark tiles or strips without stored data and would otherwise win
                // the minimum.
                std::erase(v, 0);
                if (!v.empty()) ifd.first_data = *std::ranges::min_element(v);
            }
        }
        ifds.push_back(ifd);
        // The next offset follows the 12-byte entries: with 3 entries at offset 8 it is read at
        // 46.
        at = tiff.u32(at + 2 + count * 12);
    }
    return ifds;
}

}  // namespace

// An empty result means every check passed. A file that cannot be read or parsed yields the
// exception text as its only problem.
std::vector<std::string> cog_layout_problems(const fs::path& file) {
    std::vector<std::string> problems;
    std::vector<Ifd> ifds;
    try {
        ifds = read_ifds(TiffReader(read_file(file)));
    } catch (const std::exception& e) {
        return {e.what()};
    }
    if (ifds.empty()) return {"no IFD"};
    std::uint64_t first_data = UINT64_MAX;
    for (const Ifd& ifd : ifds) first_data = std::min(first_data, ifd.first_data);
    for (std::size_t i = 0; i < ifds.size(); ++i) {
        if (i > 0 && ifds[i].offset <= ifds[i - 1].offset) problems.push_back("IFDs out of order");
        if (ifds[i].offset >= first_data) problems.push_back("an IFD lies after image data");
    }
    std::vector<Ifd> images;
    // Masks are left out because one has the same width as its image and would fail the strictly
    // decreasing test.
    std::ranges::copy_if(ifds, std::back_inserter(images), [](const Ifd& i) { return !i.mask; });
    for (std::size_t i = 1; i < images.size(); ++i) {
        if (images[i].width >= images[i - 1].width) problems.push_back("overviews not decreasing");
        // Smaller levels must store their data earlier: a full image starting at 9000 with its
        // overview at 3000 passes.
        if (images[i].first_data >= images[i - 1].first_data) {
            problems.push_back("overview " + std::to_string(i) + " data is not before the larger level's");
        }
    }
    const Ifd& main = images.front();
    // Up to 512 by 512 neither tiles nor overviews are required; 513 by 100 needs both.
    if (main.width > 512 || main.height > 512) {
        if (!main.tiled) problems.push_back("not tiled");
        if (images.size() < 2) problems.push_back("no overviews");
    }
    return problems;
}

nlohmann::json gdalinfo_json(const fs::path& file) {
    // Uses the real resources, so these calls don't show up in a RecordingResources log.
    const AppHandle app(real_resources());
    auto out = run_capture(gdal_bin(app, "gdalinfo"), {"-json", file.string()}, gdal_envs(app));
    if (!out) throw std::runtime_error("gdalinfo failed: " + out.error());
    return nlohmann::json::parse(*out);
}

// Collapses only neighbouring repeats, so a, a, b, a becomes a, b, a and a return to an earlier
// stage stays visible.
std::vector<std::string> stage_sequence(const std::vector<ProgressPayload>& events) {
    std::vector<std::string> stages;
    for (const ProgressPayload& e : events) {
        if (stages.empty() || stages.back() != e.stage) stages.push_back(e.stage);
    }
    return stages;
}

std::vector<std::string> folder_entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    // Directory iteration order is unspecified; sorting makes the result comparable.
    std::ranges::sort(names);
    return names;
}

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace orvane::testing
