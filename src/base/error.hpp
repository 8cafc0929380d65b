#pragma once

#include <string>
#include <string_view>

namespace velquor::base {

// Which part of the start an error comes from. The category leads the
// error's message, so that one line on standard error says where to look.
enum class ErrorCategory {
  Configuration,  // a built-in value that does not parse
  SessionBus,     // no session bus, or the application id cannot be held
  Shortcuts,      // a global shortcut cannot be bound
  Display,        // no display connection
  WebProfile,     // the web profile's directories or engine
  Tray,           // the tray icon or its menu
};

std::string_view category_name(ErrorCategory category);

// An error as a value: where it comes from, and a one-line description.
struct Error {
  ErrorCategory category;
  std::string detail;

  // "<category>: <detail>", one line.
  std::string message() const;
};

}  // namespace velquor::base
