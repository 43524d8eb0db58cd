// Progress bars on a terminal: one line per running input, redrawn in place
// (cursor moved back up over the bars, each line cleared and written again),
// finished inputs printed above the bars, and a table at the end. Lines are
// cut to the terminal's width so that none wraps and breaks the redraw.

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch_view.hpp"
#include "cli/human_text.hpp"
#include "cli/outcome_text.hpp"

namespace orvane::cli {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBarWidth = 24;
constexpr auto kTick = std::chrono::milliseconds(250);

std::size_t terminal_columns() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) return size.ws_col;
    return 80;
}

std::string bar(double fraction) {
    const auto filled = static_cast<std::size_t>(fraction * kBarWidth + 0.5);
    std::string text;
    for (std::size_t i = 0; i < kBarWidth; ++i) text += i < filled ? "\u2588" : "\u2591";
    return text;
}

std::string pad(std::string text, std::size_t width) {
    const std::size_t shown = display_width(text);
    if (shown < width) text.append(width - shown, ' ');
    return text;
}

struct Running {
    const PlannedInput* input;
    std::string stage;
    double fraction = 0;
    Clock::time_point start;
};

class TerminalView : public BatchView {
public:
    TerminalView() : ticker_([this](std::stop_token stop) { tick(stop); }) {}
    ~TerminalView() override {
        ticker_.request_stop();
        wake_.notify_all();
    }

    void started(const PlannedInput& input) override {
        std::lock_guard guard(lock_);
        running_.push_back({&input, "Starting", 0.0, Clock::now()});
        redraw();
    }

    void progress(const PlannedInput& input, std::string_view stage, double fraction) override {
        std::lock_guard guard(lock_);
        for (Running& r : running_) {
            if (r.input != &input) continue;
            r.stage = stage;
            r.fraction = fraction;
        }
        const auto now = Clock::now();
        if (now - last_draw_ >= std::chrono::milliseconds(100)) redraw();
    }

    void finished(const PlannedInput& input, const JobOutcome& outcome) override {
        std::lock_guard guard(lock_);
        std::erase_if(running_, [&](const Running& r) { return r.input == &input; });
        erase_bars();
        const char* mark = outcome.status == JobStatus::done    ? "\u2713 "
                           : outcome.status == JobStatus::ready ? "\u2022 "
                                                                : "\u2717 ";
        write(fit_width(mark + input.name + ": " + outcome_text(outcome), terminal_columns() - 1) +
              "\n");
        redraw();
    }

    void summary(const std::vector<const PlannedInput*>& inputs,
                 const std::vector<JobOutcome>& outcomes) override {
        std::lock_guard guard(lock_);
        erase_bars();
        write("\n" + table(inputs, outcomes) + count_text(outcomes) + "\n");
        done_ = true;
    }

private:
    void tick(std::stop_token stop) {
        std::unique_lock guard(lock_);
        while (!stop.stop_requested()) {
            wake_.wait_for(guard, kTick);
            if (!stop.stop_requested() && !done_ && !running_.empty()) redraw();
        }
    }

    void erase_bars() {
        if (drawn_ == 0) return;
        write("\x1b[" + std::to_string(drawn_) + "F\x1b[J");
        drawn_ = 0;
    }

    void redraw() {
        const std::size_t columns = terminal_columns();
        std::string text;
        if (drawn_ > 0) text += "\x1b[" + std::to_string(drawn_) + "F";
        for (const Running& r : running_) text += "\x1b[2K" + bar_line(r, columns) + "\n";
        if (running_.size() < drawn_) text += "\x1b[J";
        write(text);
        drawn_ = running_.size();
        last_draw_ = Clock::now();
    }

    static std::string bar_line(const Running& r, std::size_t columns) {
        char percent[8];
        std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(r.fraction * 100));
        const double seconds = std::chrono::duration<double>(Clock::now() - r.start).count();
        const std::string middle = " " + bar(r.fraction) + " " + percent + " " +
                                   pad(human_duration(seconds), 7) + " ";
        const std::size_t used = display_width(middle);
        const std::size_t room = columns - 1 > used ? columns - 1 - used : 0;
        const std::size_t name_width = std::min<std::size_t>(24, room / 2);
        const std::string name = pad(fit_width(r.input->name, name_width), name_width);
        return fit_width(name + middle + r.stage, columns - 1);
    }

    static std::string table(const std::vector<const PlannedInput*>& inputs,
                             const std::vector<JobOutcome>& outcomes) {
        const std::size_t columns = terminal_columns();
        std::size_t name_width = 5;
        for (const PlannedInput* input : inputs) {
            name_width = std::max(name_width, std::min<std::size_t>(32, display_width(input->name)));
        }
        std::string text = pad("Input", name_width) + "  " + pad("Size", 8) + "  " +
                           pad("Time", 7) + "  Output\n";
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const JobOutcome& o = outcomes[i];
            std::string row = pad(fit_width(inputs[i]->name, name_width), name_width) + "  ";
            if (o.status == JobStatus::done) {
                row += pad(human_bytes(o.bytes), 8) + "  " + pad(human_duration(o.seconds), 7) +
                       "  " + o.output;
            } else {
                row += pad("-", 8) + "  " + pad("-", 7) + "  " + outcome_text(o);
            }
            text += fit_width(row, columns - 1) + "\n";
        }
        return text;
    }

    void write(const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }

    std::mutex lock_;
    std::condition_variable_any wake_;
    std::vector<Running> running_;
    std::size_t drawn_ = 0;
    bool done_ = false;
    Clock::time_point last_draw_{};
    std::jthread ticker_;  // last: stopped and joined before the rest goes
};

}  // namespace

std::unique_ptr<BatchView> make_terminal_view() { return std::make_unique<TerminalView>(); }

ViewMode choose_view_mode(bool json) {
    if (json) return ViewMode::json;
    return ::isatty(STDOUT_FILENO) ? ViewMode::terminal : ViewMode::plain;
}

std::unique_ptr<BatchView> make_view(ViewMode mode) {
    switch (mode) {
        case ViewMode::terminal: return make_terminal_view();
        case ViewMode::plain: return make_plain_view();
        case ViewMode::json: return make_json_view();
    }
    return make_plain_view();
}

}  // namespace orvane::cli
