// Domain to ASCII of the URL Standard. Labels that are plain ASCII take a
// fast path here (UTS #46 maps them by lower-casing only); every other label
// goes through the system's UTS #46 non-transitional processing
// (label_to_ascii: libidn2, or IdnToAscii on Windows).

#include "url/idna_label.hpp"
#include "url/url_internal.hpp"

namespace velquor::url::detail {
namespace {

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// UTS #46 maps these full stops to U+002E before labels are split; doing it
// first lets each label be handled on its own.
std::string map_full_stops(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const std::string_view rest = domain.substr(i);
    if (rest.starts_with("\xE3\x80\x82") ||  // U+3002 IDEOGRAPHIC FULL STOP
        rest.starts_with("\xEF\xBC\x8E") ||  // U+FF0E FULLWIDTH FULL STOP
        rest.starts_with("\xEF\xBD\xA1")) {  // U+FF61 HALFWIDTH IDEOGRAPHIC FULL STOP
      out.push_back('.');
      i += 2;
    } else {
      out.push_back(domain[i]);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  const std::string mapped = map_full_stops(domain);
  std::string result;
  result.reserve(mapped.size());
  std::size_t start = 0;
  while (true) {
    std::size_t dot = mapped.find('.', start);
    const bool last = dot == std::string::npos;
    if (last) dot = mapped.size();
    std::string label = mapped.substr(start, dot - start);
    if (is_ascii(label)) {
      for (char& c : label) c = ascii_lower(c);
    }
    const bool needs_idna = !is_ascii(label) || label.starts_with("xn--");
    // A label with a forbidden code point fails below anyway; the IDNA
    // backend would reject it for a different reason, so it is not consulted.
    bool forbidden = false;
    for (char c : label) forbidden = forbidden || is_forbidden_domain_code_point(c);
    if (needs_idna && !forbidden) {
      auto converted = label_to_ascii(label);
      if (!converted) return std::nullopt;
      // An A-label is checked by the backend but kept as written (lower-cased).
      if (is_ascii(label)) converted = label;
      for (char& c : *converted) c = ascii_lower(c);
      label = std::move(*converted);
    }
    result += label;
    if (last) break;
    result.push_back('.');
    start = dot + 1;
  }
  if (result.empty()) return std::nullopt;
  for (char c : result) {
    if (is_forbidden_domain_code_point(c) || static_cast<unsigned char>(c) >= 0x80) {
      return std::nullopt;
    }
  }
  return result;
}

}  // namespace velquor::url::detail
