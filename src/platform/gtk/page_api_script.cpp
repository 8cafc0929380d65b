#include "platform/gtk/page_api_script.hpp"

#include <string_view>

#include "bridge/page_api_script.hpp"

namespace velquor::platform::gtk {
namespace {

// Each call is a "velquor-bridge-call" event on the page's own window, which
// the bridge's listener in its isolated world takes up synchronously
// (bridge_messages.hpp); answers and pushed events come back as
// "velquor-bridge-reply" and "velquor-bridge-event" events on that window.
// The listener answers every call it takes up; one it does not take up (a
// call whose document is going away) is dropped with that document.
constexpr std::string_view kSetup = R"JS(  const Call = CustomEvent;
  const dispatch = window.dispatchEvent.bind(window);
  const listen = window.addEventListener.bind(window);
)JS";

constexpr std::string_view kSend = "dispatch(new Call('velquor-bridge-call', { detail: { id, op, name, body } }));";

constexpr std::string_view kSubscribe = R"JS(  listen('velquor-bridge-reply', (event) => reply(String(event.detail)));
  listen('velquor-bridge-event', (event) => deliver(String(event.detail)));
)JS";

// After the API: links meant for a new window and window.open go to the
// desktop's opener, since the shell never makes a window for a page.
constexpr std::string_view kAfter = R"JS(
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
)JS";

}  // namespace

std::string page_api_script() {
  return bridge::page_api_script(bridge::PageTransport{{}, kSetup, kSend, kSubscribe, kAfter});
}

}  // namespace velquor::platform::gtk
