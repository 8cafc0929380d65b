#pragma once

#include <string>
#include <string_view>

namespace velquor::windows {

// Every script the shell evaluates in a page, built in one place.
//
// Scripts other than the pool's navigation have the form
// "try{<call>}catch(e){<fallback>}", where the fallback is empty or a plain
// navigation within the site. Values go inside single-quoted strings; each
// producer limits what it inserts, and the two that carry outside text
// (pop-out URLs and mxNav paths) are escaped here so that no value can end
// its string.
class PageScripts {
 public:
  explicit PageScripts(std::string site) : site_(std::move(site)) {}

  const std::string& site() const { return site_; }

  // Navigates a pooled window without a history entry.
  static std::string replace_location(std::string_view url);
  static std::string pool_full_notice();
  std::string go_scanner() const;
  std::string go_news() const;
  static std::string focus_symbol_field();
  static std::string open_workspace(int index);
  // sym must already be normalised.
  std::string open_sym(std::string_view sym) const;
  // Calls the site's mxNav with the path, single quotes removed. Where the
  // page has no mxNav, it navigates to the path on the site, or to the
  // dashboard when the path does not start with exactly one "/".
  std::string mx_nav(std::string_view path) const;

 private:
  std::string site_;
};

// The dashboard's path on the site, query included.
inline constexpr std::string_view kDashboardPath = "/dashboard?desktop=1";

// True for a path that stays on the origin it is appended to: one leading
// "/" not followed by another "/" or a backslash.
bool is_site_path(std::string_view path);

// Makes a text safe inside a single-quoted script string: every "'" is
// removed, and backslashes and line terminators are escaped so the string
// holds the text exactly.
std::string quote_safe(std::string_view text);

}  // namespace velquor::windows
