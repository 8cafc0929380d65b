/*
 * Holds the built-in pages in memory and answers local requests from them. build copies the stored
 * pages and fills the index page's placeholders once; serve then only picks one by path.
 * unreachable_page_address makes the address that leads to the unreachable page, with the
 * failure's details in its query.
 */
#include "pages/local_pages.hpp"

#include "base/config.hpp"
#include "pages/local_pages_data.hpp"

namespace velquor::pages {

namespace {

constexpr std::string_view kBlankPath = "/blank.html";
constexpr std::string_view kIndexPath = "/index.html";
constexpr std::string_view kUnreachablePath = "/unreachable.html";
constexpr std::string_view kHtml = "text/html";

// The search goes on after the inserted text, so a replacement that itself contains the
// placeholder is not expanded again. from must not be empty, or the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

// Percent-encodes all but RFC 3986's unreserved characters.
void append_encoded(std::string& out, std::string_view value) {
  constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : value) {
    // Made unsigned so that bytes from 0x80 up give a table index of 0 to 15. For example, '/' is
    // 0x2F and becomes "%2F".
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                            c == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
}

}  // namespace

LocalPages LocalPages::build(const base::Config& config) {
  LocalPages pages;
  pages.index_ = stored_index_page();
  pages.blank_ = stored_blank_page();
  pages.unreachable_ = stored_unreachable_page();
  // The site's addresses are checked by the configuration to hold no quote,
  // backslash or markup character, so they go into the page as they are.
  replace_all(pages.index_, "@APEX_HOST@", config.apex_host);
  replace_all(pages.index_, "@SITE@", config.site);
  return pages;
}

// The body is a view into this object, so the LocalPages must outlive the answer and stay unmoved
// while it is used. Paths are compared exactly, case included.
LocalPage LocalPages::serve(std::string_view path) const {
  if (path == kBlankPath) return {kBlankPath, kHtml, blank_};
  if (path == kUnreachablePath) return {kUnreachablePath, kHtml, unreachable_};
  return {kIndexPath, kHtml, index_};
}

std::string unreachable_page_address(std::string_view local_origin, const Unreachable& failure) {
  std::string address(local_origin);
  address += kUnreachablePath;
  address += "?reason=";
  append_encoded(address, failure.reason);
  // A status of 0 is left out altogether. With 503 and a wait of 4 seconds the middle reads
  // "&status=503&retry=4".
  if (failure.status > 0) address += "&status=" + std::to_string(failure.status);
  address += "&retry=" + std::to_string(failure.retry_in.count());
  address += "&url=";
  append_encoded(address, failure.address);
  return address;
}

}  // namespace velquor::pages
