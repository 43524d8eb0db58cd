#include "convert/parallel_steps.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "base/progress.hpp"
#include "engines/step_process.hpp"

namespace orvane {

namespace {

// Turns the progress events of each step into one forward-only fraction of
// the stage.
class CombinedProgress {
public:
    CombinedProgress(EventSink& events, const std::string& id, const std::string& stage,
                     double start, double span, const std::vector<ParallelStep>& steps)
        : events_(events), id_(id), stage_(stage), start_(start), span_(span),
          done_(steps.size(), 0.0) {
        for (const ParallelStep& s : steps) {
            weights_.push_back(std::max(s.weight, 0.0));
            total_ += weights_.back();
        }
    }

    void report(std::size_t step, double fraction) {
        std::lock_guard lock(lock_);
        fraction = std::clamp(fraction, 0.0, 1.0);
        if (fraction <= done_[step]) return;
        sum_ += (fraction - done_[step]) * weights_[step];
        done_[step] = fraction;
        // Rounding must not carry the sum past the stage's end.
        const double overall =
            start_ + span_ * std::min(1.0, total_ > 0.0 ? sum_ / total_ : 0.0);
        if (overall <= shown_) return;
        shown_ = overall;
        emit(events_, id_, stage_, overall);
    }

private:
    EventSink& events_;
    const std::string& id_;
    const std::string& stage_;
    const double start_, span_;
    std::vector<double> weights_, done_;
    double total_ = 0.0, sum_ = 0.0, shown_ = -1.0;
    std::mutex lock_;
};

// What one step's run_step emits, read back as that step's own fraction.
class StepSink : public EventSink {
public:
    StepSink(CombinedProgress& combined, std::size_t step) : combined_(combined), step_(step) {}
    void deliver(std::string_view, const nlohmann::ordered_json& payload) noexcept override {
        try {
            combined_.report(step_, payload.at("fraction").get<double>());
        } catch (...) {
        }
    }

private:
    CombinedProgress& combined_;
    std::size_t step_;
};

}  // namespace

int available_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

StepResult run_parallel_steps(EventSink& events, ConvertState& state, const std::string& id,
                              const std::vector<ParallelStep>& steps, const Envs& envs,
                              const std::string& stage, double start, double span, int workers) {
    // As for one step: a missing engine or a cancelled job starts nothing
    // and announces nothing.
    for (const ParallelStep& s : steps) {
        if (auto missing = missing_engine(s.program)) return std::unexpected(*missing);
    }
    if (state.is_cancelled(id)) return std::unexpected("cancelled");
    emit(events, id, stage, start);
    CombinedProgress combined(events, id, stage, start, span, steps);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex error_lock;
    std::optional<std::string> first_error;

    auto work = [&] {
        for (std::size_t i; !stop && (i = next++) < steps.size();) {
            StepSink sink(combined, i);
            StepResult r =
                run_step({sink, state, id}, steps[i].program, steps[i].args, envs, stage, {0.0, 1.0});
            if (r && steps[i].then) r = steps[i].then();
            if (r) continue;
            bool first = false;
            {
                std::lock_guard lock(error_lock);
                if (!first_error) first_error = r.error(), first = true;
            }
            stop = true;
            // The other engines of this stage can only be wasted work now.
            if (first) state.kill_running(id);
        }
    };

    std::vector<std::jthread> pool;
    const int extra = std::clamp<int>(workers, 1, static_cast<int>(steps.size())) - 1;
    for (int i = 0; i < extra; ++i) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer workers: the calling thread still works through the list
        }
    }
    work();
    pool.clear();  // joins

    if (state.is_cancelled(id)) return std::unexpected("cancelled");
    if (first_error) return std::unexpected(*first_error);
    emit(events, id, stage, start + span);
    return {};
}

}  // namespace orvane
