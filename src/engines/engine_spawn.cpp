#include "engines/engine_spawn.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace orvane {

namespace {

// What the child reads and writes. It shares the caller's memory until it
// execs, so it reports a failure through `error`.
struct ChildPlan {
    EngineLaunch launch;
    pid_t parent = -1;
    struct sigaction default_action {};
    sigset_t no_signals{};
    int error = 0;
};

[[noreturn]] void give_up(ChildPlan& plan, int error) {
    plan.error = error;
    ::_exit(127);
}

// A handler installed in the parent would run in the parent's memory.
bool needs_default(int signal, const struct sigaction& current) {
    if (current.sa_flags & SA_SIGINFO) return true;
    if (current.sa_handler == SIG_DFL) return false;
    return current.sa_handler != SIG_IGN || signal == SIGPIPE;
}

// Runs in the child: async-signal-safe calls only.
int start_in_child(void* argument) {
    ChildPlan& plan = *static_cast<ChildPlan*>(argument);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current;
        if (::sigaction(signal, nullptr, &current) != 0) continue;  // not settable
        if (needs_default(signal, current)) ::sigaction(signal, &plan.default_action, nullptr);
    }
    if (::setpgid(0, 0) != 0) give_up(plan, errno);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) give_up(plan, errno);
    // The parent may have ended before the signal was asked for.
    if (::getppid() != plan.parent) give_up(plan, ESRCH);
    if (::dup2(plan.launch.stdout_fd, STDOUT_FILENO) < 0) give_up(plan, errno);
    if (::dup2(plan.launch.stderr_fd, STDERR_FILENO) < 0) give_up(plan, errno);
    if (plan.launch.null_stdin) {
        const int null = ::open("/dev/null", O_RDONLY);
        if (null < 0) give_up(plan, errno);
        if (null != STDIN_FILENO) {
            if (::dup2(null, STDIN_FILENO) < 0) give_up(plan, errno);
            ::close(null);
        }
    }
    ::sigprocmask(SIG_SETMASK, &plan.no_signals, nullptr);
    ::execve(plan.launch.program, plan.launch.argv, plan.launch.envp);
    give_up(plan, errno);
}

// The child's stack: nothing but the calls above runs on it.
class ChildStack {
public:
    static constexpr std::size_t kSize = 64 * 1024;

    ChildStack() {
        const long page = ::sysconf(_SC_PAGESIZE);
        guard_ = page > 0 ? static_cast<std::size_t>(page) : 4096;
        void* memory = ::mmap(nullptr, kSize + guard_, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED) return;
        base_ = static_cast<std::byte*>(memory);
        ::mprotect(base_, guard_, PROT_NONE);  // an overflow faults instead of writing on
    }
    ~ChildStack() {
        if (base_ != nullptr) ::munmap(base_, kSize + guard_);
    }
    ChildStack(const ChildStack&) = delete;
    ChildStack& operator=(const ChildStack&) = delete;

    bool ok() const { return base_ != nullptr; }
    void* top() const { return base_ + guard_ + kSize; }  // the stack grows down

private:
    std::byte* base_ = nullptr;
    std::size_t guard_ = 0;
};

}  // namespace

std::expected<pid_t, int> spawn_engine_process(const EngineLaunch& launch) {
    ChildStack stack;
    if (!stack.ok()) return std::unexpected(ENOMEM);

    ChildPlan plan;
    plan.launch = launch;
    plan.parent = ::getpid();
    plan.default_action.sa_handler = SIG_DFL;
    sigemptyset(&plan.default_action.sa_mask);
    sigemptyset(&plan.no_signals);

    sigset_t all, previous;
    sigfillset(&all);
    if (int e = ::pthread_sigmask(SIG_SETMASK, &all, &previous)) return std::unexpected(e);
    const pid_t pid = ::clone(start_in_child, stack.top(), CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
    const int clone_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    if (pid < 0) return std::unexpected(clone_error);
    if (plan.error != 0) {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return std::unexpected(plan.error);
    }
    return pid;
}

}  // namespace orvane
