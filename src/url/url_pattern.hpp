#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace velquor::url {

enum class PatternError { Invalid };

namespace detail::pattern {
class Component;
}

// A URL pattern by the URL Pattern Standard, compiled from a constructor
// string. Components omitted from the string (search and hash for
// "scheme://host/path*") match anything, as the standard's string parser
// leaves them as wildcards.
class UrlPattern {
 public:
  static std::expected<UrlPattern, PatternError> compile(std::string_view pattern);

  bool matches(const Url& url) const;
  bool matches(std::string_view url_text) const;

  // Patterns are values: copies share the immutable compiled components.
  UrlPattern(const UrlPattern&) = default;
  UrlPattern(UrlPattern&&) noexcept = default;
  UrlPattern& operator=(const UrlPattern&) = default;
  UrlPattern& operator=(UrlPattern&&) noexcept = default;
  ~UrlPattern();

 private:
  UrlPattern() = default;

  // Protocol, username, password, hostname, port, pathname, search, hash.
  static constexpr std::size_t kComponentCount = 8;
  std::array<std::shared_ptr<const detail::pattern::Component>, kComponentCount> components_;
};

// Window-label glob: '*' matches any run of characters, everything else
// matches itself byte for byte.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace velquor::url
