#pragma once

// The state machine of the URL Standard's basic URL parser. Internal to
// velquor_url; the public entry points are velquor::url::parse().

#include <cstddef>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace velquor::url::detail {

enum class ParserState {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

class Parser {
 public:
  // Parses a whole URL string. The input must be valid UTF-8.
  Parser(std::string_view input, const Url* base);

  // Runs the machine from the scheme start state; false means failure.
  bool run(Url& url);

  // Runs the machine on url from the given state with that state as the
  // state override (only the path start, opaque path, query and fragment
  // states are supported). URL patterns use this to canonicalise the fixed
  // text of their path, search and hash components.
  bool run_with_override(Url& url, ParserState start);

 private:
  enum class Step { Next, Fail, Done };
  bool run_from(Url& url, ParserState start, bool has_override);
  static constexpr int kEof = -1;

  Step dispatch(Url& url, int c);
  // Scheme-level and relative states (url_parser.cpp).
  Step scheme_start(Url& url, int c);
  Step scheme(Url& url, int c);
  Step no_scheme(Url& url, int c);
  Step relative(Url& url, int c);
  Step relative_slash(Url& url, int c);
  // Authority, host, port and file states (url_parser_authority.cpp).
  Step authority(Url& url, int c);
  Step host(Url& url, int c);
  Step port(Url& url, int c);
  Step file(Url& url, int c);
  Step file_slash(Url& url, int c);
  Step file_host(Url& url, int c);
  // Path, query and fragment states (url_parser_path.cpp).
  Step path_start(Url& url, int c);
  Step path(Url& url, int c);
  Step opaque_path(Url& url, int c);
  Step query(Url& url, int c);
  Step fragment(Url& url, int c);

  // The input after the current code point.
  std::string_view remaining() const;
  bool remaining_starts_with(char c) const;
  void shorten_path(Url& url) const;

  std::string input_;
  const Url* base_;
  ParserState state_ = ParserState::SchemeStart;
  bool has_override_ = false;
  std::ptrdiff_t pointer_ = 0;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

// Removes leading and trailing C0 controls and spaces (when trim is true)
// and every ASCII tab or newline, as the parser does before it starts.
std::string preprocess_input(std::string_view input, bool trim);

}  // namespace velquor::url::detail
