// Progress bars on a terminal: one line per running input, redrawn in place
// (cursor moved back up over the bars, each line cleared and written again),
// finished inputs printed above the bars (a failure on standard error), and a
// table at the end. Bars are cut to the terminal's width so that none wraps
// and breaks the redraw; a path is shortened in its folder part only, so its
// file name always shows whole.

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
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
    explicit TerminalView(Detail detail)
        : detail_(detail), ticker_([this](std::stop_token stop) { tick(stop); }) {}
    ~TerminalView() override {
        ticker_.request_stop();
        wake_.notify_all();
    }

    void planned(const PlannedInput& input) override {
        std::lock_guard guard(lock_);
        if (input.notes.empty()) return;
        erase_bars();
        tell_notes(input, detail_);
        redraw();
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
        if (outcome.status == JobStatus::failed) {
            tell_failure(input, outcome, detail_);
        } else {
            write(finished_line(input, outcome, terminal_columns() - 1) + "\n");
        }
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

    // "✓ name: done → …/out/name.pmtiles (1.2 MB in 3.4 s)"; only the
    // output's folder is shortened to fit.
    static std::string finished_line(const PlannedInput& input, const JobOutcome& outcome,
                                     std::size_t columns) {
        const bool done = outcome.status == JobStatus::done;
        const std::string mark = done                                 ? "\u2713 "
                                 : outcome.status == JobStatus::ready ? "\u2022 "
                                                                      : "\u2717 ";
        const std::string head = mark + fit_middle(input.name, std::max<std::size_t>(12, columns / 3)) + ": ";
        if (!done) return fit_width(head + outcome_text(outcome), columns);
        const std::string arrow = "done \u2192 ";
        const std::string tail =
            " (" + human_bytes(outcome.bytes) + " in " + human_duration(outcome.seconds) + ")";
        const std::size_t used = display_width(head) + display_width(arrow) + display_width(tail);
        return head + arrow + fit_path(outcome.output, columns > used ? columns - used : 0) + tail;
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
        const std::string name = pad(fit_middle(r.input->name, name_width), name_width);
        return fit_width(name + middle + r.stage, columns - 1);
    }

    static std::string table(const std::vector<const PlannedInput*>& inputs,
                             const std::vector<JobOutcome>& outcomes) {
        const std::size_t columns = terminal_columns();
        // The Input column gives way to the outputs' file names (each needs
        // room for itself and "…/"), down to 12 columns: a name that can't
        // fit even then wraps its row.
        constexpr std::size_t kFixed = 2 + 8 + 2 + 7 + 2;
        std::size_t need = 0;
        std::size_t name_width = 5;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            name_width = std::max(name_width, std::min<std::size_t>(32, display_width(inputs[i]->name)));
            if (outcomes[i].status != JobStatus::done) continue;
            const std::string& output = outcomes[i].output;
            need = std::max(need, 2 + display_width(std::string_view(output).substr(output.rfind('/') + 1)));
        }
        const std::size_t room = columns - 1 > kFixed + need ? columns - 1 - kFixed - need : 0;
        name_width = std::max<std::size_t>(std::min(name_width, room), std::min<std::size_t>(name_width, 12));
        std::string text = pad("Input", name_width) + "  " + pad("Size", 8) + "  " +
                           pad("Time", 7) + "  Output\n";
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const JobOutcome& o = outcomes[i];
            std::string row = pad(fit_middle(inputs[i]->name, name_width), name_width) + "  ";
            if (o.status == JobStatus::done) {
                row += pad(human_bytes(o.bytes), 8) + "  " + pad(human_duration(o.seconds), 7) + "  ";
                const std::size_t used = display_width(row);
                text += row + fit_path(o.output, columns - 1 > used ? columns - 1 - used : 0) + "\n";
            } else {
                row += pad("-", 8) + "  " + pad("-", 7) + "  " + outcome_text(o);
                text += fit_width(row, columns - 1) + "\n";
            }
        }
        return text;
    }

    void write(const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }

    Detail detail_;
    std::mutex lock_;
    std::condition_variable_any wake_;
    std::vector<Running> running_;
    std::size_t drawn_ = 0;
    bool done_ = false;
    Clock::time_point last_draw_{};
    std::jthread ticker_;  // last: stopped and joined before the rest goes
};

}  // namespace

std::unique_ptr<BatchView> make_terminal_view(Detail detail) {
    return std::make_unique<TerminalView>(detail);
}

ViewMode choose_view_mode(bool json, Detail detail) {
    if (json) return ViewMode::json;
    // Quiet shows no bars: only failures and the count.
    return ::isatty(STDOUT_FILENO) && detail != Detail::quiet ? ViewMode::terminal : ViewMode::plain;
}

std::unique_ptr<BatchView> make_view(ViewMode mode, Detail detail) {
    switch (mode) {
        case ViewMode::terminal: return make_terminal_view(detail);
        case ViewMode::plain: return make_plain_view(detail);
        case ViewMode::json: return make_json_view(detail);
    }
    return make_plain_view(detail);
}

}  // namespace orvane::cli
