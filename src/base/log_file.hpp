#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace velquor::base::detail {

// Appends one line to a file, creating the file when it is missing, and
// closes it again before returning: no handle outlives the call.
//
// The file is opened for appending only (never read, never truncated) and
// may be read, appended to or deleted by others meanwhile. make_line is
// called only once the open has succeeded, so a time it reads is the time
// of writing; its bytes go to the current end of the file in one write.
// Every failure, an exception from make_line included, drops the line
// silently.
//
// The file sits in a directory shared with other users, so the call never
// follows a link at the name, never blocks in the open (a FIFO there), and
// writes only to a regular file of this user; anything else at the name
// drops the line. A new file is created for the user alone (0600).
//
// Built from log_file_posix.cpp or log_file_win32.cpp, chosen by CMake.
void append_line(const std::filesystem::path& file,
                 const std::function<std::string()>& make_line) noexcept;

}  // namespace velquor::base::detail
