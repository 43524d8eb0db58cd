#include "pmtiles/tile_refs.hpp"

#include <algorithm>

namespace orvane::pmtiles {

namespace {

// All windows of the merge together: 4 MiB, at least 256 references a run.
constexpr std::size_t kWindows = 4u << 20;
constexpr std::size_t kSmallestWindow = 256;
constexpr std::size_t kLargestWindow = 65536;

bool before(const TileRef& a, const TileRef& b) { return a.id != b.id ? a.id < b.id : a.order < b.order; }

}  // namespace

TileRefs::TileRefs(std::filesystem::path folder, std::size_t budget, std::size_t lanes)
    : file_(std::move(folder)),
      lane_refs_(std::max<std::size_t>(budget / std::max<std::size_t>(lanes, 1) / sizeof(TileRef), 1)) {
    for (std::size_t i = 0; i < std::max<std::size_t>(lanes, 1); ++i) lanes_.push_back(std::make_unique<Lane>());
}

std::expected<void, std::string> TileRefs::add(const TileRef& ref) {
    Lane& lane = *lanes_[this_thread_lane(lanes_.size())];
    std::lock_guard lock(lane.mutex);
    if (lane.refs.capacity() < lane_refs_) lane.refs.reserve(lane_refs_);
    lane.refs.push_back(ref);
    if (lane.refs.size() < lane_refs_) return {};
    return write_run(lane);
}

std::expected<void, std::string> TileRefs::write_run(Lane& lane) {
    std::sort(lane.refs.begin(), lane.refs.end(), before);
    const iovec part{lane.refs.data(), lane.refs.size() * sizeof(TileRef)};
    auto start = file_.write_run({&part, 1}, part.iov_len);
    if (!start) return std::unexpected(start.error());
    {
        std::lock_guard lock(runs_mutex_);
        runs_.push_back({*start, lane.refs.size(), 0, {}, 0});
        count_ += lane.refs.size();
    }
    lane.refs.clear();
    return {};
}

std::expected<void, std::string> TileRefs::settle() {
    for (auto& lane : lanes_) {
        std::lock_guard lock(lane->mutex);
        if (!lane->refs.empty()) {
            if (auto w = write_run(*lane); !w) return w;
        }
        std::vector<TileRef>().swap(lane->refs);
    }
    return {};
}

std::expected<bool, std::string> TileRefs::fill(Run& run) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(window_refs_, run.count - run.read));
    run.window.resize(wanted);
    run.at = 0;
    if (wanted == 0) {
        std::vector<TileRef>().swap(run.window);
        return false;
    }
    const std::size_t bytes = wanted * sizeof(TileRef);
    auto got = file_.read(reinterpret_cast<char*>(run.window.data()), bytes, run.start + run.read * sizeof(TileRef));
    if (!got) return std::unexpected(got.error());
    if (*got != bytes) return std::unexpected("couldn't read back tiles set aside in the work folder: the file ends early");
    run.read += wanted;
    return true;
}

void TileRefs::push(std::size_t run) {
    heap_.push_back(run);
    std::push_heap(heap_.begin(), heap_.end(), [this](std::size_t a, std::size_t b) {
        return before(runs_[b].window[runs_[b].at], runs_[a].window[runs_[a].at]);
    });
}

std::expected<std::optional<TileRef>, std::string> TileRefs::next() {
    auto later = [this](std::size_t a, std::size_t b) {
        return before(runs_[b].window[runs_[b].at], runs_[a].window[runs_[a].at]);
    };
    if (!merging_) {
        merging_ = true;
        window_refs_ = std::clamp<std::size_t>(kWindows / sizeof(TileRef) / std::max<std::size_t>(runs_.size(), 1),
                                               kSmallestWindow, kLargestWindow);
        for (std::size_t i = 0; i < runs_.size(); ++i) {
            auto filled = fill(runs_[i]);
            if (!filled) return std::unexpected(filled.error());
            if (*filled) push(i);
        }
    }
    if (heap_.empty()) return std::nullopt;
    std::pop_heap(heap_.begin(), heap_.end(), later);
    const std::size_t i = heap_.back();
    heap_.pop_back();
    Run& run = runs_[i];
    const TileRef ref = run.window[run.at++];
    if (run.at == run.window.size()) {
        auto filled = fill(run);
        if (!filled) return std::unexpected(filled.error());
        if (!*filled) return ref;
    }
    push(i);
    return ref;
}

}  // namespace orvane::pmtiles
