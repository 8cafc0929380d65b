// One bridge call from a site page: "<command>\n<JSON arguments>". Also
// feeds the same text to both page events as their payload.
#include <cstdlib>

#include "fuzz_input.hpp"
#include "fuzz_shell.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velquor;
  auto& s = fuzz::shell();
  const auto f = fuzz::fields(data, size, '\n', 2);
  const std::string_view json_text = f.size() > 1 ? f[1] : std::string_view();
  const bridge::Caller caller{"main", "main", "https://www.velquor.ai/dashboard?desktop=1"};

  const auto args = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  auto answer = s.shell.invoke(caller, f[0], args);
  if (answer && !answer->is_null() && !answer->is_array()) std::abort();

  (void)s.shell.emit(caller, "mx-open-chart", json_text);
  (void)s.shell.emit(caller, "mx-open-panel", json_text);
  s.settle();
  return 0;
}
