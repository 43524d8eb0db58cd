#include "platform/command_router.hpp"

#include <atomic>
#include <memory>

namespace orvane::platform {

namespace {

std::string command_not_allowed(std::string_view name) {
    return "command not allowed: " + std::string(name);
}

}  // namespace

void CommandRouter::add_sync(std::string name, SyncCommand handler) {
    add_async(std::move(name), [handler = std::move(handler)](const Json& args, CommandReply reply) {
        reply(handler(args));
    });
}

void CommandRouter::add_async(std::string name, AsyncCommand handler) {
    commands_[std::move(name)] = std::move(handler);
}

void CommandRouter::dispatch(std::string_view name, const Json& args, CommandReply reply) const {
    auto it = commands_.find(name);
    if (it == commands_.end()) {
        reply(std::unexpected(command_not_allowed(name)));
        return;
    }
    // A handler that throws before answering still answers; one that throws
    // after answering must not answer twice.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    CommandReply once = [reply, answered](CommandResult result) {
        if (answered->exchange(true)) return;
        reply(std::move(result));
    };
    try {
        it->second(args, once);
    } catch (const std::exception& e) {
        once(std::unexpected(std::string(name) + ": " + e.what()));
    } catch (...) {
        once(std::unexpected(std::string(name) + ": unexpected failure"));
    }
}

}  // namespace orvane::platform
