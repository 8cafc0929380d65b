#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ports/invocation.hpp"
#include "bridge/page_calls.hpp"

namespace velquor::bridge {

// The page bridge's wire protocol, the same for every transport.
//
// A transport hands over what the engine says about the caller and the
// call's fields as the page API sent them; it sends back the text that
// answer() returns. Who is calling is decided from the engine's facts alone,
// and the access check runs before any byte of the call's body is read.

// What the engine, never the page, says about the calling document.
struct EngineFacts {
  // The calling document's origin as the engine serialises it: "null" for
  // an opaque origin (a sandboxed document, a data: URL).
  std::string_view origin;
  // The label of the shell window whose web view made the call; empty when
  // the view is none of the shell's.
  std::string_view window_label;
  // The view's current top-level address. It may already name the next
  // document while a navigation is under way, or be empty.
  std::string_view top_address;
};

// One call as the page API sent it.
struct WireCall {
  std::string_view operation;  // "invoke", "emit", "current-link" or "open"
  std::string_view name;       // the command, the event, or the address to open
  // Reads the body: for invoke the arguments' JSON, for emit the payload's
  // JSON. Called at most once, and only after the access check passed.
  std::function<std::string()> read_body = {};
  bool oversized = false;      // the transport dropped a body above kMaxBodyBytes
  Gesture gesture = Gesture::None;
};

// The fixed part of a call as a transport may pack it into one text, so the
// engine hands it over in one piece: "<o|-><g|->\n<origin>\n<operation>\n<name>".
// The first two characters are the `oversized` and `gesture` flags. The
// origin and the operation hold no line break (the transport's own script
// makes sure of it), so the name, last, may hold anything.
struct CallHeader {
  std::string_view origin;
  std::string_view operation;
  std::string_view name;
  bool oversized = false;
  Gesture gesture = Gesture::None;
};
std::optional<CallHeader> unpack_call_header(std::string_view text);

// A bridge call is a few hundred bytes; the limit only stops a page from
// making the shell hold something absurd.
inline constexpr std::size_t kMaxBodyBytes = 8 * 1024 * 1024;

// How deeply a call's body may nest arrays and objects, the arguments' own
// object or the event's payload counting as the first level. nlohmann's
// parser does not recurse, but copying, comparing and printing a value do,
// once per level, so a body a million levels deep (two megabytes) would
// overflow the stack in whatever touched it first. Real calls nest a few
// levels; the bound leaves the site room and keeps every later walk shallow.
inline constexpr int kMaxNestingDepth = 64;

inline constexpr std::string_view kMalformedCall = "malformed bridge call";
inline constexpr std::string_view kBodyTooLarge = "request body too large";
inline constexpr std::string_view kNestedTooDeeply = "bridge call nested more than 64 levels deep";

// Whether `text` is JSON whose arrays and objects nest at most `limit`
// levels. Reading stops at the first level past the limit, so a deep body
// costs neither stack nor memory. Malformed text gives Malformed.
enum class Nesting { Within, TooDeep, Malformed };
Nesting nesting_of(std::string_view text, int limit = kMaxNestingDepth);

// The caller as the access check sees it. The page's address is the view's
// top-level address when that is on the calling document's origin (it then
// names that document, or another of the same origin with the same rights);
// otherwise the origin's root stands for the document. An opaque or missing
// origin gives "null", which the check refuses.
Caller caller_of(const EngineFacts& facts);

// Decodes one call, checks it and carries it out. Returns the JSON text the
// page API reads: {"ok": value} or {"err": message}.
std::string answer(PageCalls& calls, const EngineFacts& facts, const WireCall& call);

}  // namespace velquor::bridge
