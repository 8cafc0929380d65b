// The constructor string parser of the URL Pattern Standard: it splits a
// string such as "https://*.example.test:8080/app/*" into component pattern
// strings without canonicalising them.

#include "url/pattern_internal.hpp"

namespace velquor::url::detail::pattern {
namespace {

// Splits a pattern string into raw component strings with a state machine over the lenient token
// list. run() moves token_index_ forward while step() looks for the delimiter that ends the
// current component; change_state() then cuts the text since component_start_, stores it and
// starts the next component. Where the kind of component depends on a later token, as with a
// scheme or credentials, the machine scans ahead, rewinds to component_start_ and reads the same
// tokens again in another state.
enum class State { Init, Protocol, Authority, Username, Password, Hostname, Port, Pathname, Search, Hash, Done };

// The token list must end with an End token, which safe_token() falls back on. An instance is good
// for one run(), which moves the result out.
class ConstructorParser {
 public:
  ConstructorParser(std::string_view input, std::vector<Token> tokens)
      : input_(input), tokens_(std::move(tokens)) {}

  std::optional<ConstructorResult> run() {
    while (token_index_ < tokens_.size()) {
      // One token forward is the default; change_state() and rewind() set this to 0 because they
      // have already placed token_index_.
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::End) {
        // No scheme was found, so the string is relative: "?q" becomes a search, "#f" a hash, and
        // "/foo" is read again as a pathname.
        if (state_ == State::Init) {
          rewind();
          if (is_hash_prefix()) {
            change_state(State::Hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::Search, 1);
          } else {
            change_state(State::Pathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        if (state_ == State::Authority) {
          rewind_and_set_state(State::Hostname);
          token_index_ += token_increment_;
          continue;
        }
        change_state(State::Done, 0);
        break;
      }
      if (tokens_[token_index_].type == TokenType::Open) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      if (group_depth_ > 0) {
        // Delimiters inside a group are pattern text and are skipped. A Close token goes on to
        // step(), where it matches no delimiter.
        if (tokens_[token_index_].type == TokenType::Close) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      if (!step()) return std::nullopt;
      token_index_ += token_increment_;
    }
    if (result_.hostname && !result_.port) result_.port = std::string();
    return std::move(result_);
  }

 private:
  // Runs the steps of the current state; false when compiling the protocol
  // component fails.
  bool step() {
    switch (state_) {
      case State::Init:
        if (is_non_special_char(token_index_, ":")) rewind_and_set_state(State::Protocol);
        break;
      case State::Protocol:
        if (is_non_special_char(token_index_, ":")) {
          auto protocol = Component::compile(make_component_string(), canonicalize_protocol,
                                             kDefaultOptions);
          if (!protocol) return false;
          // Decides both the state after a scheme without slashes and the default pathname in
          // change_state().
          protocol_matches_special_ = protocol_component_matches_special_scheme(*protocol);
          State next = State::Pathname;
          std::size_t skip = 1;
          if (is_non_special_char(token_index_ + 1, "/") && is_non_special_char(token_index_ + 2, "/")) {
            next = State::Authority;
            skip = 3;
          } else if (protocol_matches_special_) {
            next = State::Authority;
          }
          change_state(next, skip);
        }
        break;
      case State::Authority:
        // Only looks ahead: an "@" shows that credentials come first, another delimiter that the
        // text is a hostname.
        if (is_non_special_char(token_index_, "@")) {
          rewind_and_set_state(State::Username);
        } else if (is_non_special_char(token_index_, "/") || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(State::Hostname);
        }
        break;
      case State::Username:
        if (is_non_special_char(token_index_, ":")) {
          change_state(State::Password, 1);
        } else if (is_non_special_char(token_index_, "@")) {
          change_state(State::Hostname, 1);
        }
        break;
      case State::Password:
        if (is_non_special_char(token_index_, "@")) change_state(State::Hostname, 1);
        break;
      case State::Hostname:
        // The depth keeps colons of an IPv6 literal from starting a port: in "[::1]:80" only the
        // last colon counts.
        if (is_non_special_char(token_index_, "[")) {
          ++ipv6_bracket_depth_;
        } else if (is_non_special_char(token_index_, "]")) {
          --ipv6_bracket_depth_;
        } else if (is_non_special_char(token_index_, ":") && ipv6_bracket_depth_ == 0) {
          change_state(State::Port, 1);
        } else if (is_non_special_char(token_index_, "/")) {
          // Skip 0 keeps the slash in the pathname; search and hash drop their delimiter.
          change_state(State::Pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Port:
        if (is_non_special_char(token_index_, "/")) {
          change_state(State::Pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Pathname:
        if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Search:
        if (is_hash_prefix()) change_state(State::Hash, 1);
        break;
      case State::Hash:
      case State::Done:
        break;
    }
    return true;
  }

  std::optional<std::string>* slot(State s) {
    switch (s) {
      case State::Protocol: return &result_.protocol;
      case State::Username: return &result_.username;
      case State::Password: return &result_.password;
      case State::Hostname: return &result_.hostname;
      case State::Port: return &result_.port;
      case State::Pathname: return &result_.pathname;
      case State::Search: return &result_.search;
      case State::Hash: return &result_.hash;
      default: return nullptr;
    }
  }

  static bool before_hostname(State s) {
    return s == State::Protocol || s == State::Authority || s == State::Username || s == State::Password;
  }

  void change_state(State new_state, std::size_t skip) {
    // Must run before the indices move, since they bound the finished component. Init and
    // Authority have no slot and store nothing.
    if (auto* target = slot(state_)) *target = make_component_string();
    if (state_ != State::Init && new_state != State::Done) {
      const bool upto_port = before_hostname(state_) || state_ == State::Hostname || state_ == State::Port;
      if (before_hostname(state_) &&
          (new_state == State::Port || new_state == State::Pathname || new_state == State::Search ||
           new_state == State::Hash) &&
          !result_.hostname) {
        result_.hostname = std::string();
      }
      if (upto_port && (new_state == State::Search || new_state == State::Hash) && !result_.pathname) {
        result_.pathname = protocol_matches_special_ ? "/" : "";
      }
      if ((upto_port || state_ == State::Pathname) && new_state == State::Hash && !result_.search) {
        result_.search = std::string();
      }
    }
    state_ = new_state;
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }

  void rewind_and_set_state(State s) {
    rewind();
    state_ = s;
  }

  const Token& safe_token(std::size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }

  bool is_non_special_char(std::size_t index, std::string_view value) const {
    const Token& token = safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
           token.type == TokenType::InvalidChar;
  }

  bool is_hash_prefix() const { return is_non_special_char(token_index_, "#"); }

  bool is_search_prefix() const {
    if (is_non_special_char(token_index_, "?")) return true;
    if (safe_token(token_index_).value != "?") return false;
    // A "?" can also be the optional modifier. It starts a search only when nothing before it can
    // be modified: "/a?b" has a search, "/:id?" does not.
    if (token_index_ == 0) return true;
    const TokenType previous = safe_token(token_index_ - 1).type;
    return previous != TokenType::Name && previous != TokenType::Regexp &&
           previous != TokenType::Close && previous != TokenType::Asterisk;
  }

  std::string make_component_string() const {
    const std::size_t end = safe_token(token_index_).index;
    const std::size_t start = safe_token(component_start_).index;
    if (start >= end) return {};
    // Cuts from the original input by byte offset, so escapes and pattern syntax survive for the
    // later compilation.
    return std::string(input_.substr(start, end - start));
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  ConstructorResult result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  std::size_t group_depth_ = 0;
  long ipv6_bracket_depth_ = 0;  // may go below zero, as in the standard
  bool protocol_matches_special_ = false;
  State state_ = State::Init;
};

}  // namespace

std::optional<ConstructorResult> parse_constructor_string(std::string_view input) {
  auto tokens = tokenize(input, TokenizePolicy::Lenient);
  if (!tokens) return std::nullopt;
  return ConstructorParser(input, std::move(*tokens)).run();
}

}  // namespace velquor::url::detail::pattern
