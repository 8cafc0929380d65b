#include "bridge/operation.hpp"

namespace velquor::bridge {

// The wording of the shell's commands' argument error, so that a page reads
// one form for every name it calls.
Error bad_argument(std::string_view operation, std::string_view key, std::string_view what) {
  return Error{ErrorKind::BadArgument, "invalid args for command " + std::string(operation) + ": " +
                                           std::string(what) + " " + std::string(key)};
}

Error not_installed(std::string_view integration) {
  return Error{ErrorKind::NotInstalled, "plugin " + std::string(integration) + " not found"};
}

Error failed(std::string_view message) { return Error{ErrorKind::Failed, std::string(message)}; }

}  // namespace velquor::bridge
