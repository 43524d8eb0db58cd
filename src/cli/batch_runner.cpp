#include "cli/batch_runner.hpp"

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "convert/convert_file.hpp"
#include "convert/failure_report.hpp"

namespace orvane::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Progress events of every running conversion, handed to the view under
// their input; each first renews a cancellation that a signal asked for.
class BatchEvents : public EventSink {
public:
    BatchEvents(const std::vector<PlannedInput>& inputs, BatchView& view, SignalCancel& signals)
        : view_(view), signals_(signals) {
        for (const PlannedInput& input : inputs) by_id_[input.id] = &input;
    }

    void deliver(std::string_view, const nlohmann::ordered_json& payload) noexcept override {
        signals_.renew();
        try {
            auto it = by_id_.find(payload.at("id").get<std::string>());
            if (it == by_id_.end()) return;
            view_.progress(*it->second, payload.at("stage").get<std::string>(),
                           payload.at("fraction").get<double>());
        } catch (...) {
            // A view that cannot show one event loses only that event.
        }
    }

private:
    std::map<std::string, const PlannedInput*> by_id_;
    BatchView& view_;
    SignalCancel& signals_;
};

JobOutcome convert_one(const AppHandle& app, BatchEvents& events, ConvertState& state,
                       SignalCancel& signals, const PlannedInput& input) {
    if (signals.signalled()) return {JobStatus::cancelled, {}, 0, "cancelled", 0, {}};
    const auto start = Clock::now();
    signals.watch(input.id);
    auto result = convert_file(app, events, state, *input.request);
    signals.unwatch(input.id);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (result) return {JobStatus::done, result->outputPath, result->outputBytes, result->note, seconds, {}};
    if (signals.signalled() || result.error() == "cancelled") {
        return {JobStatus::cancelled, {}, 0, "cancelled", seconds, {}};
    }
    Failure failure = conversion_failure(*input.request, result.error());
    return {JobStatus::failed, {}, 0, std::move(failure.message), seconds, std::move(failure.detail)};
}

}  // namespace

std::vector<JobOutcome> run_batch(const AppHandle& app, const std::vector<PlannedInput>& inputs,
                                  std::size_t jobs, BatchView& view, ConvertState& state,
                                  SignalCancel& signals) {
    std::vector<JobOutcome> outcomes(inputs.size());
    for (const PlannedInput& input : inputs) view.planned(input);
    std::vector<std::size_t> to_convert;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i].request) {
            to_convert.push_back(i);
        } else {
            outcomes[i] = inputs[i].settled;
            view.finished(inputs[i], outcomes[i]);
        }
    }

    BatchEvents events(inputs, view, signals);
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < to_convert.size();) {
            const PlannedInput& input = inputs[to_convert[k]];
            if (!signals.signalled()) view.started(input);
            JobOutcome outcome = convert_one(app, events, state, signals, input);
            outcomes[to_convert[k]] = outcome;
            view.finished(input, outcome);
        }
    };
    {
        std::vector<std::jthread> workers;
        const std::size_t count = std::min(jobs, to_convert.size());
        for (std::size_t w = 1; w < count; ++w) workers.emplace_back(worker);
        if (count > 0) worker();
    }

    std::vector<const PlannedInput*> order;
    for (const PlannedInput& input : inputs) order.push_back(&input);
    view.summary(order, outcomes);
    return outcomes;
}

}  // namespace orvane::cli
