#include "cli/options.hpp"

#include <charconv>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>

#include "app/records.hpp"
#include "convert/output_names.hpp"

namespace orvane::cli {

namespace {

constexpr std::size_t kMaxJobs = 256;

bool is_help(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// An option's value, given as "--name VALUE" or "--name=VALUE".
class OptionReader {
public:
    explicit OptionReader(const std::vector<std::string>& args) : args_(args) {}

    bool done() const { return next_ >= args_.size(); }
    const std::string& peek() const { return args_[next_]; }
    std::string take() { return args_[next_++]; }

    // When the current argument is option `name` (or its short form, given
    // as "-o DIR" or "-oDIR"), consumes it and its value.
    std::optional<std::expected<std::string, std::string>> value_of(std::string_view name,
                                                                    std::string_view short_name = {}) {
        const std::string& arg = args_[next_];
        if (arg == name || (!short_name.empty() && arg == short_name)) {
            if (next_ + 1 >= args_.size()) {
                next_++;
                return std::unexpected("option " + arg + " needs a value");
            }
            next_ += 2;
            return args_[next_ - 1];
        }
        if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
            next_++;
            return arg.substr(name.size() + 1);
        }
        if (!short_name.empty() && arg.size() > short_name.size() && arg.starts_with(short_name)) {
            next_++;
            return arg.substr(short_name.size());
        }
        return std::nullopt;
    }

private:
    const std::vector<std::string>& args_;
    std::size_t next_ = 0;
};

std::expected<std::size_t, std::string> parse_jobs(const std::string& text) {
    std::size_t jobs = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, jobs);
    if (ec != std::errc{} || ptr != end || jobs == 0 || jobs > kMaxJobs) {
        return std::unexpected("--jobs takes a whole number from 1 to " + std::to_string(kMaxJobs) +
                               ", not \"" + text + "\"");
    }
    return jobs;
}

std::expected<std::string, std::string> parse_format(const std::string& text) {
    if (text == "cog" || text == "pmtiles" || text == "mbtiles" || text == "3tz") return text;
    return std::unexpected("--to takes cog, pmtiles, mbtiles or 3tz, not \"" + text + "\"");
}

std::expected<int, std::string> parse_zoom(const std::string& option, const std::string& text) {
    int zoom = -1;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, zoom);
    if (ec != std::errc{} || ptr != end || zoom < 0 || zoom > kMaxRequestZoom) {
        return std::unexpected(option + " takes a zoom level from 0 to " +
                               std::to_string(kMaxRequestZoom) + ", not \"" + text + "\"");
    }
    return zoom;
}

std::string unknown_option(const std::string& arg) { return "unknown option: " + arg; }

std::expected<Command, std::string> parse_inspect(OptionReader& in) {
    InspectCommand command;
    bool options_end = false;
    while (!in.done()) {
        const std::string arg = in.take();
        if (!options_end && arg == "--") {
            options_end = true;
        } else if (!options_end && is_help(arg)) {
            return HelpCommand{"inspect"};
        } else if (!options_end && arg == "--json") {
            command.json = true;
        } else if (!options_end && arg == "--sample") {
            command.sample = true;
        } else if (!options_end && arg.size() > 1 && arg.starts_with('-')) {
            return std::unexpected(unknown_option(arg));
        } else {
            command.paths.push_back(arg);
        }
    }
    if (command.paths.empty()) return std::unexpected("inspect needs at least one PATH");
    return command;
}

std::expected<int, std::string> parse_number(const std::string& option, const std::string& text, int low,
                                             int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end || value < low || value > high) {
        return std::unexpected(option + " takes a whole number from " + std::to_string(low) + " to " +
                               std::to_string(high) + ", not \"" + text + "\"");
    }
    return value;
}

// --tile-format, --quality, --tile-size and --resampling; nothing when `in`
// is at none of them.
std::optional<std::expected<bool, std::string>> read_tile_option(OptionReader& in, BatchCommand& command) {
    for (const char* option : {"--tile-format", "--quality", "--tile-size", "--resampling"}) {
        auto value = in.value_of(option);
        if (!value) continue;
        if (!*value) return std::unexpected(value->error());
        const std::string name = option, text = **value;
        if (!command.tile_option) command.tile_option = name;
        RasterTileOptions& t = command.tiles;
        if (name == "--tile-format") {
            if (!is_tile_format(text)) return std::unexpected("--tile-format takes webp, png or jpeg, not \"" + text + "\"");
            t.format = text;
        } else if (name == "--quality") {
            auto q = parse_number(name, text, 1, 100);
            if (!q) return std::unexpected(q.error());
            t.quality = *q;
        } else if (name == "--tile-size") {
            if (text != "256" && text != "512") return std::unexpected("--tile-size takes 256 or 512, not \"" + text + "\"");
            t.tileSize = std::stoi(text);
        } else {
            if (!is_tile_resampling(text)) {
                return std::unexpected("--resampling takes nearest, bilinear, cubic, lanczos or average, not \"" + text + "\"");
            }
            t.resampling = text;
        }
        return true;
    }
    return std::nullopt;
}

// One option of the batch form; false when `in` is not at one.
std::expected<bool, std::string> read_batch_option(OptionReader& in, BatchCommand& command) {
    const std::string& arg = in.peek();
    if (arg == "--reproject" || arg == "--web-aligned") {
        in.take();
        command.reproject = true;
        if (arg == "--web-aligned") command.web_aligned = true;
        return true;
    }
    if (arg == "--lossless") {
        in.take();
        command.tiles.lossless = true;
        if (!command.tile_option) command.tile_option = arg;
        return true;
    }
    for (auto [flag, field] : {std::pair{"--json", &BatchCommand::json},
                               std::pair{"--force", &BatchCommand::force}}) {
        if (arg == flag) {
            in.take();
            command.*field = true;
            return true;
        }
    }
    if (arg == "-q" || arg == "--quiet" || arg == "-v" || arg == "--verbose") {
        (arg == "-q" || arg == "--quiet" ? command.quiet : command.verbose) = true;
        in.take();
        return true;
    }
    if (auto to = in.value_of("--to", "-t")) {
        if (!*to) return std::unexpected(to->error());
        auto format = parse_format(**to);
        if (!format) return std::unexpected(format.error());
        command.to = *format;
        return true;
    }
    if (auto out = in.value_of("--out", "-o")) {
        if (!*out) return std::unexpected(out->error());
        if (out->value().empty()) return std::unexpected("--out needs a folder");
        // "-" is standard output elsewhere; outputs are files in a folder.
        if (out->value() == "-") {
            return std::unexpected("--out takes a folder, not \"-\" (write ./- for a folder of that name)");
        }
        command.out = **out;
        return true;
    }
    for (const char* option : {"--min-zoom", "--max-zoom"}) {
        if (auto value = in.value_of(option)) {
            if (!*value) return std::unexpected(value->error());
            auto zoom = parse_zoom(option, **value);
            if (!zoom) return std::unexpected(zoom.error());
            (std::string_view(option) == "--min-zoom" ? command.min_zoom : command.max_zoom) = *zoom;
            return true;
        }
    }
    if (auto crs = in.value_of("--crs")) {
        if (!*crs) return std::unexpected(crs->error());
        auto code = normalized_epsg(**crs);
        if (!code) return std::unexpected("--crs takes an EPSG code such as 2992 or EPSG:2992, not \"" + **crs + "\"");
        command.crs = *code;
        return true;
    }
    if (auto merge = in.value_of("--merge")) {
        if (!*merge) return std::unexpected(merge->error());
        if (std::string fault = merge_name_fault(**merge); !fault.empty()) {
            if (fault.ends_with('.')) fault.pop_back();
            return std::unexpected("--merge NAME: " + fault);
        }
        command.merge = **merge;
        return true;
    }
    if (auto layer = in.value_of("--layer")) {
        if (!*layer) return std::unexpected(layer->error());
        if (layer->value().empty()) return std::unexpected("--layer needs a layer's name");
        command.layers.push_back(**layer);
        return true;
    }
    if (auto read = read_tile_option(in, command)) return read.value();
    if (auto jobs = in.value_of("--jobs", "-j")) {
        if (!*jobs) return std::unexpected(jobs->error());
        auto n = parse_jobs(**jobs);
        if (!n) return std::unexpected(n.error());
        command.jobs = *n;
        return true;
    }
    return false;
}

std::string zoom_option_text(const BatchCommand& command) {
    return command.min_zoom ? "--min-zoom" : "--max-zoom";
}

// Options that cannot all hold, refused before any work.
std::expected<void, std::string> check_contradictions(const BatchCommand& command) {
    if (command.min_zoom && command.max_zoom && *command.min_zoom > *command.max_zoom) {
        return std::unexpected("--min-zoom " + std::to_string(*command.min_zoom) +
                               " is above --max-zoom " + std::to_string(*command.max_zoom) +
                               "; the lowest level can't be above the highest");
    }
    if (command.quiet && command.verbose) {
        return std::unexpected("--quiet and --verbose ask for opposite things; pass one of them");
    }
    const bool zoom = command.min_zoom || command.max_zoom;
    if (zoom && command.to && *command.to != "pmtiles" && *command.to != "mbtiles") {
        return std::unexpected(zoom_option_text(command) + " shapes PMTiles and MBTiles outputs only, not --to " +
                               *command.to);
    }
    if (command.tile_option && command.to && *command.to != "pmtiles") {
        return std::unexpected(*command.tile_option + " shapes raster PMTiles outputs only, not --to " + *command.to);
    }
    if (command.tiles.quality && command.tiles.format == "png") {
        return std::unexpected("--quality applies to WebP and JPEG tiles; PNG tiles are lossless");
    }
    if (command.tiles.lossless && command.tiles.format != "webp") {
        return std::unexpected("--lossless applies to WebP tiles only, not --tile-format " + command.tiles.format);
    }
    if (command.tiles.lossless && command.tiles.quality) {
        return std::unexpected("--quality and --lossless ask for opposite things; pass one of them");
    }
    if (command.web_aligned && command.to && *command.to != "cog") {
        return std::unexpected("--web-aligned applies to COG outputs only, not --to " + *command.to);
    }
    if (command.merge && command.to && *command.to != "cog" && *command.to != "pmtiles") {
        return std::unexpected("--merge writes one COG or one PMTiles archive, not --to " + *command.to);
    }
    if (command.merge && command.paths.size() < 2) {
        return std::unexpected("--merge needs two or more raster inputs");
    }
    if (command.reproject && command.to == "3tz") {
        return std::unexpected("--reproject applies to COG outputs only, not --to 3tz");
    }
    return {};
}

std::expected<Command, std::string> parse_convert(const std::vector<std::string>& args,
                                                  OptionReader& in) {
    if (args.size() == 2 && is_request_text(args[1])) return RequestCommand{args[1]};
    BatchCommand command;
    bool options_end = false;
    while (!in.done()) {
        if (!options_end && in.peek() == "--") {
            in.take();
            options_end = true;
            continue;
        }
        if (!options_end && is_help(in.peek())) return HelpCommand{"convert"};
        if (!options_end) {
            auto option = read_batch_option(in, command);
            if (!option) return std::unexpected(option.error());
            if (*option) continue;
            if (in.peek().size() > 1 && in.peek().starts_with('-')) {
                return std::unexpected(unknown_option(in.peek()));
            }
        }
        command.paths.push_back(in.take());
    }
    if (command.paths.empty()) return std::unexpected("convert needs at least one PATH");
    if (auto agreed = check_contradictions(command); !agreed) return std::unexpected(agreed.error());
    return command;
}

}  // namespace

bool is_request_text(const std::string& argument) {
    if (argument == "-") return true;
    const auto first = argument.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || (argument[first] != '{' && argument[first] != '[')) return false;
    const auto parsed = nlohmann::json::parse(argument, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object() && !parsed.is_array()) return false;
    std::error_code ec;
    return !std::filesystem::exists(std::filesystem::symlink_status(argument, ec));
}

std::expected<Command, std::string> parse_command_line(const std::vector<std::string>& args) {
    if (args.empty()) return std::unexpected("no command given");
    if (args.size() == 1 && is_help(args[0])) return HelpCommand{""};
    if (args.size() == 1 && args[0] == "--version") return VersionCommand{};
    OptionReader in(args);
    const std::string command = in.take();
    if (command == "inspect") return parse_inspect(in);
    if (command == "convert") return parse_convert(args, in);
    return std::unexpected("unknown command: " + command);
}

}  // namespace orvane::cli
