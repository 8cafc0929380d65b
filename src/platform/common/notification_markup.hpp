#pragma once

#include <string>
#include <string_view>

namespace velquor::platform {

// The body of a notification for a service that advertises "body-markup":
// such a service reads the body as a small XML-like markup, so the three
// characters that could start a tag or an entity are written as entities and
// the text shows exactly as given. The summary (title) is never markup, so
// it is sent as it is.
std::string escape_body_markup(std::string_view text);

}  // namespace velquor::platform
