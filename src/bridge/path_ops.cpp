// Path texts and the user's well-known directories. Every operation works on
// text alone: a page that may resolve paths still reads no file through
// them (see path_text.hpp).
#include <array>

#include "bridge/kinds.hpp"
#include "bridge/operation_targets.hpp"
#include "bridge/path_text.hpp"
#include "ports/known_directories.hpp"

namespace velquor::bridge {
namespace {

using ports::KnownDirectory;

// Pairs the key a page writes with the directory the port is asked for.
struct DirectoryName {
  std::string_view name;
  KnownDirectory directory;
};
// Serves both the lookup in directory() and the listing in known_directories(), so a new row
// appears in both. The array size must grow with it: too small a number does not compile, too
// large a one adds rows with an empty name.
constexpr std::array<DirectoryName, 17> kDirectories{{
    {"home", KnownDirectory::Home},
    {"desktop", KnownDirectory::Desktop},
    {"documents", KnownDirectory::Documents},
    {"downloads", KnownDirectory::Downloads},
    {"pictures", KnownDirectory::Pictures},
    {"music", KnownDirectory::Music},
    {"videos", KnownDirectory::Videos},
    {"public", KnownDirectory::Public},
    {"templates", KnownDirectory::Templates},
    {"cache", KnownDirectory::Cache},
    {"config", KnownDirectory::Config},
    {"data", KnownDirectory::Data},
    {"app_cache", KnownDirectory::AppCache},
    {"app_config", KnownDirectory::AppConfig},
    {"app_data", KnownDirectory::AppData},
    {"app_log", KnownDirectory::AppLog},
    {"temp", KnownDirectory::Temp},
}};

// An empty list is accepted and gives ".", because nothing joined normalises to the current
// directory.
Answer join(OperationCall& call) {
  auto parts = call.arguments().text_list("paths");
  if (!parts) return std::unexpected(parts.error());
  return path_text::join(*parts);
}

// Purely textual, so "a/link/../b" becomes "a/b" even where "link" is a symbolic link that leads
// elsewhere.
Answer normalize(OperationCall& call) {
  auto path = call.arguments().text("path");
  if (!path) return std::unexpected(path.error());
  return path_text::normalize(*path);
}

// Relative paths are resolved against the user's home directory, never the
// shell's working directory, which says nothing useful to a page.
Answer resolve(OperationCall& call) {
  // Arguments are read before the port is checked, so a malformed call gets the argument error
  // even where no directories are installed. The home directory is then required in every case: a
  // call with "/etc" alone also fails when home is unknown, although the result would not use it.
  auto parts = call.arguments().text_list("paths");
  if (!parts) return std::unexpected(parts.error());
  if (call.targets.directories == nullptr) return std::unexpected(not_installed("path"));
  auto home = call.targets.directories->path(KnownDirectory::Home);
  if (!home) return std::unexpected(failed("the home directory is unknown"));
  return path_text::resolve(*parts, *home);
}

// "ext" is optional, and leaving it out passes "", which strips nothing. "/a/notes.txt" gives
// "notes.txt", and with ext ".txt" it gives "notes".
Answer basename(OperationCall& call) {
  auto path = call.arguments().text("path");
  if (!path) return std::unexpected(path.error());
  auto ext = call.arguments().optional_text("ext");
  if (!ext) return std::unexpected(ext.error());
  return path_text::basename(*path, ext->value_or(""));
}

// Trailing slashes do not count as a part: "/a/b/" gives "/a", just as "/a/b" does.
Answer dirname(OperationCall& call) {
  auto path = call.arguments().text("path");
  if (!path) return std::unexpected(path.error());
  return path_text::dirname(*path);
}

// Only the last suffix counts: "a.tar.gz" gives ".gz".
Answer extname(OperationCall& call) {
  auto path = call.arguments().text("path");
  if (!path) return std::unexpected(path.error());
  return path_text::extname(*path);
}

// Looks at the first character only, so "~/notes" is not absolute; no "~" is expanded here.
Answer is_absolute(OperationCall& call) {
  auto path = call.arguments().text("path");
  if (!path) return std::unexpected(path.error());
  return path_text::is_absolute(*path);
}

// Neither this nor the delimiter reads an argument or needs the directories port, so they answer
// in any setup.
Answer separator(OperationCall&) { return std::string(path_text::kSeparator); }
Answer delimiter(OperationCall&) { return std::string(path_text::kDelimiter); }

// Three outcomes are kept apart: an unknown name is an argument error, a known name the platform
// has no path for answers null, and a missing port is reported as not installed. The name is
// matched first, so a misspelt one is an argument error even without the port.
Answer directory(OperationCall& call) {
  auto name = call.arguments().text("name");
  if (!name) return std::unexpected(name.error());
  for (const auto& known : kDirectories) {
    if (known.name != *name) continue;
    if (call.targets.directories == nullptr) return std::unexpected(not_installed("path"));
    auto path = call.targets.directories->path(known.directory);
    if (!path) return nullptr;
    return *path;
  }
  return std::unexpected(bad_argument(call.name, "name", "no well-known directory for key"));
}

// Lists the names directory() accepts, in table order. It does not ask the port, so a listed name
// may still answer null there.
Answer known_directories(OperationCall&) {
  nlohmann::json names = nlohmann::json::array();
  for (const auto& known : kDirectories) names.push_back(known.name);
  return names;
}

// Binds each operation name to its handler; a handler left out of this table cannot be reached
// through path_kind().
constexpr Operation kOperations[] = {
    {"path.join", &join},
    {"path.normalize", &normalize},
    {"path.resolve", &resolve},
    {"path.basename", &basename},
    {"path.dirname", &dirname},
    {"path.extname", &extname},
    {"path.is_absolute", &is_absolute},
    {"path.separator", &separator},
    {"path.delimiter", &delimiter},
    {"path.directory", &directory},
    {"path.known_directories", &known_directories},
};

}  // namespace

// Built on the first call, which the language makes safe across threads; later calls return the
// same object.
const Kind& path_kind() {
  static const Kind kind{"path", "allow-paths", kOperations};
  return kind;
}

}  // namespace velquor::bridge
