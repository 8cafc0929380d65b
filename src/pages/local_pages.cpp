#include "pages/local_pages.hpp"

#include <brotli/decode.h>

#include <memory>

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

std::expected<std::string, std::string> decompress(std::string_view compressed) {
  using Decoder = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr),
                  &BrotliDecoderDestroyInstance);
  if (!decoder) return std::unexpected("brotli decoder unavailable");

  std::string out;
  auto next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::size_t avail_in = compressed.size();
  for (;;) {
    std::uint8_t buffer[4096];
    std::uint8_t* next_out = buffer;
    std::size_t avail_out = sizeof buffer;
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in,
                                                      &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - avail_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::unexpected("stored page is corrupt");  // error, or input ended early
  }
}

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
