// The pattern string parser of the URL Pattern Standard: turns one
// component's pattern string into a part list.

#include "url/pattern_internal.hpp"

namespace velquor::url::detail::pattern {
namespace {

// Builds a part list from a pattern's tokens in one left-to-right pass. parse_pattern_string()
// tokenizes the input and hands the tokens to PatternParser, whose run() moves index_ forward and
// gathers plain text in pending_fixed_. That text has to be flushed into a fixed part before a
// wildcard or a modified group is appended, since the order of parts_ is the order of matching. A
// failed encoding, an unexpected token or a repeated name ends the parse with nullopt.
std::string escape_regexp_string(std::string_view input) {
  std::string out;
  for (char c : input) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// With '/' as the delimiter this gives "[^\/]+?", the slash being escaped; '\0' means no delimiter
// and gives "[^]+?". add_part() compares group text with this exact spelling.
std::string segment_wildcard_regexp(const Options& options) {
  std::string out = "[^";
  if (options.delimiter != '\0') out += escape_regexp_string(std::string(1, options.delimiter));
  out += "]+?";
  return out;
}

constexpr std::string_view kFullWildcardRegexp = ".*";

class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const Options& options, const EncodingCallback& encode)
      : tokens_(std::move(tokens)), options_(options), encode_(encode),
        segment_wildcard_(segment_wildcard_regexp(options)) {}

  std::optional<std::vector<Part>> run() {
    while (index_ < tokens_.size()) {
      // The character is taken first because it may turn out to be the prefix of a name or
      // wildcard. If neither follows, it is used as fixed text further down.
      const Token* char_token = try_consume(TokenType::Char);
      const Token* name_token = try_consume(TokenType::Name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token != nullptr || regexp_or_wildcard != nullptr) {
        std::string prefix = char_token != nullptr ? char_token->value : std::string();
        // Only the configured prefix character stays attached to the part. With prefix '/', "/:id"
        // yields one part with prefix "/", while "-:id" moves "-" into the fixed text in front.
        if (!prefix.empty() && (options_.prefix == '\0' || prefix != std::string(1, options_.prefix))) {
          pending_fixed_ += prefix;
          prefix.clear();
        }
        if (!flush_pending()) return std::nullopt;
        const Token* modifier = try_consume_modifier();
        if (!add_part(prefix, name_token, regexp_or_wildcard, "", modifier)) return std::nullopt;
        continue;
      }
      const Token* fixed = char_token;
      if (fixed == nullptr) fixed = try_consume(TokenType::EscapedChar);
      if (fixed != nullptr) {
        pending_fixed_ += fixed->value;
        continue;
      }
      if (try_consume(TokenType::Open) != nullptr) {
        std::string prefix = consume_text();
        const Token* inner_name = try_consume(TokenType::Name);
        const Token* inner_regexp = try_consume_regexp_or_wildcard(inner_name);
        std::string suffix = consume_text();
        if (try_consume(TokenType::Close) == nullptr) return std::nullopt;
        const Token* modifier = try_consume_modifier();
        if (!add_part(prefix, inner_name, inner_regexp, suffix, modifier)) return std::nullopt;
        continue;
      }
      // Anything left at this point must be the End token: a stray '}' fails, and so does the '+'
      // in "a+", which has no group or name to modify.
      if (!flush_pending()) return std::nullopt;
      if (try_consume(TokenType::End) == nullptr) return std::nullopt;
    }
    return std::move(parts_);
  }

 private:
  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    const Token* token = try_consume(TokenType::OtherModifier);
    return token != nullptr ? token : try_consume(TokenType::Asterisk);
  }
  // After a name the asterisk is left alone, so ":id*" reads it as the modifier. Without a name it
  // is the wildcard itself, and "**" is a wildcard with a modifier.
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::Regexp);
    if (name_token == nullptr && token == nullptr) token = try_consume(TokenType::Asterisk);
    return token;
  }
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* token = try_consume(TokenType::Char);
      if (token == nullptr) token = try_consume(TokenType::EscapedChar);
      if (token == nullptr) return result;
      result += token->value;
    }
  }

  bool flush_pending() {
    if (pending_fixed_.empty()) return true;
    auto encoded = encode_(pending_fixed_);
    pending_fixed_.clear();
    if (!encoded) return false;
    parts_.push_back(Part{PartType::FixedText, std::move(*encoded), Modifier::None, {}, {}, {}});
    return true;
  }

  bool add_part(const std::string& prefix, const Token* name_token, const Token* regexp_or_wildcard,
                const std::string& suffix, const Token* modifier_token) {
    Modifier modifier = Modifier::None;
    if (modifier_token != nullptr) {
      if (modifier_token->value == "?") modifier = Modifier::Optional;
      else if (modifier_token->value == "*") modifier = Modifier::ZeroOrMore;
      else if (modifier_token->value == "+") modifier = Modifier::OneOrMore;
    }
    // "a{b}c" ends up as the single fixed part "abc", since the group's text joins the run still
    // being gathered. With a modifier the group needs a part of its own.
    if (name_token == nullptr && regexp_or_wildcard == nullptr && modifier == Modifier::None) {
      pending_fixed_ += prefix;  // a plain "{text}" group
      return true;
    }
    if (!flush_pending()) return false;
    if (name_token == nullptr && regexp_or_wildcard == nullptr) {
      if (!suffix.empty()) return false;
      if (prefix.empty()) return true;
      auto encoded = encode_(prefix);
      if (!encoded) return false;
      parts_.push_back(Part{PartType::FixedText, std::move(*encoded), modifier, {}, {}, {}});
      return true;
    }
    std::string regexp_value;
    if (regexp_or_wildcard == nullptr) {
      regexp_value = segment_wildcard_;
    } else if (regexp_or_wildcard->type == TokenType::Asterisk) {
      regexp_value = kFullWildcardRegexp;
    } else {
      regexp_value = regexp_or_wildcard->value;
    }
    PartType type = PartType::Regexp;
    // A group written out by hand is compared too, so "(.*)" becomes a FullWildcard just like "*".
    // Component::compile() refuses parts that stay Regexp.
    if (regexp_value == segment_wildcard_) {
      type = PartType::SegmentWildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexp) {
      type = PartType::FullWildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token != nullptr) {
      name = name_token->value;
    } else {
      // Unnamed parts are called "0", "1" and so on. A written name cannot start with a digit, so
      // the two kinds never clash.
      name = std::to_string(next_numeric_name_++);
    }
    for (const Part& part : parts_) {
      if (part.name == name) return false;
    }
    // encode_ also receives the empty string when there is no prefix or suffix, and must return a
    // value for it or the part is refused.
    auto encoded_prefix = encode_(prefix);
    auto encoded_suffix = encode_(suffix);
    if (!encoded_prefix || !encoded_suffix) return false;
    parts_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name),
                          std::move(*encoded_prefix), std::move(*encoded_suffix)});
    return true;
  }

  std::vector<Token> tokens_;
  Options options_;
  // Held by reference, so the callback has to outlive the parser.
  const EncodingCallback& encode_;
  std::string segment_wildcard_;
  std::vector<Part> parts_;
  std::string pending_fixed_;
  std::size_t index_ = 0;
  unsigned next_numeric_name_ = 0;
};

}  // namespace

std::optional<std::vector<Part>> parse_pattern_string(std::string_view input, const Options& options,
                                                      const EncodingCallback& encode) {
  // The strict policy fails on the first tokenizer error, so the parser never meets an InvalidChar
  // token.
  auto tokens = tokenize(input, TokenizePolicy::Strict);
  if (!tokens) return std::nullopt;
  return PatternParser(std::move(*tokens), options, encode).run();
}

}  // namespace velquor::url::detail::pattern
