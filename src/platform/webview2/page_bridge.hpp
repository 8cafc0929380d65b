#pragma once

// The page bridge on WebView2: how a call of window.velquorDesktop reaches
// the shell and how its answer gets back.
//
// WebView2 has no isolated script world, so any script of the top document
// can post a web message; what makes the caller unforgeable is that the
// shell never takes it from the message:
// - the view's WebMessageReceived is the only subscription; frames are never
//   subscribed, so a frame's messages go nowhere;
// - the calling document is the engine's Source of the message, and the
//   window is the view the message arrived on;
// - the check that such a caller may call at all runs on those two before
//   a byte of the message is read (web_views.hpp), and each call is checked
//   again by name (bridge/wire.hpp) before its body is decoded;
// - host objects are off.
// The page API has no user gesture to offer: WebView2 does not say whether
// a message follows one, so an opener call from a page is refused like one
// without a gesture; a link or window.open meant for a new window reaches
// the opener through NewWindowRequested, whose IsUserInitiated the engine
// sets.
//
// The message is JSON text {"id": n, "op": "...", "name": "...", "body":
// "..."}; the answer goes back as the text "<id>:<answer JSON>". An event
// the shell pushes to the page's listeners goes to the view's top document
// as the text "event:<message JSON>" (page_event_text()).

#include <string>
#include <string_view>

#include "bridge/page_calls.hpp"

namespace velquor::platform::webview2 {

// The script added at document start: window.velquorDesktop
// (bridge/page_api_script.hpp) over the engine's web messages, in the top
// document only.
std::string page_api_script();

// What marks a web message to the page as a pushed event, not an answer.
inline constexpr std::string_view kEventPrefix = "event:";

// The web message that hands an event message (JSON text of EventHub) to
// the page's listeners.
std::string page_event_text(std::string_view message_json);

// The origin of the document at `source` as the engine serialises it. The
// engine gives the local origin's registered scheme (with an authority) a
// tuple origin, "velquor-app://localhost", where the URL standard alone
// would give a scheme it does not know an opaque one.
std::string engine_origin(std::string_view local_origin, std::string_view source);

// Whether the top document at `source`, shown in the window `label`, may
// call the bridge at all: it must be a page the access rules grant.
bool may_call_bridge(const bridge::PageCalls& calls, std::string_view local_origin,
                     std::string_view label, std::string_view source);

// Decodes one message of an admitted caller and carries it out; returns
// the text to post back, or an empty text when the message is not a call
// (then there is no id to answer).
std::string answer_message(bridge::PageCalls& calls, std::string_view local_origin,
                           std::string_view label, std::string_view source, std::string_view message);

}  // namespace velquor::platform::webview2
