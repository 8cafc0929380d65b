#include "platform/gtk/page_api_script.hpp"

namespace velquor::platform::gtk {
namespace {

// The endpoint is spliced in where "@ENDPOINT@" stands. The script keeps its
// own references to fetch and JSON, taken before any page script runs, so a
// page that replaces them later does not break the API. What a page can do
// to the API only affects that page: the shell learns the caller from the
// engine, never from the call.
constexpr std::string_view kTemplate = R"JS((() => {
  'use strict';
  if (window.velquorDesktop) return;
  const toJson = JSON.stringify;
  const settle = (reply) => {
    if (reply !== null && typeof reply === 'object' && 'err' in reply) throw new Error(String(reply.err));
    return reply.ok === undefined ? null : reply.ok;
  };
@CALL@

  const api = Object.freeze({
    invoke(command, args) {
      return call('invoke', { cmd: String(command), args: args === undefined ? {} : args });
    },
    emit(event, payload) {
      const text = payload === undefined ? 'null' : toJson(payload);
      return call('emit', { event: String(event), payload: text === undefined ? 'null' : text });
    },
    currentLink() {
      return call('current-link', {});
    },
  });
  Object.defineProperty(window, 'velquorDesktop', { value: api, enumerable: true });

  // Links meant for a new window go to the desktop's default handler. Runs
  // last in the bubbling phase so that a page's own handler can cancel first.
  const openerSchemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  const linkOf = (event) => {
    for (const node of event.composedPath()) {
      if (node.nodeType !== 1) continue;
      const name = node.localName;
      if ((name === 'a' || name === 'area') && node.hasAttribute('href')) return node;
    }
    return null;
  };
  window.addEventListener('click', (event) => {
    if (event.button !== 0 || event.defaultPrevented || event.metaKey || event.altKey) return;
    const link = linkOf(event);
    if (link === null) return;
    const raw = typeof link.href === 'string' ? link.href : link.href && link.href.baseVal;
    if (!raw) return;
    const target = typeof link.target === 'string' ? link.target : link.target && link.target.baseVal;
    if (target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let address;
    try {
      address = new URL(raw, document.baseURI);
    } catch (e) {
      return;
    }
    if (!openerSchemes.has(address.protocol)) return;
    event.preventDefault();
    call('open', { url: address.href }).catch(() => {});
  });
})();
)JS";

// The default transport: a POST fetch to the bridge scheme.
constexpr std::string_view kCallByFetch = R"JS(  const endpoint = '@ENDPOINT@';
  const fetchNative = window.fetch.bind(window);
  const call = (operation, message) =>
    fetchNative(endpoint + operation, {
      method: 'POST',
      body: toJson(message),
      cache: 'no-store',
      credentials: 'omit',
      redirect: 'error',
    })
      .then((response) => response.json())
      .then(settle);)JS";

// The alternative transport: a message to the page's own window. The
// shell's isolated-world listener takes the caller's origin from the
// engine-set event, so nothing here can lie about it, and answers with an
// event on this window carrying the call's number. (A MessageChannel per
// call would keep the answer private to the caller, but its ports cost
// round trips through other engine processes; a page can only forge
// answers to its own calls.)
constexpr std::string_view kCallByMessage = R"JS(  const postToSelf = window.postMessage.bind(window);
  const listen = window.addEventListener.bind(window);
  const fromJson = JSON.parse;
  const pending = new Map();
  let nextCall = 1;
  listen('velquor-bridge-reply', (event) => {
    const text = String(event.detail);
    const cut = text.indexOf(':');
    const id = Number(text.slice(0, cut));
    const waiting = pending.get(id);
    if (waiting === undefined) return;
    pending.delete(id);
    try {
      waiting.resolve(settle(fromJson(text.slice(cut + 1))));
    } catch (e) {
      waiting.reject(e);
    }
  });
  const call = (operation, message) =>
    new Promise((resolve, reject) => {
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      postToSelf({ velquorBridge: operation, id, body: toJson(message) }, '*');
    });)JS";

std::string splice(std::string script, std::string_view placeholder, std::string_view text) {
  script.replace(script.find(placeholder), placeholder.size(), text);
  return script;
}

}  // namespace

std::string page_api_script(std::string_view bridge_endpoint) {
  return splice(splice(std::string(kTemplate), "@CALL@", kCallByFetch), "@ENDPOINT@", bridge_endpoint);
}

std::string page_api_script_for_messages() {
  return splice(std::string(kTemplate), "@CALL@", kCallByMessage);
}

}  // namespace velquor::platform::gtk
