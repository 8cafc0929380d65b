/*
 * Works on paths purely as strings, by splitting them at "/" and putting the kept parts together
 * again. join() and resolve() only build one long text and leave the cleaning to normalize(),
 * while basename() and dirname() trim trailing slashes and cut at the last one. extname() works on
 * what basename() returns. No state is kept between calls.
 */
#include "bridge/path_text.hpp"

#include <vector>

namespace velquor::bridge::path_text {
namespace {

// Stops at one character so that "/" and "//" both end as "/", while "a//" becomes "a".
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool is_absolute(std::string_view path) { return path.starts_with('/'); }

// Keeps a stack of parts: "/a/./b/../c/" pushes a and b, ".." pops b, then c is pushed, giving
// "/a/c".
std::string normalize(std::string_view path) {
  const bool absolute = is_absolute(path);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The bound includes path.size() so the text after a final slash is still taken as an empty
  // part; start then moves past the end and the loop stops.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." already kept cannot be folded away: "../.." must stay two steps up, not cancel
      // itself out.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (absolute) continue;  // the root's parent is the root
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

// A later part that begins with "/" does not restart the path, unlike in resolve(): "a" and "/b"
// give "a/b".
std::string join(std::span<const std::string> parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

// With "a", "/b", "c" the walk builds "c", then "/b/c", and stops there, so "a" and the base play
// no part. With no usable parts the result is the normalised base.
std::string resolve(std::span<const std::string> parts, std::string_view base) {
  std::string resolved;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
    if (is_absolute(*it)) return normalize(resolved);
  }
  return normalize(std::string(base) + "/" + resolved);
}

std::string basename(std::string_view path, std::string_view ext) {
  path = without_trailing_slashes(path);
  if (path == "/") return "";
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The strict size comparison keeps a name that consists of the extension alone: ".txt" with ext
  // ".txt" stays ".txt".
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) name.remove_suffix(ext.size());
  return std::string(name);
}

std::string dirname(std::string_view path) {
  path = without_trailing_slashes(path);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  // Trimmed again because slashes may be doubled: "a//b" is cut to "a/" and must become "a".
  return std::string(without_trailing_slashes(path.substr(0, slash)));
}

std::string extname(std::string_view path) {
  const std::string name = basename(path);
  const std::size_t dot = name.rfind('.');
  // A dot at position 0 marks a hidden file, not an extension. ".." needs its own test, since its
  // last dot is at position 1.
  if (dot == std::string::npos || dot == 0 || name == "..") return "";
  return name.substr(dot);
}

}  // namespace velquor::bridge::path_text
