#pragma once

// Internals of URL Pattern compilation, following the URL Pattern Standard:
// the tokenizer, the constructor string parser, the pattern string parser,
// the encoding callbacks and the per-component matcher.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::url::detail::pattern {

enum class TokenType {
  Open,
  Close,
  Regexp,
  Name,
  Char,
  EscapedChar,
  OtherModifier,
  Asterisk,
  End,
  InvalidChar,
};

struct Token {
  TokenType type = TokenType::InvalidChar;
  std::size_t index = 0;  // byte offset of the token in the input
  std::string value;
};

enum class TokenizePolicy { Strict, Lenient };

// Splits a pattern string (valid UTF-8) into tokens; the list always ends
// with an End token. Under the strict policy a tokenizing error is nullopt;
// under the lenient policy it becomes an InvalidChar token.
std::optional<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

// Whether a code point may appear in a ":name" group (JavaScript identifier
// rules; non-ASCII code points are accepted as identifier characters).
bool is_valid_name_code_point(char32_t cp, bool first);

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
  PartType type = PartType::FixedText;
  std::string value;  // fixed text, or the custom regular expression
  Modifier modifier = Modifier::None;
  std::string name;
  std::string prefix;
  std::string suffix;
};

struct Options {
  char delimiter = '\0';  // '\0' means none
  char prefix = '\0';     // '\0' means none
};

inline constexpr Options kDefaultOptions{};
inline constexpr Options kHostnameOptions{'.', '\0'};
inline constexpr Options kPathnameOptions{'/', '/'};

// An encoding callback canonicalises one piece of fixed text of a component;
// nullopt means the piece is invalid (the standard throws a TypeError).
using EncodingCallback = std::function<std::optional<std::string>(std::string_view)>;

std::optional<std::vector<Part>> parse_pattern_string(std::string_view input,
                                                      const Options& options,
                                                      const EncodingCallback& encode);

// A compiled component: its part list and the matcher over it.
class Component {
 public:
  static std::optional<Component> compile(std::string_view pattern, const EncodingCallback& encode,
                                          const Options& options);
  // True when the whole of text matches, as the component's anchored
  // regular expression would.
  bool matches(std::string_view text) const;

 private:
  std::vector<Part> parts_;
  Options options_;
};

bool protocol_component_matches_special_scheme(const Component& protocol);

// The components that a constructor string names; absent ones are nullopt.
struct ConstructorResult {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
};

std::optional<ConstructorResult> parse_constructor_string(std::string_view input);

// Encoding callbacks of the URL Pattern Standard.
std::optional<std::string> canonicalize_protocol(std::string_view value);
std::optional<std::string> canonicalize_username(std::string_view value);
std::optional<std::string> canonicalize_password(std::string_view value);
std::optional<std::string> canonicalize_hostname(std::string_view value, bool special);
std::optional<std::string> canonicalize_ipv6_hostname(std::string_view value);
std::optional<std::string> canonicalize_port(std::string_view value);
std::optional<std::string> canonicalize_pathname(std::string_view value);
std::optional<std::string> canonicalize_opaque_pathname(std::string_view value);
std::optional<std::string> canonicalize_search(std::string_view value);
std::optional<std::string> canonicalize_hash(std::string_view value);

// Decodes the UTF-8 code point at offset i (input must be valid UTF-8) and
// returns it with its length in bytes.
std::pair<char32_t, std::size_t> decode_code_point(std::string_view input, std::size_t i);

}  // namespace velquor::url::detail::pattern
