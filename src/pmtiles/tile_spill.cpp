#include "pmtiles/tile_spill.hpp"

#include <algorithm>
#include <thread>

namespace orvane::pmtiles {

namespace {

// What is read ahead of each run at the end: at most 1 MiB, less when
// there are many runs, at least a page.
constexpr std::size_t kWindow = 1u << 20;
constexpr std::size_t kSmallestWindow = 4u << 10;

// A content's location while tiles come: kNotKept, then its place in a lane
// (the top bit, the lane in the next 7, where in the lane's bytes below),
// then where its run put it in the file.
constexpr std::uint64_t kInLane = std::uint64_t{1} << 63;
constexpr unsigned kLaneShift = 56;
constexpr std::uint64_t kLaneOffsetMask = (std::uint64_t{1} << kLaneShift) - 1;

std::uint64_t load_location(const StoredContent& c) {
    return std::atomic_ref<const std::uint64_t>(c.location).load(std::memory_order_acquire);
}

void store_location(StoredContent& c, std::uint64_t location) {
    std::atomic_ref<std::uint64_t>(c.location).store(location, std::memory_order_release);
}

}  // namespace

TileSpill::TileSpill(std::filesystem::path folder, std::size_t budget, std::size_t lanes)
    : file_(std::move(folder)), lane_budget_(std::max<std::size_t>(budget / std::max<std::size_t>(lanes, 1), 1)) {
    for (std::size_t i = 0; i < std::max<std::size_t>(lanes, 1); ++i) lanes_.push_back(std::make_unique<Lane>());
}

std::string TileSpill::failure() {
    std::lock_guard lock(runs_mutex_);
    return error_;
}

std::expected<void, std::string> TileSpill::keep(std::uint64_t key, StoredContent& c, std::string_view bytes) {
    if (failed_.load(std::memory_order_relaxed)) return std::unexpected(failure());
    const std::size_t lane_index = this_thread_lane(lanes_.size());
    Lane& lane = *lanes_[lane_index];
    std::lock_guard lock(lane.mutex);
    if (lane.bytes.capacity() < lane_budget_) lane.bytes.reserve(lane_budget_ + std::min<std::size_t>(lane_budget_, 64u << 10));
    lane.pending.push_back({key, &c, lane.bytes.size(), static_cast<std::uint32_t>(bytes.size())});
    store_location(c, kInLane | (static_cast<std::uint64_t>(lane_index) << kLaneShift) | lane.bytes.size());
    lane.bytes.append(bytes);
    if (lane.bytes.size() < lane_budget_) return {};
    // Written by the producer that filled it: the lane is seldom another's.
    return write_run(lane);
}

std::expected<void, std::string> TileSpill::write_run(Lane& lane) {
    if (std::string failed = failure(); !failed.empty()) return std::unexpected(failed);
    std::sort(lane.pending.begin(), lane.pending.end(),
              [](const Pending& a, const Pending& b) { return a.key < b.key; });
    std::vector<iovec> parts;
    for (const Pending& p : lane.pending) {
        char* at = lane.bytes.data() + p.at;
        if (!parts.empty() && static_cast<char*>(parts.back().iov_base) + parts.back().iov_len == at) {
            parts.back().iov_len += p.length;
        } else {
            parts.push_back({at, p.length});
        }
    }
    auto start = file_.write_run(parts, lane.bytes.size());
    if (!start) {
        std::lock_guard lock(runs_mutex_);
        if (error_.empty()) error_ = start.error();
        failed_ = true;
        return std::unexpected(error_);
    }
    std::uint64_t offset = *start;
    // Written before their new locations are told: a reader that finds one
    // finds the bytes there.
    for (const Pending& p : lane.pending) {
        store_location(*p.content, offset);
        offset += p.length;
    }
    {
        std::lock_guard lock(runs_mutex_);
        runs_.push_back({*start, lane.bytes.size()});
    }
    lane.pending.clear();
    lane.bytes.clear();
    // A tile far beyond the budget leaves no buffer of its size behind.
    if (lane.bytes.capacity() > 2 * lane_budget_ + (1u << 20)) std::string().swap(lane.bytes);
    return {};
}

std::expected<void, std::string> TileSpill::read(const StoredContent& c, std::string& out) {
    for (;;) {
        const std::uint64_t location = load_location(c);
        if (location == kNotKept) {
            // Numbered by another producer that is about to keep it.
            if (failed_.load(std::memory_order_relaxed)) return std::unexpected(failure());
            std::this_thread::yield();
            continue;
        }
        if ((location & kInLane) == 0) {
            out.resize(c.length);
            auto got = file_.read(out.data(), c.length, location);
            if (!got) return std::unexpected(got.error());
            if (*got != c.length) {
                return std::unexpected("couldn't read back tiles set aside in the work folder: the file ends early");
            }
            return {};
        }
        Lane& lane = *lanes_[(location & ~kInLane) >> kLaneShift];
        std::lock_guard lock(lane.mutex);
        // Unless its run was written meanwhile, the bytes are still in the lane.
        if (load_location(c) != location) continue;
        out.assign(lane.bytes, static_cast<std::size_t>(location & kLaneOffsetMask), c.length);
        return {};
    }
}

std::expected<void, std::string> TileSpill::settle() {
    for (auto& lane : lanes_) {
        std::lock_guard lock(lane->mutex);
        if (!lane->pending.empty()) {
            if (auto w = write_run(*lane); !w) return w;
        }
        std::string().swap(lane->bytes);
        std::vector<Pending>().swap(lane->pending);
    }
    if (std::string failed = failure(); !failed.empty()) return std::unexpected(failed);
    std::sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) { return a.start < b.start; });
    return {};
}

TileSpill::Reading TileSpill::reading(std::size_t budget) const {
    Reading r;
    r.windows_.resize(runs_.size());
    r.size_ = std::clamp<std::size_t>(budget / std::max<std::size_t>(runs_.size(), 1), kSmallestWindow, kWindow);
    return r;
}

std::expected<void, std::string> TileSpill::append(const StoredContent& c, std::string& out, Reading& r) const {
    auto after = std::upper_bound(runs_.begin(), runs_.end(), c.location,
                                  [](std::uint64_t at, const Run& run) { return at < run.start; });
    if (after == runs_.begin()) {
        return std::unexpected("couldn't read back tiles set aside in the work folder: a tile was never set aside");
    }
    const Run& run = *std::prev(after);
    Reading::Window& window = r.windows_[static_cast<std::size_t>(std::prev(after) - runs_.begin())];
    const std::uint64_t run_end = run.start + run.length;
    const std::size_t start = out.size();
    if (c.length > r.size_) {
        out.resize(start + c.length);
        auto got = file_.read(out.data() + start, c.length, c.location);
        if (!got || *got != c.length) {
            out.resize(start);
            return std::unexpected(got ? "couldn't read back tiles set aside in the work folder: the file ends early"
                                       : got.error());
        }
        return {};
    }
    if (c.location < window.start || c.location + c.length > window.start + window.bytes.size()) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(r.size_, run_end - c.location));
        window.bytes.resize(wanted);
        auto got = file_.read(window.bytes.data(), wanted, c.location);
        if (!got) return std::unexpected(got.error());
        window.bytes.resize(*got);
        window.start = c.location;
        if (*got < c.length) {
            return std::unexpected("couldn't read back tiles set aside in the work folder: the file ends early");
        }
    }
    out.append(window.bytes, c.location - window.start, c.length);
    return {};
}

}  // namespace orvane::pmtiles
