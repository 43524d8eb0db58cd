#pragma once
// What the conversion tests share: a sink that records every event, paths to
// the real engines and sample files, a resource folder whose engines record
// how they were called before running the real ones, and a checker of the
// TIFF layout rules of Cloud-Optimized GeoTIFFs.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/records.hpp"
#include "base/app_handle.hpp"
#include "base/event_sink.hpp"
#include "base/progress.hpp"
#include "support/temp_dir.hpp"

// Outside CI a machine without the engines skips these tests; in CI the
// set-up installs them, so their absence is a failure.
#define SKIP_OR_FAIL_WITHOUT(name)                                                     \
    do {                                                                               \
        if (std::getenv("CI")) FAIL() << name << " is not installed in resources/";   \
        GTEST_SKIP() << name << " is not installed in resources/ (scripts/install_engines.sh)"; \
    } while (0)

namespace orvane::testing {

std::filesystem::path shared_data(const std::string& relative);
std::filesystem::path real_resources();
bool have_gdal();
bool have_pmtiles();

class ProgressRecorder : public EventSink {
public:
    void deliver(std::string_view event, const nlohmann::ordered_json& payload) noexcept override;
    std::vector<ProgressPayload> progress() const;
    // Called on the delivering thread after each event is recorded.
    void on_event(std::function<void(const ProgressPayload&)> callback);

private:
    mutable std::mutex lock_;
    std::vector<ProgressPayload> events_;
    std::function<void(const ProgressPayload&)> callback_;
};

// One engine run as its recording wrapper saw it.
struct EngineRun {
    std::string engine;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;  // "<unset>" when not set
};

// A resource folder in a temporary folder whose binaries/gdal/bin/* and
// binaries/pmtiles log their name, arguments and the GDAL variables, then
// exec the real engine.
class RecordingResources {
public:
    explicit RecordingResources(bool with_pmtiles = true);
    AppHandle app() const { return AppHandle(dir_.path()); }
    std::filesystem::path root() const { return dir_.path(); }
    std::vector<EngineRun> runs() const;
    void clear() const;

private:
    TempDir dir_;
    std::filesystem::path log_;
};

// Problems found in a file's layout against the COG rules: IFDs at the start
// in increasing order, image data after them with the smallest overview first
// and the full resolution last, tiled with overviews when larger than 512 px.
std::vector<std::string> cog_layout_problems(const std::filesystem::path& file);

// gdalinfo -json of a file, through the real engine.
nlohmann::json gdalinfo_json(const std::filesystem::path& file);

// The stages of a conversion's events in order, consecutive repeats folded.
std::vector<std::string> stage_sequence(const std::vector<ProgressPayload>& events);

// Names of the entries of a folder.
std::vector<std::string> folder_entries(const std::filesystem::path& dir);

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& bytes);

}  // namespace orvane::testing
