// Compiling a URL pattern from a constructor string and matching URLs
// against it, as the URL Pattern Standard's "create" and "match" do.

#include "url/url_pattern.hpp"

#include "url/pattern_internal.hpp"
#include "url/url_internal.hpp"

namespace velquor::url {

using detail::pattern::Component;
using detail::pattern::EncodingCallback;

UrlPattern::~UrlPattern() = default;

// Splits the constructor string into components, tidies their texts and compiles them into
// numbered slots. The protocol comes first because its compiled form decides how hostname and
// pathname are treated. A failure at any stage gives PatternError::Invalid, without saying which
// component caused it.
std::expected<UrlPattern, PatternError> UrlPattern::compile(std::string_view pattern) {
  namespace p = detail::pattern;
  const std::string input = detail::sanitize_utf8(pattern);
  auto init = p::parse_constructor_string(input);
  // Without a base URL a pattern must name its protocol.
  if (!init || !init->protocol) return std::unexpected(PatternError::Invalid);

  // Process the init as a pattern: strip the separators the parser may
  // leave, and default every missing component to a full wildcard.
  std::string protocol = *init->protocol;
  if (protocol.ends_with(':')) protocol.pop_back();
  std::string search = init->search.value_or("*");
  // The parser stores a query without its '?', so the pattern text must not start with that
  // separator either; the same goes for '#' below.
  if (init->search && search.starts_with('?')) search.erase(0, 1);
  std::string hash = init->hash.value_or("*");
  if (init->hash && hash.starts_with('#')) hash.erase(0, 1);
  const std::string username = init->username.value_or("*");
  const std::string password = init->password.value_or("*");
  const std::string hostname = init->hostname.value_or("*");
  std::string port = init->port.value_or("*");
  const std::string pathname = init->pathname.value_or("*");
  // The parser drops a scheme's default port from a URL, so the pattern drops it too: "https" with
  // port "443" gets an empty port. This compares literal text, so a protocol such as "http{s}?"
  // leaves the port as written.
  if (detail::is_special_scheme(protocol)) {
    const auto default_port = detail::default_port(protocol);
    if (default_port && port == std::to_string(*default_port)) port.clear();
  }

  UrlPattern result;
  // Compiles one component into its slot. On failure the slot stays null, and the caller must give
  // up on result.
  auto store = [&](std::size_t slot, std::string_view text, const EncodingCallback& encode,
                   const p::Options& options) {
    auto component = Component::compile(text, encode, options);
    if (!component) return false;
    result.components_[slot] = std::make_shared<const Component>(std::move(*component));
    return true;
  };
  if (!store(0, protocol, p::canonicalize_protocol, p::kDefaultOptions)) {
    return std::unexpected(PatternError::Invalid);
  }
  // Asks the compiled component instead of the text, so that a protocol such as "http{s}?" can
  // count as special. Slot 0 must be filled by then.
  const bool special = p::protocol_component_matches_special_scheme(*result.components_[0]);
  // An IPv6 pattern opens with a bracket, possibly behind a group brace or an escape, as in
  // "{[::1]}". The size test guards the reads of the second character.
  const bool ipv6 = hostname.size() >= 2 &&
                    (hostname[0] == '[' || ((hostname[0] == '{' || hostname[0] == '\\') && hostname[1] == '['));
  const EncodingCallback host_encode =
      ipv6 ? EncodingCallback(p::canonicalize_ipv6_hostname)
           : EncodingCallback([special](std::string_view v) { return p::canonicalize_hostname(v, special); });
  // The slot numbers must agree with the order of the values in matches(). The chain stops at the
  // first failure. With a special protocol the pathname is compiled by path rules, otherwise as
  // opaque text.
  const bool ok =
      store(1, username, p::canonicalize_username, p::kDefaultOptions) &&
      store(2, password, p::canonicalize_password, p::kDefaultOptions) &&
      store(3, hostname, host_encode, p::kHostnameOptions) &&
      store(4, port, p::canonicalize_port, p::kDefaultOptions) &&
      (special ? store(5, pathname, p::canonicalize_pathname, p::kPathnameOptions)
               : store(5, pathname, p::canonicalize_opaque_pathname, p::kDefaultOptions)) &&
      store(6, search, p::canonicalize_search, p::kDefaultOptions) &&
      store(7, hash, p::canonicalize_hash, p::kDefaultOptions);
  if (!ok) return std::unexpected(PatternError::Invalid);
  return result;
}

bool UrlPattern::matches(const Url& url) const {
  // An absent host, query or fragment becomes empty text, so a URL ending in a bare '?' compares
  // like one with no query.
  const std::string values[kComponentCount] = {
      url.scheme,
      url.username,
      url.password,
      url.host.value_or(std::string()),
      url.port_text(),
      url.pathname(),
      url.query.value_or(std::string()),
      url.fragment.value_or(std::string()),
  };
  for (std::size_t i = 0; i < kComponentCount; ++i) {
    // Moving from a pattern leaves its slots null, and such a pattern matches nothing.
    if (!components_[i] || !components_[i]->matches(values[i])) return false;
  }
  return true;
}

bool UrlPattern::matches(std::string_view url_text) const {
  // There is no base here, so relative text fails to parse and matches no pattern.
  auto url = parse(url_text);
  return url && matches(*url);
}

}  // namespace velquor::url
