// Public entry points of the URL parser and the URL serialiser and getters.

#include "url/url.hpp"

#include "url/url_internal.hpp"
#include "url/url_parser.hpp"

namespace velquor::url {

// Turns a Url record back into text and offers the parse() entry points that fill one. The getters
// compute their result from the fields on each call, and href() joins the same pieces, using
// pathname() for the path. Parsing cleans the input and then runs detail::Parser on a fresh
// record, which is returned only on success.
bool Url::is_special() const { return detail::is_special_scheme(scheme); }

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::hostname() const { return host.value_or(std::string()); }

std::string Url::port_text() const { return port ? std::to_string(*port) : std::string(); }

std::string Url::host_and_port() const {
  if (!host) return {};
  if (!port) return *host;
  return *host + ":" + std::to_string(*port);
}

// A trailing empty segment produces the final slash: {"a", ""} becomes "/a/", and an empty list
// gives "".
std::string Url::pathname() const {
  if (opaque_path) return path.empty() ? std::string() : path.front();
  std::string out;
  for (const std::string& segment : path) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string Url::search() const {
  if (!query || query->empty()) return {};
  return "?" + *query;
}

std::string Url::hash() const {
  if (!fragment || fragment->empty()) return {};
  return "#" + *fragment;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (has_credentials()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out.push_back('@');
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (!opaque_path && path.size() > 1 && path.front().empty()) {
    // Without this a path starting with an empty segment would re-parse as
    // an authority.
    out += "/.";
  }
  out += pathname();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    // A blob URL takes its origin from the URL held in its path, and only when that is http or
    // https.
    auto inner = parse(pathname());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
      scheme == "ftp") {
    return scheme + "://" + host_and_port();
  }
  return "null";
}

std::expected<Url, UrlError> parse(std::string_view input, const Url* base) {
  detail::Parser parser(detail::preprocess_input(input, true), base);
  Url url;
  if (!parser.run(url)) return std::unexpected(UrlError::Invalid);
  return url;
}

std::expected<Url, UrlError> parse(std::string_view input, std::string_view base) {
  // The cast selects the pointer overload, so the base itself is parsed without a base.
  auto base_url = parse(base, static_cast<const Url*>(nullptr));
  if (!base_url) return std::unexpected(base_url.error());
  return parse(input, &*base_url);
}

}  // namespace velquor::url
