/*
 * Gives each start error category its fixed wording and puts it before the detail, as in "tray: no
 * menu".
 */
#include "base/error.hpp"

namespace velquor::base {

std::string_view category_name(ErrorCategory category) {
  switch (category) {
    case ErrorCategory::Configuration: return "configuration";
    case ErrorCategory::SessionBus: return "session bus";
    case ErrorCategory::Shortcuts: return "global shortcuts";
    case ErrorCategory::Display: return "display";
    case ErrorCategory::WebProfile: return "web profile";
    case ErrorCategory::Tray: return "tray";
  }
  // Reached only by a value outside the listed enumerators; a new category needs its own case
  // above.
  return "error";
}

std::string Error::message() const {
  std::string text(category_name(category));
  text += ": ";
  text += detail;
  return text;
}

}  // namespace velquor::base
