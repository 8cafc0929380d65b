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
  // path is a site path beginning with "/"; single quotes are removed.
  std::string mx_nav(std::string_view path) const;

 private:
  std::string site_;
};

// Makes a text safe inside a single-quoted script string: every "'" is
// removed, and backslashes and line terminators are escaped so the string
// holds the text exactly.
std::string quote_safe(std::string_view text);

}  // namespace velquor::windows
