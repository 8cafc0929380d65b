// Path, opaque path, query and fragment states of the basic URL parser.

#include "url/url_internal.hpp"
#include "url/url_parser.hpp"

namespace velquor::url::detail {
namespace {

bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Percent-encoded dots count as dots in either letter case, here and in the double-dot test below.
bool is_single_dot_segment(std::string_view s) { return s == "." || equals_ignore_case(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignore_case(s, ".%2e") || equals_ignore_case(s, "%2e.") ||
         equals_ignore_case(s, "%2e%2e");
}

void strip_trailing_spaces(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

}  // namespace

Parser::Step Parser::path_start(Url& url, int c) {
  if (url.is_special()) {
    state_ = ParserState::Path;
    if (c != '/' && c != '\\') --pointer_;
  } else if (!has_override_ && c == '?') {
    url.query = std::string();
    state_ = ParserState::Query;
  } else if (!has_override_ && c == '#') {
    url.fragment = std::string();
    state_ = ParserState::Fragment;
  } else if (c != kEof) {
    state_ = ParserState::Path;
    if (c != '/') --pointer_;
  } else if (has_override_ && !url.host) {
    url.path.emplace_back();
  }
  return Step::Next;
}

Parser::Step Parser::path(Url& url, int c) {
  const bool slash = c == '/' || (url.is_special() && c == '\\');
  if (c == kEof || slash || (!has_override_ && (c == '?' || c == '#'))) {
    if (is_double_dot_segment(buffer_)) {
      shorten_path(url);
      // A dot segment at the end leaves a trailing slash: "/a/b/.." loses "b" and gains an empty
      // segment, giving "/a/". Before a slash nothing is added, because another segment follows:
      // "/a/../c" gives "/c".
      if (!slash) url.path.emplace_back();
    } else if (is_single_dot_segment(buffer_) && !slash) {
      url.path.emplace_back();
    } else if (!is_single_dot_segment(buffer_)) {
      // Only the first segment of a file path can be a drive letter, and "C|" is stored as "C:".
      if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer_)) {
        buffer_[1] = ':';
      }
      url.path.push_back(std::move(buffer_));
    }
    // The dot branches leave buffer_ filled and the move leaves it unspecified, so it is emptied
    // before the next segment.
    buffer_.clear();
    // Neither test can hold under an override, where '?' and '#' go to the encoder below as
    // ordinary path text.
    if (c == '?') {
      url.query = std::string();
      state_ = ParserState::Query;
    } else if (c == '#') {
      url.fragment = std::string();
      state_ = ParserState::Fragment;
    }
    return Step::Next;
  }
  append_percent_encoded(buffer_, static_cast<char>(c), EncodeSet::Path);
  return Step::Next;
}

Parser::Step Parser::opaque_path(Url& url, int c) {
  // An opaque path is one string in the first element, so even empty input leaves an element
  // behind.
  if (url.path.empty()) url.path.emplace_back();
  std::string& opaque = url.path.front();
  if (c == '?') {
    // Trailing spaces cannot survive re-parsing of the serialisation, so
    // they are dropped where the path ends.
    strip_trailing_spaces(opaque);
    url.query = std::string();
    state_ = ParserState::Query;
  } else if (c == '#') {
    strip_trailing_spaces(opaque);
    url.fragment = std::string();
    state_ = ParserState::Fragment;
  } else if (c != kEof) {
    append_percent_encoded(opaque, static_cast<char>(c), EncodeSet::C0Control);
  }
  // An override run reports Done at the delimiter instead of going on into the state just set.
  if (has_override_ && (c == '?' || c == '#')) return Step::Done;
  return Step::Next;
}

Parser::Step Parser::query(Url& url, int c) {
  if ((!has_override_ && c == '#') || c == kEof) {
    // The query is held in buffer_ and encoded in one go at its end. The special set also encodes
    // the apostrophe.
    const EncodeSet set = url.is_special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
    // An override run may start without a query; empty text then gives an empty query, not an
    // absent one.
    if (!url.query) url.query = std::string();
    for (char b : buffer_) append_percent_encoded(*url.query, b, set);
    buffer_.clear();
    if (c == '#') {
      url.fragment = std::string();
      state_ = ParserState::Fragment;
    }
    return Step::Next;
  }
  buffer_.push_back(static_cast<char>(c));
  return Step::Next;
}

Parser::Step Parser::fragment(Url& url, int c) {
  if (c != kEof) {
    // path(), opaque_path() and query() set an empty fragment when they meet '#', but an override
    // run can start here without one.
    if (!url.fragment) url.fragment = std::string();
    append_percent_encoded(*url.fragment, static_cast<char>(c), EncodeSet::Fragment);
  }
  return Step::Next;
}

}  // namespace velquor::url::detail
