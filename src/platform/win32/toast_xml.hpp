#pragma once

#include <string>
#include <string_view>

#include "ports/notifier.hpp"

namespace velquor::platform::win32 {

// The toast document for the system's toast service: the generic template
// with the title and the body as its two text lines, the duration as given,
// and nothing else (no image, sound, scenario or actions). The texts are
// escaped, so a page's text can never add elements or attributes.
std::string toast_xml(const ports::Toast& toast);

std::string escape_xml(std::string_view text);

}  // namespace velquor::platform::win32
