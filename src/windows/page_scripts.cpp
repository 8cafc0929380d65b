#include "windows/page_scripts.hpp"

namespace velquor::windows {

std::string quote_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\'': break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        // U+2028 and U+2029 end a line inside a script string as well.
        if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
            (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
          out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string PageScripts::replace_location(std::string_view url) {
  return "location.replace('" + quote_safe(url) + "')";
}

std::string PageScripts::pool_full_notice() {
  return "try{showToast('All 3 pop-out windows are in use \u2014 close one first.')}catch(e){}";
}

std::string PageScripts::go_scanner() const {
  return "try{go('scanner')}catch(e){location.href='" + site_ + "/scanner'}";
}

std::string PageScripts::go_news() const {
  return "try{go('news')}catch(e){location.href='" + site_ + "/news'}";
}

std::string PageScripts::focus_symbol_field() {
  return "try{var i=document.getElementById('sym');i.removeAttribute('readonly');i.focus();"
         "i.select();window.scrollTo(0,0);}catch(e){}";
}

std::string PageScripts::open_workspace(int index) {
  return "try{wsOpenIdx(" + std::to_string(index) + ")}catch(e){}";
}

std::string PageScripts::open_sym(std::string_view sym) const {
  const std::string s = quote_safe(sym);
  return "try{openSym('" + s + "')}catch(e){location.href='" + site_ + "/quote/" + s + "'}";
}

// The fallback glues the path to the site's origin, so only a path that
// starts with exactly one "/" may go there: "@host/", ".host" or ":port"
// would make another origin of it, and "//" or "/\\" a network path. For
// anything else the page falls back to the dashboard.
bool is_site_path(std::string_view path) {
  return path.size() >= 1 && path[0] == '/' && (path.size() == 1 || (path[1] != '/' && path[1] != '\\'));
}

std::string PageScripts::mx_nav(std::string_view path) const {
  const std::string p = quote_safe(path);
  const std::string fallback = is_site_path(path) ? site_ + p + "?desktop=1" : site_ + std::string(kDashboardPath);
  return "try{mxNav('" + p + "')}catch(e){location.href='" + fallback + "'}";
}

}  // namespace velquor::windows
