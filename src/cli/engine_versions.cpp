#include "cli/engine_versions.hpp"

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"
#include "base/text_trim.hpp"

namespace orvane::cli {

namespace {

namespace fs = std::filesystem;

// How one engine is asked for its version. A new engine is one more row.
struct VersionQuery {
    std::string_view engine;
    std::function<fs::path(const AppHandle&)> program;
    std::vector<std::string> args;
    std::function<Envs(const AppHandle&)> envs;
    // The version out of the engine's answer.
    std::function<std::string(std::string_view)> read;
    bool answers_on_stderr = false;
};

// The word after `name ` up to a comma or a blank: "GDAL 3.10.3, released …" → "3.10.3".
std::function<std::string(std::string_view)> word_after(std::string_view name) {
    return [name](std::string_view text) -> std::string {
        const std::string prefix = std::string(name) + " ";
        const auto at = text.find(prefix);
        if (at == std::string_view::npos) return {};
        text.remove_prefix(at + prefix.size());
        return std::string(text.substr(0, text.find_first_of(", \t\r\n")));
    };
}

// "tippecanoe v2.53.0" → "2.53.0".
std::string tippecanoe_version(std::string_view text) {
    std::string word = word_after("tippecanoe")(text);
    if (word.starts_with('v')) word.erase(0, 1);
    return word;
}

std::string whole_answer(std::string_view text) { return std::string(trim_whitespace(text)); }

const std::vector<VersionQuery>& queries() {
    static const std::vector<VersionQuery> table = {
        {"GDAL", [](const AppHandle& app) { return gdal_bin(app, "gdalinfo"); }, {"--version"},
         gdal_envs, word_after("GDAL")},
        {"pmtiles", pmtiles_bin, {"version"}, [](const AppHandle&) { return Envs{}; },
         word_after("pmtiles")},
        // The installed distribution's metadata: nothing of the package is imported.
        {"py3dtiles", py3d_python,
         {"-I", "-c", "import importlib.metadata as m; print(m.version('py3dtiles'))"},
         [](const AppHandle&) { return py3d_envs(); }, whole_answer},
        {"tippecanoe", [](const AppHandle& app) { return gdal_bin(app, "tippecanoe"); }, {"--version"},
         gdal_envs, tippecanoe_version, true},
    };
    return table;
}

EngineVersion ask(const AppHandle& app, const VersionQuery& query) {
    EngineVersion answer{std::string(query.engine), {}, {}};
    const fs::path program = query.program(app);
    std::error_code ec;
    if (!fs::exists(program, ec)) {
        answer.problem = "not found at " + path_text(program);
        return answer;
    }
    auto text = query.answers_on_stderr ? run_capture_both(program, query.args, query.envs(app))
                                        : run_capture(program, query.args, query.envs(app));
    if (text) answer.version = query.read(*text);
    if (answer.version.empty()) {
        const std::string said = whole_answer(text ? *text : text.error());
        answer.problem = "did not tell its version" + (said.empty() ? "" : ": " + said);
    }
    return answer;
}

}  // namespace

std::vector<EngineVersion> engine_versions(const AppHandle& app) {
    std::vector<EngineVersion> versions;
    for (const VersionQuery& query : queries()) versions.push_back(ask(app, query));
    return versions;
}

}  // namespace orvane::cli
