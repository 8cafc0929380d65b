#pragma once

#include <expected>
#include <string>

namespace velquor::ports {

// The vocabulary of a page's call into the shell: who calls, and what comes
// back. The bridge admits and dispatches calls; the page operations of
// desktop/, below it, fail with its Error; both speak these types, as
// bridge::.

// Who is calling. The platform fills this from the engine's own record of the
// calling frame; nothing here ever comes from what a page sends.
struct Caller {
  std::string window_label;
  std::string webview_label;
  std::string page_url;  // full address of the calling (top-level) document
};

enum class ErrorKind {
  Refused,        // "Command {} not allowed by ACL"
  UnknownCommand, // allowed name that nothing serves
  BadArgument,    // missing key or a value of the wrong type
  NotInstalled,   // "plugin {} not found": an integration this platform lacks
  Failed,         // the operation was tried and could not be done
};

struct Error {
  ErrorKind kind;
  std::string message;  // the text the page's rejected promise carries
};

}  // namespace velquor::ports

namespace velquor::bridge {
using ports::Caller;
using ports::Error;
using ports::ErrorKind;
}  // namespace velquor::bridge
