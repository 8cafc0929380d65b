// Runs the entries of the web-platform-tests file urlpatterntestdata.json
// that this implementation's API can express.
//
// Selected subset: the pattern is a single constructor string (no base URL,
// no options object), the string contains no custom regular expression
// group "(...)" (unsupported here), and the entry either expects a compile
// error or tests exactly one URL string. Only match versus no match is
// compared (expected_match null or not), not the captured groups.

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "test_data.hpp"
#include "url/url_pattern.hpp"

namespace velquor::url {
namespace {

// Entries that need UTS #46 behaviour libidn2 does not give; skipped and
// counted as failing.
std::string idna_skip_reason(const std::string& pattern) {
  if (pattern == "http://\xF0\x9F\x9A\xB2.com/") {
    return "U+1F6B2 BICYCLE is valid under UTS #46 but DISALLOWED under IDNA2008 (libidn2)";
  }
  return {};
}

bool selected(const nlohmann::json& entry) {
  const auto& pattern = entry["pattern"];
  if (!pattern.is_array() || pattern.size() != 1 || !pattern[0].is_string()) return false;
  if (pattern[0].get<std::string>().find('(') != std::string::npos) return false;
  if (entry.value("expected_obj", nlohmann::json()) == "error") return true;
  if (entry.contains("expected_match") && entry["expected_match"] == "error") return false;
  const auto inputs = entry.value("inputs", nlohmann::json());
  return inputs.is_array() && inputs.size() == 1 && inputs[0].is_string();
}

TEST(UrlPatternWpt, SelectedEntriesOfUrlPatternTestData) {
  const nlohmann::json data = test::load_test_data("urlpatterntestdata.json");
  ASSERT_TRUE(data.is_array());
  int total = 0;
  int passed = 0;
  int skipped = 0;
  std::string failures;
  for (const nlohmann::json& entry : data) {
    if (!entry.is_object() || !selected(entry)) continue;
    ++total;
    const std::string pattern_text = entry["pattern"][0].get<std::string>();
    if (!idna_skip_reason(pattern_text).empty()) {
      ++skipped;
      continue;
    }
    const auto pattern = UrlPattern::compile(pattern_text);
    const bool expect_error = entry.value("expected_obj", nlohmann::json()) == "error";
    std::string problem;
    if (expect_error) {
      if (pattern) problem = "compiled, but a compile error is expected";
    } else if (!pattern) {
      problem = "failed to compile";
    } else {
      const std::string input = entry["inputs"][0].get<std::string>();
      const bool expect_match = !entry["expected_match"].is_null();
      if (pattern->matches(std::string_view(input)) != expect_match) {
        problem = std::string(expect_match ? "no match" : "match") + " for input " +
                  nlohmann::json(input).dump();
      }
    }
    if (problem.empty()) {
      ++passed;
    } else {
      failures += "pattern " + nlohmann::json(pattern_text).dump() + ": " + problem + "\n";
    }
  }
  std::cout << "urlpatterntestdata: " << passed << " of " << total << " selected entries pass ("
            << skipped << " skipped for libidn2 IDNA differences)\n";
  EXPECT_GT(total, 30) << "the selection or the data file changed unexpectedly";
  EXPECT_TRUE(failures.empty()) << failures;
}

}  // namespace
}  // namespace velquor::url
