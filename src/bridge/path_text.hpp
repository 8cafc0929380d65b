#pragma once

#include <span>
#include <string>
#include <string_view>

// Paths as text, with the local system's rules ("/" separates, a path that
// begins with "/" is absolute). Nothing here looks at the file system: no
// link is followed and no file is opened or tested, so a page learns nothing
// about the disk from these operations.
namespace velquor::bridge::path_text {

inline constexpr std::string_view kSeparator = "/";
inline constexpr std::string_view kDelimiter = ":";

bool is_absolute(std::string_view path);
// Removes "." and empty parts and folds ".." into the part before it; ".."
// above the root stays at the root, above a relative start it is kept. No
// trailing "/" except for the root itself; "" becomes ".".
std::string normalize(std::string_view path);
// The parts joined by "/" and normalised; empty parts are skipped.
std::string join(std::span<const std::string> parts);
// Resolves the parts from right to left until an absolute one, then against
// `base` (absolute), and normalises.
std::string resolve(std::span<const std::string> parts, std::string_view base);
// The last part, without trailing "/"; without `ext` when it ends with it
// (and is not only that).
std::string basename(std::string_view path, std::string_view ext = {});
// Everything before the last part: "." when there is none, "/" at the root.
std::string dirname(std::string_view path);
// From the last "." of the last part, or "" (also for ".bashrc" and "..").
std::string extname(std::string_view path);

}  // namespace velquor::bridge::path_text
