#pragma once
// The command layer between the page and the native side: a table of named
// handlers taking JSON arguments and answering JSON or one error text. A name
// that is not in the table is refused; the table is what the page may call.

#include <expected>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orvane::platform {

using Json = nlohmann::ordered_json;
using CommandResult = std::expected<Json, std::string>;
// Called exactly once, from any thread.
using CommandReply = std::function<void(CommandResult)>;

using SyncCommand = std::function<CommandResult(const Json& args)>;
using AsyncCommand = std::function<void(const Json& args, CommandReply reply)>;

class CommandRouter {
public:
    void add_sync(std::string name, SyncCommand handler);
    void add_async(std::string name, AsyncCommand handler);

    // Runs the named handler; a refused name, a handler's error or exception
    // reaches `reply` as an error text. Sync handlers answer before this returns.
    void dispatch(std::string_view name, const Json& args, CommandReply reply) const;

private:
    std::map<std::string, AsyncCommand, std::less<>> commands_;
};

}  // namespace orvane::platform
