// The driver of the basic URL parser and its scheme and relative states.

#include "url/url_parser.hpp"

#include "url/url_internal.hpp"

namespace velquor::url::detail {

// Runs the basic URL parser as a state machine over cleaned-up input, filling the caller's Url as
// it goes. run_from() feeds the code unit at pointer_ to dispatch(), which calls the handler for
// state_, and then advances by one. A handler that wants the next state to see the same character
// steps pointer_ back first, and one that swallows an extra character steps it forward. buffer_
// collects the scheme until the ':' is found, and base_ supplies what a relative input leaves out.
std::string preprocess_input(std::string_view input, bool trim) {
  if (trim) {
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  }
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return sanitize_utf8(out);
}

Parser::Parser(std::string_view input, const Url* base) : input_(input), base_(base) {}

// Returns the text after the current character, or the whole input while pointer_ is -1, and
// nothing at or past the end.
std::string_view Parser::remaining() const {
  const auto next = static_cast<std::size_t>(pointer_ + 1);
  if (pointer_ < 0) return input_;
  if (next >= input_.size()) return {};
  return std::string_view(input_).substr(next);
}

bool Parser::remaining_starts_with(char c) const {
  const std::string_view rest = remaining();
  return !rest.empty() && rest.front() == c;
}

void Parser::shorten_path(Url& url) const {
  // A file path made of just a drive letter is kept, so going up from "C:" cannot drop the drive.
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0])) {
    return;
  }
  if (!url.path.empty()) url.path.pop_back();
}

bool Parser::run(Url& url) { return run_from(url, ParserState::SchemeStart, false); }

bool Parser::run_with_override(Url& url, ParserState start) { return run_from(url, start, true); }

bool Parser::run_from(Url& url, ParserState start, bool has_override) {
  state_ = start;
  has_override_ = has_override;
  pointer_ = 0;
  const auto n = static_cast<std::ptrdiff_t>(input_.size());
  // Every state either consumes the code point or changes state, so the loop
  // ends after a number of steps linear in the input length.
  while (true) {
    // One extra step with kEof is made at the end of the input, so each handler can finish there.
    const int c = (pointer_ >= 0 && pointer_ < n)
                      ? static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)])
                      : kEof;
    const Step step = dispatch(url, c);
    if (step == Step::Fail) return false;
    // The end test comes after dispatch and uses the pointer as the handler left it. A handler
    // that stepped back at the end therefore gets its next state run with kEof as well.
    if (step == Step::Done || pointer_ >= n) return true;
    ++pointer_;
  }
}

Parser::Step Parser::dispatch(Url& url, int c) {
  switch (state_) {
    case ParserState::SchemeStart: return scheme_start(url, c);
    case ParserState::Scheme: return scheme(url, c);
    case ParserState::NoScheme: return no_scheme(url, c);
    case ParserState::SpecialRelativeOrAuthority:
      if (c == '/' && remaining_starts_with('/')) {
        state_ = ParserState::SpecialAuthorityIgnoreSlashes;
        ++pointer_;
      } else {
        state_ = ParserState::Relative;
        --pointer_;
      }
      return Step::Next;
    case ParserState::PathOrAuthority:
      if (c == '/') {
        state_ = ParserState::Authority;
      } else {
        state_ = ParserState::Path;
        --pointer_;
      }
      return Step::Next;
    case ParserState::Relative: return relative(url, c);
    case ParserState::RelativeSlash: return relative_slash(url, c);
    case ParserState::SpecialAuthoritySlashes:
      state_ = ParserState::SpecialAuthorityIgnoreSlashes;
      if (c == '/' && remaining_starts_with('/')) {
        ++pointer_;
      } else {
        --pointer_;
      }
      return Step::Next;
    case ParserState::SpecialAuthorityIgnoreSlashes:
      if (c != '/' && c != '\\') {
        state_ = ParserState::Authority;
        --pointer_;
      }
      return Step::Next;
    case ParserState::Authority: return authority(url, c);
    case ParserState::Host: return host(url, c);
    case ParserState::Port: return port(url, c);
    case ParserState::File: return file(url, c);
    case ParserState::FileSlash: return file_slash(url, c);
    case ParserState::FileHost: return file_host(url, c);
    case ParserState::PathStart: return path_start(url, c);
    case ParserState::Path: return path(url, c);
    case ParserState::OpaquePath: return opaque_path(url, c);
    case ParserState::Query: return query(url, c);
    case ParserState::Fragment: return fragment(url, c);
  }
  return Step::Fail;
}

Parser::Step Parser::scheme_start(Url& /*url*/, int c) {
  if (c != kEof && is_ascii_alpha(static_cast<char>(c))) {
    buffer_.push_back(ascii_lower(static_cast<char>(c)));
    state_ = ParserState::Scheme;
  } else {
    state_ = ParserState::NoScheme;
    --pointer_;
  }
  return Step::Next;
}

Parser::Step Parser::scheme(Url& url, int c) {
  if (c != kEof && (is_ascii_alpha(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c)) ||
                    c == '+' || c == '-' || c == '.')) {
    buffer_.push_back(ascii_lower(static_cast<char>(c)));
    return Step::Next;
  }
  if (c == ':') {
    url.scheme = std::move(buffer_);
    // A moved-from string has an unspecified value, so the buffer is cleared explicitly before
    // later states use it.
    buffer_.clear();
    if (url.scheme == "file") {
      state_ = ParserState::File;
    } else if (url.is_special() && base_ != nullptr && base_->scheme == url.scheme) {
      state_ = ParserState::SpecialRelativeOrAuthority;
    } else if (url.is_special()) {
      state_ = ParserState::SpecialAuthoritySlashes;
    } else if (remaining_starts_with('/')) {
      state_ = ParserState::PathOrAuthority;
      ++pointer_;
    } else {
      url.opaque_path = true;
      // An opaque path is one string in a single element, which pathname() reads through
      // path.front().
      url.path.assign(1, std::string());
      state_ = ParserState::OpaquePath;
    }
    return Step::Next;
  }
  // No scheme after all: start over from the first code point.
  buffer_.clear();
  state_ = ParserState::NoScheme;
  // The loop's increment brings this to 0, so "foo" is read again from its first character once
  // the end shows that no ':' follows.
  pointer_ = -1;
  return Step::Next;
}

Parser::Step Parser::no_scheme(Url& url, int c) {
  // Without a base a relative input cannot be resolved, and a base with an opaque path accepts
  // nothing but a fragment.
  if (base_ == nullptr || (base_->opaque_path && c != '#')) return Step::Fail;
  if (base_->opaque_path && c == '#') {
    url.scheme = base_->scheme;
    url.opaque_path = true;
    url.path = base_->path;
    url.query = base_->query;
    url.fragment = std::string();
    state_ = ParserState::Fragment;
  } else if (base_->scheme != "file") {
    state_ = ParserState::Relative;
    --pointer_;
  } else {
    state_ = ParserState::File;
    --pointer_;
  }
  return Step::Next;
}

Parser::Step Parser::relative(Url& url, int c) {
  // The scheme must be set first, since is_special() in the next test depends on it.
  url.scheme = base_->scheme;
  if (c == '/' || (url.is_special() && c == '\\')) {
    state_ = ParserState::RelativeSlash;
    return Step::Next;
  }
  url.username = base_->username;
  url.password = base_->password;
  url.host = base_->host;
  url.port = base_->port;
  url.path = base_->path;
  url.query = base_->query;
  // A query replaces the base's query but keeps its path, and a fragment keeps both. At the end of
  // the input the copied fields stand as they are, without the base's fragment.
  if (c == '?') {
    url.query = std::string();
    state_ = ParserState::Query;
  } else if (c == '#') {
    url.fragment = std::string();
    state_ = ParserState::Fragment;
  } else if (c != kEof) {
    url.query.reset();
    // Drops the base's last segment, so a base path of {a, b} is down to {a} when Path starts
    // reading "c".
    shorten_path(url);
    state_ = ParserState::Path;
    --pointer_;
  }
  return Step::Next;
}

Parser::Step Parser::relative_slash(Url& url, int c) {
  // A second slash means that the input brings its own authority, so nothing but the scheme is
  // taken from the base. A backslash counts as a slash only for special schemes.
  if (url.is_special() && (c == '/' || c == '\\')) {
    state_ = ParserState::SpecialAuthorityIgnoreSlashes;
  } else if (c == '/') {
    state_ = ParserState::Authority;
  } else {
    // After a single slash the authority comes from the base, but its path and query do not: "/x"
    // starts again at the root.
    url.username = base_->username;
    url.password = base_->password;
    url.host = base_->host;
    url.port = base_->port;
    state_ = ParserState::Path;
    --pointer_;
  }
  return Step::Next;
}

}  // namespace velquor::url::detail
