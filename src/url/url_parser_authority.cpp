// Authority, host, port and file states of the basic URL parser.

#include "url/url_internal.hpp"
#include "url/url_parser.hpp"

namespace velquor::url::detail {

// Gathers bytes in buffer_ until it is known whether they are credentials or the host: an '@'
// turns them into userinfo, and the end of the authority hands them back to host() by moving
// pointer_ back. For "a:b@c@h" the first '@' gives username "a" and password "b", and the second
// extends the password to "b%40c".
Parser::Step Parser::authority(Url& url, int c) {
  if (c == '@') {
    // A further '@' shows that the previous one was part of the credentials, so it is put back,
    // encoded, ahead of the bytes that followed it.
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    for (char b : buffer_) {
      // The first colon separates username from password and is dropped. The flag outlives this
      // call, so later colons and later '@' runs go to the password.
      if (b == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      append_percent_encoded(password_token_seen_ ? url.password : url.username, b,
                             EncodeSet::Userinfo);
    }
    buffer_.clear();
    return Step::Next;
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
    if (at_sign_seen_ && buffer_.empty()) return Step::Fail;
    // Goes back over the buffered bytes and one more, so that host() starts at the first of them.
    // An inserted "%40" cannot upset the count, because the '@' branch empties buffer_.
    pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = ParserState::Host;
    return Step::Next;
  }
  buffer_.push_back(static_cast<char>(c));
  return Step::Next;
}

Parser::Step Parser::host(Url& url, int c) {
  // Colons inside brackets belong to an IPv6 address such as "[::1]" and must not start the port.
  if (c == ':' && !inside_brackets_) {
    if (buffer_.empty()) return Step::Fail;
    auto parsed = parse_host(buffer_, !url.is_special());
    if (!parsed) return Step::Fail;
    url.host = std::move(*parsed);
    buffer_.clear();
    state_ = ParserState::Port;
    return Step::Next;
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
    // The delimiter is left for path_start(), which has to see it again.
    --pointer_;
    if (url.is_special() && buffer_.empty()) return Step::Fail;
    auto parsed = parse_host(buffer_, !url.is_special());
    if (!parsed) return Step::Fail;
    url.host = std::move(*parsed);
    buffer_.clear();
    state_ = ParserState::PathStart;
    return Step::Next;
  }
  if (c == '[') inside_brackets_ = true;
  if (c == ']') inside_brackets_ = false;
  buffer_.push_back(static_cast<char>(c));
  return Step::Next;
}

Parser::Step Parser::port(Url& url, int c) {
  if (c != kEof && is_ascii_digit(static_cast<char>(c))) {
    // Leading zeros are allowed, so cap the buffer's value rather than its
    // length: anything above 65535 fails.
    buffer_.push_back(static_cast<char>(c));
    return Step::Next;
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
    if (!buffer_.empty()) {
      std::uint32_t value = 0;
      for (char d : buffer_) {
        value = value * 10 + static_cast<std::uint32_t>(d - '0');
        // Testing after each digit keeps value at 655359 or less, so a long run of digits cannot
        // overflow it.
        if (value > 65535) return Step::Fail;
      }
      const auto port_value = static_cast<std::uint16_t>(value);
      if (default_port(url.scheme) == port_value) {
        url.port.reset();
      } else {
        url.port = port_value;
      }
      buffer_.clear();
    }
    state_ = ParserState::PathStart;
    --pointer_;
    return Step::Next;
  }
  return Step::Fail;
}

Parser::Step Parser::file(Url& url, int c) {
  url.scheme = "file";
  // The host is empty rather than absent; file_host() relies on this when it finds a drive letter
  // in the host's place.
  url.host = std::string();
  if (c == '/' || c == '\\') {
    state_ = ParserState::FileSlash;
    return Step::Next;
  }
  if (base_ != nullptr && base_->scheme == "file") {
    url.host = base_->host;
    url.path = base_->path;
    url.query = base_->query;
    if (c == '?') {
      url.query = std::string();
      state_ = ParserState::Query;
    } else if (c == '#') {
      url.fragment = std::string();
      state_ = ParserState::Fragment;
    } else if (c != kEof) {
      url.query.reset();
      const std::string_view rest = std::string_view(input_).substr(static_cast<std::size_t>(pointer_));
      if (!starts_with_windows_drive_letter(rest)) {
        shorten_path(url);
      } else {
        url.path.clear();
      }
      state_ = ParserState::Path;
      --pointer_;
    }
    return Step::Next;
  }
  state_ = ParserState::Path;
  --pointer_;
  return Step::Next;
}

Parser::Step Parser::file_slash(Url& url, int c) {
  if (c == '/' || c == '\\') {
    state_ = ParserState::FileHost;
    return Step::Next;
  }
  if (base_ != nullptr && base_->scheme == "file") {
    url.host = base_->host;
    const std::string_view rest =
        c == kEof ? std::string_view() : std::string_view(input_).substr(static_cast<std::size_t>(pointer_));
    if (!starts_with_windows_drive_letter(rest) && !base_->path.empty() &&
        is_normalized_windows_drive_letter(base_->path[0])) {
      url.path.push_back(base_->path[0]);
    }
  }
  state_ = ParserState::Path;
  --pointer_;
  return Step::Next;
}

Parser::Step Parser::file_host(Url& url, int c) {
  if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
    --pointer_;
    if (is_windows_drive_letter(buffer_)) {
      // The buffer is kept: the path state takes it as the first segment.
      state_ = ParserState::Path;
    } else if (buffer_.empty()) {
      url.host = std::string();
      state_ = ParserState::PathStart;
    } else {
      auto parsed = parse_host(buffer_, !url.is_special());
      if (!parsed) return Step::Fail;
      if (*parsed == "localhost") parsed->clear();
      url.host = std::move(*parsed);
      buffer_.clear();
      state_ = ParserState::PathStart;
    }
    return Step::Next;
  }
  buffer_.push_back(static_cast<char>(c));
  return Step::Next;
}

}  // namespace velquor::url::detail
