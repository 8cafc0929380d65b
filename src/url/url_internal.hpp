#pragma once

// Building blocks of the URL parser that several translation units share.
// Nothing here is part of the public API of velquor_url.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquor::url::detail {

// The percent-encode sets of the URL Standard, each a superset of the one
// before it (except that the special-query set only adds to the query set).
enum class EncodeSet : std::uint8_t {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
};

inline bool is_ascii_alpha(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
int hex_value(char c);  // -1 when c is no hex digit

// True when the byte must be percent-encoded in the given set. Bytes of 0x80
// and above (every part of a non-ASCII code point) are in every set.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Replaces every ill-formed UTF-8 sequence with U+FFFD so that later steps can
// treat the text as a sequence of scalar values encoded in UTF-8.
std::string sanitize_utf8(std::string_view input);

// Appends byte, percent-encoded if it is in the set. The input to these
// functions must already be valid UTF-8 (see sanitize_utf8).
void append_percent_encoded(std::string& out, char byte, EncodeSet set);
std::string percent_encode(std::string_view input, EncodeSet set);

// Percent-decodes bytes; a '%' not followed by two hex digits stays as is.
std::string percent_decode(std::string_view input);

bool is_special_scheme(std::string_view scheme);
// The default port of a special scheme, or nullopt ("file" and others).
std::optional<std::uint16_t> default_port(std::string_view scheme);

// Windows drive letter helpers of the file-URL rules.
bool is_windows_drive_letter(std::string_view s);
bool is_normalized_windows_drive_letter(std::string_view s);
bool starts_with_windows_drive_letter(std::string_view s);

// Host parsing. On success the result is the serialised host.
bool is_forbidden_host_code_point(char c);
bool is_forbidden_domain_code_point(char c);
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);
std::optional<std::string> parse_opaque_host(std::string_view input);
std::optional<std::string> domain_to_ascii(std::string_view domain);

bool ends_in_a_number(std::string_view input);
// The IPv4 parser; nullopt is failure.
std::optional<std::uint32_t> parse_ipv4(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);
// The IPv6 parser on the text between the brackets; returns the serialised
// address in brackets.
std::optional<std::string> parse_ipv6_host(std::string_view input);

}  // namespace velquor::url::detail
