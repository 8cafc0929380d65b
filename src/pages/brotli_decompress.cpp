// The pages' decoder where libbrotlidec is available.

#include <brotli/decode.h>

#include <cstdint>
#include <memory>

#include "pages/local_pages.hpp"

namespace velquor::pages {

// Unpacks the stream in pieces of up to 4096 bytes: a page of 10000 bytes arrives as 4096, 4096
// and 1808. The decoder moves next_in and avail_in forward itself, so each round goes on where the
// last one stopped.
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
    // Appended before the result is looked at, because the round that reports success can also
    // carry the last bytes. avail_out is the room left over, so the difference is what was
    // written.
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - avail_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::unexpected("stored page is corrupt");  // error, or input ended early
  }
}

}  // namespace velquor::pages
