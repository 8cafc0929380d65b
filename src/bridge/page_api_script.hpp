#pragma once

#include <string>
#include <string_view>

namespace velquor::bridge {

// How the page API of one web engine talks to the shell: the pieces of
// script a platform supplies around the API that every platform shares.
// Each piece is script text placed inside the API's own function scope, so
// it sees (and may use) the API's names: `call(op, name, body)`,
// `invoke(command, args)`, `reply(text)`, `deliver(text)`.
struct PageTransport {
  // A condition under which the API is not defined in this document (for
  // one that only the top document may have), or empty.
  std::string_view skip_when;
  // Statements run first, before any page script: the transport takes its
  // own references to what it uses.
  std::string_view setup;
  // A statement that sends one call; `id`, `op`, `name` and `body` are in
  // scope. Every call it sends must be answered through reply(), unless the
  // document goes away first.
  std::string_view send;
  // Statements that hand each answer text ("<id>:<answer JSON>") to
  // reply(text) and each pushed event message (JSON text) to deliver(text).
  std::string_view subscribe;
  // Statements run last, once window.velquorDesktop exists, or empty.
  std::string_view after;
};

// The script added at document start that defines window.velquorDesktop:
// invoke, listen, unlisten, emit and currentLink, each returning a promise
// that bad input rejects. A call carries a number of its own, and its
// answer settles the promise of that number; an event message names the
// page's listeners it is for, which are called with {id, event, payload,
// source}. The script keeps its own references to what it uses, taken
// before any page script runs, so a page that replaces them later does not
// break the API; what a page does to the API only affects that page.
std::string page_api_script(const PageTransport& transport);

}  // namespace velquor::bridge
