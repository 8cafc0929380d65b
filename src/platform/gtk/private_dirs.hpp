#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velquor::platform::gtk {

// The web profile holds the user's cookies (and with them the site's login),
// storage and cache, so it is kept for the user alone, checked at every
// start rather than only when first made: a directory left with looser
// modes, by an older version or by hand, is tightened; one that is not the
// user's own, or a link put in its place, is refused. The failures describe
// the problem in one line, for the fatal start message.
//
// Threads: any, but meant for start-up on the main thread (it touches only
// the user's own directories).

// Makes `base`/`identifier` (creating `base` when missing) a directory owned
// by this user with mode 0700. The last component is never followed as a
// symbolic link.
std::expected<std::filesystem::path, std::string> make_private_profile_dir(
    const std::filesystem::path& base, std::string_view identifier);

// Makes `file` a regular file of this user with mode 0600, creating it empty
// when missing, without following a symbolic link at its name. The files an
// SQLite store puts beside it ("-journal", "-wal", "-shm"), when present, are
// tightened the same way; SQLite gives new ones the store's mode.
std::expected<void, std::string> make_private_file(const std::filesystem::path& file);

}  // namespace velquor::platform::gtk
