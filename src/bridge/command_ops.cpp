// The shell's five commands, each granted by its own allow-permission.
#include "bridge/commands.hpp"
#include "bridge/kinds.hpp"
#include "bridge/operation_targets.hpp"

namespace velquor::bridge {
namespace {

// One handler serves all five entries: call.name picks the branch in dispatch(), so a name added
// below needs a branch there or it answers UnknownCommand.
Answer command(OperationCall& call) { return dispatch(call.name, call.args, call.targets.commands); }

constexpr Operation kOperations[] = {
    {"close_charts", &command, "allow-close-charts"},
    {"list_charts", &command, "allow-list-charts"},
    {"mx_toast", &command, "allow-mx-toast"},
    {"open_chart", &command, "allow-open-chart"},
    {"open_panel", &command, "allow-open-panel"},
};

}  // namespace

// The kind's own permission is empty because each entry carries one.
const Kind& commands_kind() {
  static const Kind kind{"commands", "", kOperations};
  return kind;
}

}  // namespace velquor::bridge
