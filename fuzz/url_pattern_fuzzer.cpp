// URL patterns and label globs: input is "<pattern>\n<url or label>".
#include "fuzz_input.hpp"
#include "url/url_pattern.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velquor;
  const auto f = fuzz::fields(data, size, '\n', 2);
  const std::string_view subject = f.size() > 1 ? f[1] : std::string_view();
  if (auto pattern = url::UrlPattern::compile(f[0])) (void)pattern->matches(subject);
  (void)url::glob_match(f[0], subject);
  return 0;
}
