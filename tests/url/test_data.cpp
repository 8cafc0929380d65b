/*
 * Reads a JSON test file and repairs its text before parsing, since the parser would refuse
 * unpaired surrogate escapes. The repair works on the raw characters, walking from escape to
 * escape, and never decodes the other contents.
 */
#include "test_data.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velquor::url::test {
namespace {

// The value of the \uXXXX escape at text[i] (pointing at the backslash), or
// -1 when there is none.
long escape_at(const std::string& text, std::size_t i) {
  // The length test comes first, so an index at or past the end gives -1 and no character is read
  // out of range.
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  long value = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const char c = text[k];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i++]);
      continue;
    }
    const long value = escape_at(text, i);
    if (value < 0) {
      // Any other escape: copy both characters so "\\u" is not misread.
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    const bool high = value >= 0xD800 && value <= 0xDBFF;
    const bool low = value >= 0xDC00 && value <= 0xDFFF;
    if (high) {
      // The partner of a high surrogate must follow directly, six characters on.
      const long next = escape_at(text, i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out.append(text, i, 12);
        i += 12;
        continue;
      }
    }
    if (high || low) {
      out += "\\uFFFD";
    } else {
      out.append(text, i, 6);
    }
    i += 6;
  }
  return out;
}

nlohmann::json load_test_data(const std::string& name) {
  const std::string path = std::string(VELQUOR_TESTDATA_DIR) + "/" + name;
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open test data file " + path);
  std::ostringstream content;
  content << file.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(content.str()));
}

}  // namespace velquor::url::test
