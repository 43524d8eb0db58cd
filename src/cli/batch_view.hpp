#pragma once
// How a batch shows itself: progress bars redrawn in place on a terminal,
// one plain line per stage change and per finished input otherwise, or JSON
// lines for programs. The runner calls a view from several threads, one call
// at a time.

#include <memory>
#include <string_view>
#include <vector>

#include "cli/batch_plan.hpp"
#include "cli/outcome_text.hpp"

namespace orvane::cli {

class BatchView {
public:
    virtual ~BatchView() = default;
    // Before anything runs, for each input in argument order (its notes).
    virtual void planned(const PlannedInput& input) = 0;
    virtual void started(const PlannedInput& input) = 0;
    virtual void progress(const PlannedInput& input, std::string_view stage, double fraction) = 0;
    virtual void finished(const PlannedInput& input, const JobOutcome& outcome) = 0;
    // After every input has finished, in argument order.
    virtual void summary(const std::vector<const PlannedInput*>& inputs,
                         const std::vector<JobOutcome>& outcomes) = 0;
};

enum class ViewMode { terminal, plain, json };

// JSON when asked for, terminal when standard output is one (and not quiet),
// plain otherwise.
ViewMode choose_view_mode(bool json, Detail detail);

// Progress, results and the table go to standard output; failures, warnings
// and notes to standard error as well (JSON keeps everything on standard
// output).
std::unique_ptr<BatchView> make_terminal_view(Detail detail);
std::unique_ptr<BatchView> make_plain_view(Detail detail);
std::unique_ptr<BatchView> make_json_view(Detail detail);
std::unique_ptr<BatchView> make_view(ViewMode mode, Detail detail);

}  // namespace orvane::cli
