#include "platform/bridge_script.hpp"

namespace orvane::platform {

std::string_view bridge_script() {
    return R"JS((() => {
  "use strict";
  if (window.orvane) return;
  const handlers = window.webkit.messageHandlers;
  const listeners = new Map();

  async function invoke(command, args) {
    const message = JSON.stringify({ command: String(command), args: args === undefined ? {} : args });
    const answer = await handlers.orvane.postMessage(message);
    return JSON.parse(answer);
  }

  function listen(event, handler) {
    if (typeof handler !== "function") throw new TypeError("listen: handler must be a function");
    const name = String(event);
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    const entry = (payload) => handler(payload);
    set.add(entry);
    return () => { set.delete(entry); };
  }

  function ready() {
    handlers.orvaneReady.postMessage("ready");
  }

  function deliver(batch) {
    for (const [name, payload] of batch) {
      const set = listeners.get(name);
      if (!set) continue;
      for (const handler of [...set]) {
        try { handler(payload); } catch (error) { console.error("event listener for " + name + " failed:", error); }
      }
    }
  }

  const freeze = { writable: false, configurable: false, enumerable: false };
  Object.defineProperty(window, "orvane", { ...freeze, value: Object.freeze({ invoke, listen, ready }) });
  Object.defineProperty(window, "__orvaneDeliver", { ...freeze, value: deliver });
})();
)JS";
}

}  // namespace orvane::platform
