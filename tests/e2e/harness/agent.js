// The fixture pages' agent. It runs in every page the fixture server hands
// out, in whichever window or frame the shell shows it, and does three things:
//  - reports the page's load (location, whether it is the top frame, whether
//    the shell's page API is there) so tests can find "the page in aux-1";
//  - defines the site functions the shell calls by script, each of which only
//    reports its call, so tests assert on what the page actually received;
//  - polls the fixture server for instructions (invoke a command, emit an
//    event, navigate, run a test's script) and posts their outcome back.
// CONFIG is substituted by the server: {defineSiteFunctions: bool}.
(function () {
  "use strict";
  var CONFIG = __AGENT_CONFIG__;
  var PAGE = Date.now().toString(36) + "-" + Math.random().toString(36).slice(2, 10);
  // Numbers every report in the order the page sent it; two reports in
  // flight at once may reach the server the other way round.
  var SENT = 0;

  function post(path, body) {
    body.page = PAGE;
    body.sent = ++SENT;
    body.location = location.href;
    return fetch(path, {
      method: "POST",
      body: JSON.stringify(body),
      headers: { "Content-Type": "application/json" },
      keepalive: true,
    }).catch(function () {});
  }

  function api() {
    return window.velquorDesktop;
  }

  if (CONFIG.defineSiteFunctions) {
    ["go", "openSym", "mxNav", "wsOpenIdx", "showToast"].forEach(function (name) {
      window[name] = function () {
        post("/__record", { kind: "call", fn: name, args: Array.prototype.slice.call(arguments) });
      };
    });
  }

  window.addEventListener("error", function (e) {
    post("/__record", { kind: "error", message: String(e.message) });
  });

  window.addEventListener("load", function () {
    post("/__record", {
      kind: "load",
      top: window.top === window,
      hasApi: typeof api() === "object" && api() !== null,
      title: document.title,
    }).then(poll);
  });

  function describeError(e) {
    var isError = e instanceof Error;
    return { ok: false, isError: isError, error: isError ? e.message : String(e) };
  }

  function perform(order) {
    if (order.op === "navigate") {
      // Answer first: the page is gone once the navigation starts.
      return post("/__result", { id: order.id, ok: true, value: null }).then(function () {
        location.href = order.url;
      });
    }
    var settle;
    if (order.op === "probe") {
      settle = Promise.resolve({
        hasApi: typeof api() === "object" && api() !== null,
        top: window.top === window,
        visibility: document.visibilityState,
      });
    } else if (order.op === "run") {
      // A test's own script, run as the body of an async function that gets
      // the page API (or undefined) as `api`; it settles with what it returns.
      settle = Promise.resolve().then(function () {
        return new Function("api", "return (async () => {\n" + order.source + "\n})();")(api());
      });
    } else if (!api()) {
      settle = Promise.reject("no api");
    } else if (order.op === "invoke") {
      settle = Promise.resolve().then(function () { return api().invoke(order.cmd, order.args); });
    } else if (order.op === "emit") {
      settle = Promise.resolve().then(function () { return api().emit(order.event, order.payload); });
    } else if (order.op === "currentLink") {
      settle = Promise.resolve().then(function () { return api().currentLink(); });
    } else {
      settle = Promise.reject("unknown op " + order.op);
    }
    return settle.then(
      function (value) {
        return post("/__result", { id: order.id, ok: true, value: value === undefined ? null : value });
      },
      function (e) {
        var answer = describeError(e);
        answer.id = order.id;
        return post("/__result", answer);
      });
  }

  function poll() {
    fetch("/__next?page=" + encodeURIComponent(PAGE), { cache: "no-store" })
      .then(function (r) { return r.status === 200 ? r.json() : null; })
      .then(function (order) { return order ? perform(order) : null; })
      .catch(function () {})
      .then(function () { setTimeout(poll, 150); });
  }
})();
