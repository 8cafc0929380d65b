// The encoding callbacks of the URL Pattern Standard. Each canonicalises a
// piece of fixed pattern text the way the URL parser would canonicalise the
// same text in a URL, so that patterns and parsed URLs compare equal.

#include "url/pattern_internal.hpp"
#include "url/url.hpp"
#include "url/url_internal.hpp"
#include "url/url_parser.hpp"

namespace velquor::url::detail::pattern {
namespace {

// Runs the URL parser from a state override on a fresh URL record whose
// scheme is empty (and so not special), as the standard's dummy URL is.
bool run_from(Url& dummy, std::string_view value, ParserState state) {
  Parser parser(preprocess_input(value, false), nullptr);
  return parser.run_with_override(dummy, state);
}

}  // namespace

std::optional<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  auto parsed = parse(std::string(value) + "://dummy.test");
  if (!parsed) return std::nullopt;
  return parsed->scheme;
}

std::optional<std::string> canonicalize_username(std::string_view value) {
  return percent_encode(sanitize_utf8(value), EncodeSet::Userinfo);
}

std::optional<std::string> canonicalize_password(std::string_view value) {
  return percent_encode(sanitize_utf8(value), EncodeSet::Userinfo);
}

std::optional<std::string> canonicalize_hostname(std::string_view value, bool special) {
  if (value.empty()) return std::string();
  const std::string input = preprocess_input(value, false);
  // The hostname state ends the host at a path, query or fragment start and
  // rejects a port separator outside brackets.
  std::string buffer;
  bool inside_brackets = false;
  for (char c : input) {
    if (c == ':' && !inside_brackets) return std::nullopt;
    if (c == '/' || c == '?' || c == '#' || (special && c == '\\')) break;
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
    buffer.push_back(c);
  }
  if (special && buffer.empty()) return std::nullopt;
  return parse_host(buffer, !special);
}

std::optional<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  for (char c : value) {
    if (!is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':') return std::nullopt;
    result.push_back(ascii_lower(c));
  }
  return result;
}

std::optional<std::string> canonicalize_port(std::string_view value) {
  if (value.empty()) return std::string();
  std::uint32_t port = 0;
  for (char c : value) {
    if (!is_ascii_digit(c)) return std::nullopt;
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    if (port > 65535) return std::nullopt;
  }
  return std::to_string(port);
}

std::optional<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // A prefix of "/-" keeps the parser from adding its own leading slash and
  // from treating a leading dot as a dot segment; it is removed afterwards.
  const bool leading_slash = value.front() == '/';
  std::string modified = leading_slash ? std::string() : std::string("/-");
  modified += value;
  Url dummy;
  if (!run_from(dummy, modified, ParserState::PathStart)) return std::nullopt;
  std::string result = dummy.pathname();
  if (!leading_slash) result = result.size() >= 2 ? result.substr(2) : std::string();
  return result;
}

std::optional<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy;
  dummy.opaque_path = true;
  dummy.path.assign(1, std::string());
  if (!run_from(dummy, value, ParserState::OpaquePath)) return std::nullopt;
  return dummy.pathname();
}

std::optional<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy;
  dummy.query = std::string();
  if (!run_from(dummy, value, ParserState::Query)) return std::nullopt;
  return dummy.query.value_or(std::string());
}

std::optional<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy;
  dummy.fragment = std::string();
  if (!run_from(dummy, value, ParserState::Fragment)) return std::nullopt;
  return dummy.fragment.value_or(std::string());
}

}  // namespace velquor::url::detail::pattern
