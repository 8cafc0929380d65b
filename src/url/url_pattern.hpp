#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace velquor::url {

enum class PatternError { Invalid };

// A URL pattern by the URL Pattern Standard, compiled from a constructor
// string. Components omitted from the string (search and hash for
// "scheme://host/path*") match anything, as the standard's string parser
// leaves them as wildcards.
class UrlPattern {
 public:
  static std::expected<UrlPattern, PatternError> compile(std::string_view pattern);

  bool matches(const Url& url) const;
  bool matches(std::string_view url_text) const;
};

// Window-label glob: '*' matches any run of characters, everything else
// matches itself byte for byte.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace velquor::url
