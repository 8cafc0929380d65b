// The URL parser with and without a base: input is "<input>\n<base>".
#include <cstdlib>

#include "fuzz_input.hpp"
#include "url/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velquor;
  const auto f = fuzz::fields(data, size, '\n', 2);
  auto parsed = url::parse(f[0]);
  if (parsed) {
    // A serialised URL parses back to itself.
    const std::string href = parsed->href();
    auto again = url::parse(href);
    if (!again || again->href() != href) std::abort();
    (void)parsed->origin();
  }
  if (f.size() > 1) {
    if (auto base = url::parse(f[1])) {
      auto joined = url::parse(f[0], &*base);
      if (joined) (void)joined->href();
    }
  }
  return 0;
}
