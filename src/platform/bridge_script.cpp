#include "platform/bridge_script.hpp"

namespace orvane::platform {

std::string_view bridge_script() {
    return R"JS((() => {
  "use strict";
  if (window.orvane) return;
  const handlers = window.webkit.messageHandlers;
  const listeners = new Map();

  // Events are dispatched in slices of a few milliseconds so that a burst
  // never keeps the page from painting; a command's answer is handed over
  // only after every event sent before it has been dispatched.
  const queue = [];
  let head = 0, pumping = false, drainedWaiters = [];
  const sliceMs = 6;

  function pump() {
    const end = performance.now() + sliceMs;
    while (head < queue.length) {
      const [name, payload] = queue[head++];
      const set = listeners.get(name);
      if (set) {
        for (const handler of set) {
          try { handler(payload); } catch (error) { console.error("event listener for " + name + " failed:", error); }
        }
      }
      if ((head & 63) === 0 && performance.now() >= end && head < queue.length) {
        setTimeout(pump, 0);
        return;
      }
    }
    queue.length = 0;
    head = 0;
    pumping = false;
    const waiters = drainedWaiters;
    drainedWaiters = [];
    for (const resolve of waiters) resolve();
  }

  function deliver(batch) {
    for (const entry of batch) queue.push(entry);
    if (!pumping) {
      pumping = true;
      pump();
    }
  }

  const drained = () => (pumping ? new Promise((resolve) => drainedWaiters.push(resolve)) : null);

  async function invoke(command, args) {
    const message = JSON.stringify({ command: String(command), args: args === undefined ? {} : args });
    let answer, failure = null;
    try {
      answer = await handlers.orvane.postMessage(message);
    } catch (error) {
      failure = error;
    }
    const pending = drained();
    if (pending) await pending;
    if (failure) throw failure;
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

  const freeze = { writable: false, configurable: false, enumerable: false };
  Object.defineProperty(window, "orvane", { ...freeze, value: Object.freeze({ invoke, listen, ready }) });
  Object.defineProperty(window, "__orvaneDeliver", { ...freeze, value: deliver });
})();
)JS";
}

}  // namespace orvane::platform
