// Deep links: the text as one link, as a link announcement payload, and as
// a later launch's argument list split at NUL bytes.
#include "fuzz_input.hpp"
#include "fuzz_shell.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velquor;
  auto& s = fuzz::shell();
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  s.shell.on_link_event(text);
  s.shell.on_link_event(nlohmann::json::array({std::string(text)}).dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace));

  std::vector<std::string> argv{"/usr/bin/velquor"};
  for (auto arg : fuzz::fields(data, size, '\0')) argv.emplace_back(arg);
  s.shell.on_second_launch(argv, "/");
  s.shell.on_first_launch(argv);
  s.settle();
  return 0;
}
