// Shared by every page test script: collects failures and gives small helpers.
// The script that follows is the body of an async function; it ends with
// `return verdict(output)`.
const failures = [];
const bridge = window.orvane;
function check(condition, message) {
  if (!condition) failures.push(String(message));
  return Boolean(condition);
}
function equal(actual, expected, message) {
  const a = JSON.stringify(actual), e = JSON.stringify(expected);
  return check(a === e, `${message}: expected ${e}, got ${a}`);
}
// {error}: the Error a rejected invoke gave; {resolved}: the value it resolved with.
async function rejection(command, args) {
  try {
    const value = await bridge.invoke(command, args);
    return { resolved: value };
  } catch (error) {
    return { error };
  }
}
async function expectRefusal(command, args, message, label) {
  const r = await rejection(command, args);
  if (!check(r.error, `${label}: ${command} resolved with ${JSON.stringify(r.resolved)}`)) return null;
  check(r.error instanceof Error, `${label}: the rejection is not an Error`);
  if (message !== undefined) {
    const ok = typeof message === "string" ? r.error.message === message : message.test(r.error.message);
    check(ok, `${label}: message ${JSON.stringify(r.error.message)} does not match ${message}`);
  }
  return r.error.message;
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function waitFor(condition, ms, what) {
  const end = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > end) { failures.push(`timed out waiting for ${what}`); return false; }
    await sleep(10);
  }
  return true;
}
const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())));
// An image that has been decoded and is not hidden (by itself or a parent).
const drawnImage = (img) => img.complete && img.naturalWidth > 0 && getComputedStyle(img).visibility === "visible";
function verdict(output) {
  return { failures, output: output === undefined ? null : output };
}
