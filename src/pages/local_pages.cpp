#include "pages/local_pages.hpp"

#include "app/config.hpp"
#include "pages/local_pages_data.hpp"

namespace velquor::pages {

namespace {

constexpr std::string_view kBlankPath = "/blank.html";
constexpr std::string_view kIndexPath = "/index.html";
constexpr std::string_view kHtml = "text/html";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

}  // namespace

std::expected<LocalPages, std::string> LocalPages::build(const app::Config& config) {
  auto index = decompress(stored_index_page());
  if (!index) return std::unexpected("index page: " + index.error());
  auto blank = decompress(stored_blank_page());
  if (!blank) return std::unexpected("blank page: " + blank.error());

  // The site's addresses are checked by the configuration to hold no quote,
  // backslash or markup character, so they go into the page as they are.
  replace_all(*index, "@APEX_HOST@", config.apex_host);
  replace_all(*index, "@SITE@", config.site);

  LocalPages pages;
  pages.index_ = std::move(*index);
  pages.blank_ = std::move(*blank);
  return pages;
}

LocalPage LocalPages::serve(std::string_view path) const {
  if (path == kBlankPath) return {kBlankPath, kHtml, blank_};
  return {kIndexPath, kHtml, index_};
}

}  // namespace velquor::pages
