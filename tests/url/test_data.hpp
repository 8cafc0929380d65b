#pragma once

// Loading of the web-platform-tests JSON files used by the URL tests.

#include <nlohmann/json.hpp>
#include <string>

namespace velquor::url::test {

// Replaces each unpaired UTF-16 surrogate escape ("\uD800" without its
// partner) in JSON text with "\uFFFD". Browsers turn such strings into
// USVStrings the same way before the URL parser sees them, and the JSON
// library refuses unpaired surrogates.
std::string replace_lone_surrogates(const std::string& json_text);

// Reads VELQUOR_TESTDATA_DIR/<name>; throws std::runtime_error when the file
// is missing so that an absent data file fails the test instead of passing.
nlohmann::json load_test_data(const std::string& name);

}  // namespace velquor::url::test
