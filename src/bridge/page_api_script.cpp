/*
 * Builds the page's script as one immediately run function, joining five fixed pieces with the
 * transport's texts. The pieces are not complete JavaScript on their own: the second stops inside
 * a Promise executor, where the send statement goes, and the third closes it. When the script
 * runs, each call waits in a map under its number until reply settles it, while deliver passes
 * pushed events to the handlers that listen stored by id.
 */
#include "bridge/page_api_script.hpp"

namespace velquor::bridge {
namespace {

// The early return makes a second run in the same document do nothing. kDefine leaves the property
// neither writable nor configurable, so defining it again with a new object would throw.
constexpr std::string_view kOpening = R"JS((() => {
  'use strict';
  if (window.velquorDesktop) return;
)JS";

// reply cuts at the first colon only, so 7:{"ok":"a:b"} resolves call 7 with a:b. The entry leaves
// the map before the text is parsed, so a malformed answer still rejects its promise and a second
// answer for that number is ignored.
constexpr std::string_view kReferences = R"JS(  const toJson = JSON.stringify;
  const fromJson = JSON.parse;
  const Err = Error;
  const Rejected = Promise.reject.bind(Promise);
  const pending = new Map();
  let nextCall = 1;

  // An answer: "<id>:<answer JSON>", where the answer is {"ok": value} or
  // {"err": text}. One for no pending call is ignored.
  const reply = (text) => {
    const cut = text.indexOf(':');
    const id = Number(text.slice(0, cut));
    const waiting = pending.get(id);
    if (waiting === undefined) return;
    pending.delete(id);
    let answer;
    try {
      answer = fromJson(text.slice(cut + 1));
    } catch (e) {
      waiting.reject(new Err('malformed bridge reply'));
      return;
    }
    if (answer !== null && typeof answer === 'object' && 'err' in answer) waiting.reject(new Err(String(answer.err)));
    else waiting.resolve(answer === null || answer.ok === undefined ? null : answer.ok);
  };

  const call = (op, name, body) =>
    new Promise((resolve, reject) => {
      const id = nextCall++;
      pending.set(id, { resolve, reject });
)JS";

// nameOf and jsonOf return an Error instead of throwing, so their callers test the result and hand
// back a rejected promise. A value without JSON text, such as undefined, is sent as null. In
// deliver, a handler's exception is rethrown from a timer, so the remaining listeners still run.
constexpr std::string_view kApi = R"JS(    });

  // JSON text of a value, or an Error saying why it has none.
  const jsonOf = (value, what) => {
    let text;
    try {
      text = toJson(value);
    } catch (e) {
      return new Err(what + ' cannot be sent as JSON: ' + (e && e.message ? e.message : String(e)));
    }
    return text === undefined ? 'null' : text;
  };
  const nameOf = (value, what) => {
    if (typeof value === 'symbol') return new Err(what + ' is a symbol, not a text');
    try {
      return String(value);
    } catch (e) {
      return new Err(what + ' is not a text');
    }
  };

  const invoke = (command, args) => {
    const name = nameOf(command, 'the command name');
    if (name instanceof Err) return Rejected(name);
    // The opener needs the user's gesture, which the bridge takes only from
    // its own kind of call.
    if (name === 'opener.open' && args !== null && typeof args === 'object' && typeof args.url === 'string')
      return call('open', args.url, '');
    const body = jsonOf(args === undefined ? {} : args, 'the arguments of ' + name);
    if (body instanceof Err) return Rejected(body);
    return call('invoke', name, body);
  };

  // Listeners by the id the shell gave them. The shell pushes each event
  // into the page's bridge, which hands its message here; a page that fakes
  // one only fools itself.
  const listeners = new Map();
  const kinds = new Set(['event', 'app', 'notification']);
  const deliver = (text) => {
    let message;
    try {
      message = fromJson(text);
    } catch (e) {
      return;
    }
    if (message === null || typeof message !== 'object' || !Array.isArray(message.listeners)) return;
    for (const id of message.listeners) {
      const handler = listeners.get(id);
      if (handler === undefined) continue;
      try {
        handler({ id, event: message.event, payload: message.payload, source: message.source });
      } catch (e) {
        setTimeout(() => { throw e; });
      }
    }
  };
)JS";

// The kind picks the operation, so kind app calls app.listen. unlisten drops the handler before
// the shell answers, so an event still on its way finds none.
constexpr std::string_view kDefine = R"JS(
  const api = Object.freeze({
    invoke,
    // Resolves with the listener's id once the shell has it.
    listen(event, handler, kind) {
      const from = kind === undefined ? 'event' : String(kind);
      if (!kinds.has(from)) return Rejected(new Err('no listeners of kind ' + from));
      if (typeof handler !== 'function') return Rejected(new Err('the handler is not a function'));
      return invoke(from + '.listen', { event }).then((id) => {
        listeners.set(id, handler);
        return id;
      });
    },
    unlisten(id, kind) {
      const from = kind === undefined ? 'event' : String(kind);
      if (!kinds.has(from)) return Rejected(new Err('no listeners of kind ' + from));
      listeners.delete(id);
      return invoke(from + '.unlisten', { id });
    },
    emit(event, payload) {
      const name = nameOf(event, 'the event name');
      if (name instanceof Err) return Rejected(name);
      const body = jsonOf(payload, 'the payload of ' + name);
      if (body instanceof Err) return Rejected(body);
      return call('emit', name, body);
    },
    currentLink() {
      return call('current-link', '', '');
    },
  });
  Object.defineProperty(window, 'velquorDesktop', { value: api, enumerable: true });
)JS";

constexpr std::string_view kClosing = "})();\n";

}  // namespace

std::string page_api_script(const PageTransport& transport) {
  std::string script(kOpening);
  // An empty condition would leave "if ()" in the script, a syntax error that stops all of it. The
  // test comes before setup, so a skipped document never runs that.
  if (!transport.skip_when.empty()) {
    script += "  if (";
    script += transport.skip_when;
    script += ") return;\n";
  }
  script += transport.setup;
  script += kReferences;
  script += "      ";
  script += transport.send;
  script += "\n";
  script += kApi;
  // This has to follow kApi: deliver is a const there, and reading it earlier would throw.
  script += transport.subscribe;
  script += kDefine;
  script += transport.after;
  script += kClosing;
  return script;
}

}  // namespace velquor::bridge
