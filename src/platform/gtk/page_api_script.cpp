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
  const endpoint = '@ENDPOINT@';
  const fetchNative = window.fetch.bind(window);
  const toJson = JSON.stringify;
  const call = (operation, message) =>
    fetchNative(endpoint + operation, {
      method: 'POST',
      body: toJson(message),
      cache: 'no-store',
      credentials: 'omit',
      redirect: 'error',
    })
      .then((response) => response.json())
      .then((reply) => {
        if (reply !== null && typeof reply === 'object' && 'err' in reply) throw new Error(String(reply.err));
        return reply.ok === undefined ? null : reply.ok;
      });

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

}  // namespace

std::string page_api_script(std::string_view bridge_endpoint) {
  std::string script(kTemplate);
  constexpr std::string_view kPlaceholder = "@ENDPOINT@";
  script.replace(script.find(kPlaceholder), kPlaceholder.size(), bridge_endpoint);
  return script;
}

}  // namespace velquor::platform::gtk
