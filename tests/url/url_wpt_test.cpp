// Runs every case of the web-platform-tests file urltestdata.json through the
// URL parser and compares the result with the expected getters.

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>

#include "test_data.hpp"
#include "url/url.hpp"

namespace velquor::url {
namespace {

// Cases whose expectation depends on UTS #46 behaviour that libidn2 does not
// provide (it applies IDNA2008 rules on top of the UTS #46 mapping). Keyed
// by input; the value says why. These are skipped and counted as failing.
const std::map<std::string, std::string>& idna_skips() {
#ifdef _WIN32
  // The Windows build asks the system's IdnToAscii instead (see
  // src/url/idna_win32.cpp); its tests run under Wine.
  static const std::map<std::string, std::string> skips = {
      {"https://fa\xC3\x9F.ExAmPlE/",
       "Wine 8's IdnToAscii maps transitionally (IDNA2003), turning U+00DF into \"ss\"; "
       "Windows 8 and later keep it, as non-transitional processing does"},
  };
  return skips;
#else
  static const std::string kSymbol =
      "U+2603 SNOWMAN is valid under UTS #46 but DISALLOWED under IDNA2008, "
      "which libidn2 enforces after mapping";
  static const std::map<std::string, std::string> skips = {
      {"https://%e2%98%83", kSymbol},
      {"ftp://%e2%98%83", kSymbol},
  };
  return skips;
#endif
}

std::string describe(const nlohmann::json& entry) {
  std::string text = "input " + entry["input"].dump();
  if (entry.contains("base") && !entry["base"].is_null()) text += " base " + entry["base"].dump();
  return text;
}

// Returns an empty string when the entry passes, otherwise what differs.
std::string check_entry(const nlohmann::json& entry) {
  const std::string input = entry["input"].get<std::string>();
  std::expected<Url, UrlError> result = std::unexpected(UrlError::Invalid);
  if (entry["base"].is_null()) {
    result = parse(input, static_cast<const Url*>(nullptr));
  } else {
    result = parse(input, entry["base"].get<std::string>());
  }
  const bool expect_failure = entry.value("failure", false);
  if (expect_failure) {
    return result ? "parsed to " + result->href() + " but failure expected" : std::string();
  }
  if (!result) return "failed to parse, expected " + entry["href"].dump();
  const Url& url = *result;
  const std::pair<const char*, std::string> actual[] = {
      {"href", url.href()},         {"protocol", url.protocol()},   {"username", url.username},
      {"password", url.password},   {"host", url.host_and_port()},  {"hostname", url.hostname()},
      {"port", url.port_text()},    {"pathname", url.pathname()},   {"search", url.search()},
      {"hash", url.hash()},         {"origin", url.origin()},
  };
  std::string diff;
  for (const auto& [key, value] : actual) {
    if (!entry.contains(key)) continue;
    const std::string expected = entry[key].get<std::string>();
    if (expected != value) {
      diff += std::string(" ") + key + ": got " + nlohmann::json(value).dump() + " expected " +
              nlohmann::json(expected).dump() + ";";
    }
  }
  return diff;
}

TEST(UrlWpt, EveryEntryOfUrlTestData) {
  const nlohmann::json data = test::load_test_data("urltestdata.json");
  ASSERT_TRUE(data.is_array());
  int total = 0;
  int passed = 0;
  int skipped = 0;
  std::string failures;
  for (const nlohmann::json& entry : data) {
    if (!entry.is_object()) continue;  // string entries are comments
    ++total;
    const std::string input = entry["input"].get<std::string>();
    const std::string diff = check_entry(entry);
    const auto skip = idna_skips().find(input);
    if (skip != idna_skips().end()) {
      ++skipped;
      if (diff.empty()) {
        std::cout << "note: skipped entry now passes, remove it from the list: " << describe(entry)
                  << "\n";
      }
      continue;
    }
    if (diff.empty()) {
      ++passed;
    } else {
      failures += describe(entry) + ":" + diff + "\n";
    }
  }
  std::cout << "urltestdata: " << passed << " of " << total << " entries pass (" << skipped
            << " skipped for IDNA library differences)\n";
  EXPECT_GT(total, 800) << "the data file looks truncated";
  EXPECT_TRUE(failures.empty()) << failures;
}

}  // namespace
}  // namespace velquor::url
