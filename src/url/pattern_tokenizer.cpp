// The tokenizer of the URL Pattern Standard.

#include "url/pattern_internal.hpp"

namespace velquor::url::detail::pattern {

// Splits a pattern string into tokens, reading it as UTF-8 one code point at a time.
// Tokenizer::run() dispatches on the code point at index_, and name() and regexp() scan further
// ahead for the longer tokens. index_ marks the start of the current token and moves only in
// add(), while next_index_ and code_point_ are the look-ahead state that the scans overwrite
// freely. Errors go through error(), which either stops the run or records an InvalidChar token,
// depending on the policy.
std::pair<char32_t, std::size_t> decode_code_point(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t length = 1;
  char32_t cp = b;
  if (b >= 0xF0) {
    length = 4;
    cp = b & 0x07;
  } else if (b >= 0xE0) {
    length = 3;
    cp = b & 0x0F;
  } else if (b >= 0xC0) {
    length = 2;
    cp = b & 0x1F;
  }
  // A sequence cut off by the end of the text counts as one byte of U+FFFD, so the caller still
  // moves forward and no byte past the end is read.
  if (i + length > s.size()) return {0xFFFD, 1};
  for (std::size_t k = 1; k < length; ++k) {
    // The bytes C3 A9 give 0x03 from the lead byte, then (0x03 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  return {cp, length};
}

bool is_valid_name_code_point(char32_t cp, bool first) {
  if (cp >= 0x80) {
    // Approximates ID_Start / ID_Continue: the space and punctuation blocks
    // that matter in URLs are excluded, other non-ASCII code points allowed.
    if (cp == 0xA0 || cp == 0xFEFF || cp == 0xFFFD || (cp >= 0x2000 && cp <= 0x206F)) {
      // The two joiners U+200C and U+200D lie inside the excluded block but may continue a name,
      // though not start one.
      return !first && (cp == 0x200C || cp == 0x200D);
    }
    return true;
  }
  const char c = static_cast<char>(cp);
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_') return true;
  return !first && c >= '0' && c <= '9';
}

namespace {

class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  std::optional<std::vector<Token>> run() {
    while (index_ < input_.size()) {
      seek_and_get_next(index_);
      if (code_point_ == '*') {
        add_default(TokenType::Asterisk);
      } else if (code_point_ == '+' || code_point_ == '?') {
        add_default(TokenType::OtherModifier);
      } else if (code_point_ == '\\') {
        if (next_index_ >= input_.size()) {
          if (!error(next_index_, index_)) return std::nullopt;
          continue;
        }
        // The token's value is the escaped code point without the backslash, while its index still
        // points at the backslash.
        const std::size_t escaped_index = next_index_;
        get_next();
        add(TokenType::EscapedChar, next_index_, escaped_index, next_index_ - escaped_index);
      } else if (code_point_ == '{') {
        add_default(TokenType::Open);
      } else if (code_point_ == '}') {
        add_default(TokenType::Close);
      } else if (code_point_ == ':') {
        if (!name()) return std::nullopt;
      } else if (code_point_ == '(') {
        if (!regexp()) return std::nullopt;
      } else {
        add_default(TokenType::Char);
      }
    }
    add(TokenType::End, index_, index_, 0);
    return std::move(tokens_);
  }

 private:
  void get_next() {
    auto [cp, length] = decode_code_point(input_, next_index_);
    code_point_ = cp;
    next_index_ += length;
  }
  void seek_and_get_next(std::size_t at) {
    next_index_ = at;
    get_next();
  }
  void add(TokenType type, std::size_t next_position, std::size_t value_position, std::size_t length) {
    // The token records index_ as its start, so it has to be pushed before index_ moves on.
    tokens_.push_back(Token{type, index_, std::string(input_.substr(value_position, length))});
    index_ = next_position;
  }
  void add_default(TokenType type) { add(type, next_index_, index_, next_index_ - index_); }
  // Returns false when the strict policy turns the error into failure.
  bool error(std::size_t next_position, std::size_t value_position) {
    if (policy_ == TokenizePolicy::Strict) return false;
    add(TokenType::InvalidChar, next_position, value_position, next_position - value_position);
    return true;
  }

  bool name() {
    std::size_t position = next_index_;
    const std::size_t start = position;
    while (position < input_.size()) {
      seek_and_get_next(position);
      // The rejected code point has already moved next_index_, so the end of the name is kept in
      // position. For ":id/x" the scan stops with position 3 and the value is "id".
      if (!is_valid_name_code_point(code_point_, position == start)) break;
      position = next_index_;
    }
    if (position <= start) return error(start, index_);
    add(TokenType::Name, position, start, position - start);
    return true;
  }

  bool regexp() {
    std::size_t depth = 1;
    std::size_t position = next_index_;
    const std::size_t start = position;
    while (position < input_.size()) {
      seek_and_get_next(position);
      if (code_point_ >= 0x80 || (position == start && code_point_ == '?')) {
        return error(start, index_);
      }
      // An escaped character is skipped as a pair, so "\)" does not close the group.
      if (code_point_ == '\\') {
        if (position == input_.size() - 1) return error(start, index_);
        get_next();
        if (code_point_ >= 0x80) return error(start, index_);
        position = next_index_;
        continue;
      }
      if (code_point_ == ')') {
        if (--depth == 0) {
          position = next_index_;
          break;
        }
      } else if (code_point_ == '(') {
        ++depth;
        if (position == input_.size() - 1) return error(start, index_);
        // Looks one code point ahead and then restores next_index_, so the '?' is scanned again as
        // ordinary content. A nested group must start with "(?", which rules out plain capturing
        // groups.
        const std::size_t temporary = next_index_;
        get_next();
        if (code_point_ != '?') return error(start, index_);
        next_index_ = temporary;
      }
      position = next_index_;
    }
    if (depth != 0) return error(start, index_);
    // position is already past the closing parenthesis, hence the extra 1. For "(\d+)" it is 5 and
    // start is 1, which leaves the 3 bytes "\d+".
    const std::size_t length = position - start - 1;
    if (length == 0) return error(start, index_);
    add(TokenType::Regexp, position, start, length);
    return true;
  }

  std::string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t code_point_ = 0;
};

}  // namespace

std::optional<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace velquor::url::detail::pattern
