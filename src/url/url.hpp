#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::url {

// A URL record parsed by the WHATWG URL Standard's basic URL parser.
// Field values are already canonical (scheme lower-cased, host serialised,
// default port removed, path segments percent-encoded).
struct Url {
  std::string scheme;  // without the trailing ':'
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialised host; IPv6 in brackets
  std::optional<std::uint16_t> port;
  bool opaque_path = false;
  std::vector<std::string> path;  // one element holds an opaque path
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_special() const;
  bool has_credentials() const { return !username.empty() || !password.empty(); }

  // Serialisations and the getters of the URL API.
  std::string href() const;
  std::string protocol() const;  // "https:"
  std::string hostname() const;  // host or ""
  std::string host_and_port() const;  // the API's "host"
  std::string port_text() const;  // "" or decimal
  std::string pathname() const;
  std::string search() const;  // "" or "?..."
  std::string hash() const;    // "" or "#..."
  std::string origin() const;  // "null" for opaque origins
};

enum class UrlError { Invalid };

// Parses input against an optional base. Fails exactly where the standard
// returns failure.
std::expected<Url, UrlError> parse(std::string_view input, const Url* base = nullptr);
std::expected<Url, UrlError> parse(std::string_view input, std::string_view base);

}  // namespace velquor::url
