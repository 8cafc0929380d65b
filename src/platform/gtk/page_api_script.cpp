#include "platform/gtk/page_api_script.hpp"

#include <string_view>

namespace velquor::platform::gtk {
namespace {

// The script keeps its own references to what it uses, taken before any page
// script runs, so a page that replaces them later does not break the API.
// What a page can do to the API only affects that page: the shell learns the
// caller from the engine, never from the call, and a page can at most forge
// answers to its own calls.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (window.velquorDesktop) return;
  const toJson = JSON.stringify;
  const fromJson = JSON.parse;
  const Call = CustomEvent;
  const Err = Error;
  const Rejected = Promise.reject.bind(Promise);
  const dispatch = window.dispatchEvent.bind(window);
  const listen = window.addEventListener.bind(window);
  const pending = new Map();
  let nextCall = 1;

  listen('velquor-bridge-reply', (event) => {
    const text = String(event.detail);
    const cut = text.indexOf(':');
    const id = Number(text.slice(0, cut));
    const waiting = pending.get(id);
    if (waiting === undefined) return;
    pending.delete(id);
    let reply;
    try {
      reply = fromJson(text.slice(cut + 1));
    } catch (e) {
      waiting.reject(new Err('malformed bridge reply'));
      return;
    }
    if (reply !== null && typeof reply === 'object' && 'err' in reply) waiting.reject(new Err(String(reply.err)));
    else waiting.resolve(reply === null || reply.ok === undefined ? null : reply.ok);
  });

  // The listener answers every call it takes up; one it does not take up (a
  // call whose document is going away) is dropped with that document.
  const call = (op, name, body) =>
    new Promise((resolve, reject) => {
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      dispatch(new Call('velquor-bridge-call', { detail: { id, op, name, body } }));
    });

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
  // into the page's bridge, which hands it over as a "velquor-bridge-event";
  // a page that fakes one only fools itself.
  const listeners = new Map();
  const kinds = new Set(['event', 'app', 'notification']);
  listen('velquor-bridge-event', (event) => {
    let message;
    try {
      message = fromJson(String(event.detail));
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
  });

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

  // Addresses the desktop's default handler may receive.
  const openerSchemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  const toUrl = (raw) => {
    try {
      const address = new URL(String(raw), document.baseURI);
      return openerSchemes.has(address.protocol) ? address.href : null;
    } catch (e) {
      return null;
    }
  };
  const openOutside = (address) => call('open', address, '').catch(() => {});

  // Links meant for a new window go to the desktop's default handler. The
  // link is the nearest link element the click went through, as the engine
  // itself decides; one without an address is no link, and the click then
  // opens nothing, whatever link holds it. The decision waits until the
  // click has gone through every handler, so that a page's own handler,
  // wherever it listens, can cancel it first: a site that handles a click
  // itself does not also get the system browser. The engine's own action
  // for such a link is a new window, which the shell refuses anyway.
  const addressOf = (node) => {
    const name = node.localName;
    if (name !== 'a' && name !== 'area') return undefined;
    if (!node.hasAttribute('href') && !node.hasAttribute('xlink:href')) return null;
    const raw = typeof node.href === 'string' ? node.href : node.href && node.href.baseVal;
    return raw ? raw : null;
  };
  const linkOf = (event) => {
    for (const node of event.composedPath()) {
      if (node.nodeType !== 1) continue;
      const raw = addressOf(node);
      if (raw === undefined) continue;
      return raw === null ? null : { node, raw };
    }
    return null;
  };
  const later = setTimeout;
  listen('click', (event) => {
    if (event.button !== 0 || event.metaKey || event.altKey) return;
    const link = linkOf(event);
    if (link === null) return;
    const node = link.node;
    const target = typeof node.target === 'string' ? node.target : node.target && node.target.baseVal;
    if (target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    const address = toUrl(link.raw);
    if (address === null) return;
    later(() => {
      if (!event.defaultPrevented) openOutside(address);
    }, 0);
  });

  // The shell never makes a window for a page: window.open asks the opener
  // instead, which takes the address only on a user gesture.
  window.open = function open(url) {
    const address = url === undefined ? null : toUrl(url);
    if (address !== null) openOutside(address);
    return null;
  };
})();
)JS";

}  // namespace

std::string page_api_script() { return std::string(kScript); }

}  // namespace velquor::platform::gtk
