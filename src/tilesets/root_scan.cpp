#include "tilesets/root_scan.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <streambuf>
#include <vector>

#include "tilesets/root_location.hpp"

namespace orvane::tilesets {

namespace {

constexpr std::size_t kPiece = 64 * 1024;
// The longest array of a volume or transform kept: more than any of them
// uses (a box has 12 numbers, a transform 16).
constexpr std::size_t kKeptNumbers = 64;

// The source as a stream for the parser; a failure of the source ends the
// stream and is kept.
class SourceBuffer : public std::streambuf {
public:
    explicit SourceBuffer(const ByteSource& source) : source_(source), buffer_(kPiece) {}
    const std::optional<std::string>& failure() const { return failure_; }

protected:
    int_type underflow() override {
        if (failure_) return traits_type::eof();
        auto got = source_(buffer_.data(), buffer_.size());
        if (!got) {
            failure_ = got.error();
            return traits_type::eof();
        }
        if (*got == 0) return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + *got);
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    const ByteSource& source_;
    std::vector<char> buffer_;
    std::optional<std::string> failure_;
};

// An array of the root's volume or transform: its first numbers, and whether
// anything in it was no number.
struct KeptArray {
    bool present = false;
    std::vector<double> numbers;
    std::size_t count = 0;
    bool other = false;

    void start() { *this = KeptArray{true, {}, 0, false}; }
    void add(std::optional<double> number) {
        ++count;
        if (!number) other = true;
        else if (numbers.size() < kKeptNumbers) numbers.push_back(*number);
    }
    // As the JSON it stands for: a non-number keeps the array from counting
    // as numbers only.
    nlohmann::json value() const {
        nlohmann::json array = nlohmann::json::array();
        for (double n : numbers) array.push_back(n);
        if (other) array.push_back(nullptr);
        return array;
    }
};

enum class Frame : std::uint8_t {
    top, asset, root_tile, tile, children, content, contents, volume, kept_array, other,
};

class Scan : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit Scan(const RootScanOptions& options) : options_(options) {}

    bool null() override { return scalar(std::nullopt, nullptr); }
    bool boolean(bool) override { return scalar(std::nullopt, nullptr); }
    bool number_integer(number_integer_t v) override { return scalar(static_cast<double>(v), nullptr); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(static_cast<double>(v), nullptr); }
    bool number_float(number_float_t v, const string_t&) override { return scalar(v, nullptr); }
    bool string(string_t& v) override { return scalar(std::nullopt, &v); }
    bool binary(binary_t&) override { return scalar(std::nullopt, nullptr); }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool key(string_t& k) override {
        if (wanted_keys()) key_ = k;
        else key_.clear();
        return tick();
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        error_ = std::string("tileset.json isn't valid JSON: ") + e.what();
        return false;
    }

    std::expected<TilesetHead, std::string> result() const {
        if (error_) return std::unexpected(*error_);
        if (!root_seen_) {
            return std::unexpected("tileset.json has no root tile \u2014 it doesn't look like a 3D Tiles tileset.");
        }
        nlohmann::json root = nlohmann::json::object();
        if (root_is_object_) {
            nlohmann::json volume = nlohmann::json::object();
            if (region_.present) volume["region"] = region_.value();
            if (box_.present) volume["box"] = box_.value();
            if (sphere_.present) volume["sphere"] = sphere_.value();
            if (volume_present_) root["boundingVolume"] = std::move(volume);
            if (transform_.present) root["transform"] = transform_.value();
        } else {
            root = nullptr;
        }
        TilesetHead head;
        head.version = version_;
        head.location = root_location(root);
        head.footprint = root_footprint(root);
        return head;
    }

    // Whether the scan ended because it had read all it needs.
    bool complete() const { return complete_; }

private:
    // Keys matter only in the objects whose members are looked at.
    bool wanted_keys() const {
        if (frames_.empty()) return false;
        const Frame f = frames_.back();
        return f == Frame::top || f == Frame::asset || f == Frame::root_tile || f == Frame::tile ||
               f == Frame::content || f == Frame::volume;
    }

    bool tick() {
        if (++events_ % 4096 == 0 && options_.cancelled && options_.cancelled()) {
            error_ = "cancelled";
            return false;
        }
        return true;
    }

    KeptArray* volume_array() {
        if (key_ == "region") return &region_;
        if (key_ == "box") return &box_;
        if (key_ == "sphere") return &sphere_;
        return nullptr;
    }

    bool scalar(std::optional<double> number, const string_t* text) {
        if (frames_.empty()) {
            error_ = "tileset.json has no root tile \u2014 it doesn't look like a 3D Tiles tileset.";
            return false;
        }
        switch (frames_.back()) {
            case Frame::top:
                if (key_ == "root") {
                    root_seen_ = root_done_ = true;
                    root_is_object_ = false;
                } else if (key_ == "asset") {
                    version_.clear();
                    asset_done_ = true;
                }
                break;
            case Frame::asset:
                if (key_ == "version" && text) version_ = *text;
                else if (key_ == "version") version_.clear();
                break;
            case Frame::content:
                if ((key_ == "uri" || key_ == "url") && text && options_.content_uri) options_.content_uri(*text);
                break;
            case Frame::kept_array: kept_->add(number); break;
            default: break;
        }
        return tick();
    }

    bool open(bool object) {
        Frame next = Frame::other;
        if (frames_.empty()) {
            if (!object) {
                error_ = "tileset.json has no root tile \u2014 it doesn't look like a 3D Tiles tileset.";
                return false;
            }
            next = Frame::top;
        } else {
            const Frame parent = frames_.back();
            const bool is_root = parent == Frame::root_tile;
            if (parent == Frame::top && key_ == "asset") {
                version_.clear();
                if (object) next = Frame::asset;
                else asset_done_ = true;
            } else if (parent == Frame::asset && key_ == "version") {
                version_.clear();
            } else if (parent == Frame::top && key_ == "root") {
                root_seen_ = true;
                root_is_object_ = object;
                if (!object) root_done_ = true;
                if (object) {
                    next = Frame::root_tile;
                    volume_present_ = false;
                    region_ = box_ = sphere_ = transform_ = KeptArray{};
                }
            } else if (is_root || parent == Frame::tile) {
                if (key_ == "children" && !object) next = Frame::children;
                else if (key_ == "content" && object) next = Frame::content;
                else if (key_ == "contents" && !object) next = Frame::contents;
                else if (is_root && key_ == "boundingVolume") {
                    volume_present_ = object;
                    region_ = box_ = sphere_ = KeptArray{};
                    if (object) next = Frame::volume;
                } else if (is_root && key_ == "transform") {
                    transform_ = KeptArray{};
                    if (!object) {
                        transform_.start();
                        kept_ = &transform_;
                        next = Frame::kept_array;
                    }
                }
            } else if (parent == Frame::children && object) {
                next = Frame::tile;
            } else if (parent == Frame::contents && object) {
                next = Frame::content;
            } else if (parent == Frame::volume) {
                if (KeptArray* array = volume_array()) {
                    *array = KeptArray{};
                    if (!object) {
                        array->start();
                        kept_ = array;
                        next = Frame::kept_array;
                    }
                }
            } else if (parent == Frame::kept_array) {
                kept_->add(std::nullopt);
            }
        }
        frames_.push_back(next);
        key_.clear();
        return tick();
    }

    bool close() {
        const Frame closed = frames_.back();
        frames_.pop_back();
        key_.clear();
        if (closed == Frame::root_tile) root_done_ = true;
        if (closed == Frame::asset) asset_done_ = true;
        if (root_done_ && asset_done_) {
            complete_ = true;
            return false;
        }
        return tick();
    }

    const RootScanOptions& options_;
    std::vector<Frame> frames_;
    std::string key_;
    std::uint64_t events_ = 0;
    std::optional<std::string> error_;
    bool root_seen_ = false;
    bool root_is_object_ = false;
    bool root_done_ = false;
    bool asset_done_ = false;
    bool complete_ = false;
    std::string version_;
    bool volume_present_ = false;
    KeptArray region_, box_, sphere_, transform_;
    KeptArray* kept_ = nullptr;
};

}  // namespace

std::expected<TilesetHead, std::string> scan_tileset(const ByteSource& source, const RootScanOptions& options) {
    SourceBuffer buffer(source);
    std::istream in(&buffer);
    Scan scan(options);
    nlohmann::json::sax_parse(in, &scan);
    if (buffer.failure()) return std::unexpected("Couldn't read tileset.json: " + *buffer.failure());
    return scan.result();
}

}  // namespace orvane::tilesets
