// Matching a component's text against its part list. The standard builds an
// anchored regular expression from the parts; for fixed text, ':name'
// segments and '*' wildcards (with or without modifiers) the same language is
// recognised here by tracking the set of reachable input positions part by
// part, which needs no regular expression engine and no backtracking.

#include "url/pattern_internal.hpp"

namespace velquor::url::detail::pattern {
namespace {

using Positions = std::vector<char>;

bool fixed_at(std::string_view text, std::size_t at, std::string_view fixed) {
  return text.substr(at).starts_with(fixed);
}

// Marks in out every end position of one occurrence of part starting at
// start: the prefix, then the wildcard, then the suffix.
void one_occurrence(const Part& part, const Options& options, std::string_view text,
                    std::size_t start, Positions& out) {
  if (part.type == PartType::FixedText) {
    if (fixed_at(text, start, part.value)) out[start + part.value.size()] = 1;
    return;
  }
  if (!fixed_at(text, start, part.prefix)) return;
  const std::size_t from = start + part.prefix.size();
  const bool segment = part.type == PartType::SegmentWildcard;
  // A segment wildcard is "[^<delimiter>]+?": non-empty, no delimiter.
  for (std::size_t end = segment ? from + 1 : from; end <= text.size(); ++end) {
    if (segment && options.delimiter != '\0' && text[end - 1] == options.delimiter) break;
    if (fixed_at(text, end, part.suffix)) out[end + part.suffix.size()] = 1;
  }
}

// Applies one part to the set of reachable positions.
Positions advance(const Part& part, const Options& options, std::string_view text, const Positions& in) {
  const std::size_t n = text.size();
  Positions out(n + 1, 0);
  if (part.type == PartType::FullWildcard && part.prefix.empty() && part.suffix.empty()) {
    // ".*" with any modifier reaches every position at or after the first
    // reachable one; this keeps the common "/*" patterns linear.
    for (std::size_t i = 0; i <= n; ++i) {
      if (in[i]) {
        for (std::size_t j = i; j <= n; ++j) out[j] = 1;
        break;
      }
    }
    return out;
  }
  if (part.modifier == Modifier::None || part.modifier == Modifier::Optional) {
    for (std::size_t i = 0; i <= n; ++i) {
      if (!in[i]) continue;
      one_occurrence(part, options, text, i, out);
      if (part.modifier == Modifier::Optional) out[i] = 1;
    }
    return out;
  }
  // Repeating modifiers: the closure of one occurrence, each position
  // expanded once.
  Positions seen(n + 1, 0);
  std::vector<std::size_t> work;
  for (std::size_t i = 0; i <= n; ++i) {
    if (in[i]) work.push_back(i);
    if (in[i] && part.modifier == Modifier::ZeroOrMore) out[i] = 1;
  }
  while (!work.empty()) {
    const std::size_t at = work.back();
    work.pop_back();
    if (seen[at]) continue;
    seen[at] = 1;
    Positions step(n + 1, 0);
    one_occurrence(part, options, text, at, step);
    for (std::size_t j = 0; j <= n; ++j) {
      if (!step[j]) continue;
      out[j] = 1;
      if (!seen[j]) work.push_back(j);
    }
  }
  return out;
}

}  // namespace

std::optional<Component> Component::compile(std::string_view pattern, const EncodingCallback& encode,
                                            const Options& options) {
  auto parts = parse_pattern_string(pattern, options, encode);
  if (!parts) return std::nullopt;
  for (const Part& part : *parts) {
    // Custom regular expressions are not supported by this matcher; such a
    // pattern is refused rather than matched wrongly.
    if (part.type == PartType::Regexp) return std::nullopt;
  }
  Component component;
  component.parts_ = std::move(*parts);
  component.options_ = options;
  return component;
}

bool Component::matches(std::string_view text) const {
  Positions reachable(text.size() + 1, 0);
  reachable[0] = 1;
  for (const Part& part : parts_) {
    reachable = advance(part, options_, text, reachable);
  }
  return reachable[text.size()] != 0;
}

bool protocol_component_matches_special_scheme(const Component& protocol) {
  for (std::string_view scheme : {"http", "https", "ws", "wss", "ftp", "file"}) {
    if (protocol.matches(scheme)) return true;
  }
  return false;
}

}  // namespace velquor::url::detail::pattern
