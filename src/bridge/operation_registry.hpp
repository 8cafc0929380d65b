#pragma once

#include <span>
#include <string_view>

#include "bridge/operation.hpp"

namespace velquor::bridge {

// Every operation a page can call, by kind: the shell's five commands and the
// desktop operations. The access table is built from this registry and from
// nothing else, so every name a page may call has a handler.
//
// How to add a kind:
// 1. Write its handlers in src/bridge/<kind>_ops.cpp as plain functions
//    `Answer handler(OperationCall&)`, and list them in one static array of
//    Operation, named "<kind>.<operation>" in lower snake case. Expose it as
//    `const Kind& <kind>_kind()`, with the permission that grants the kind,
//    declared in bridge/kinds.hpp.
// 2. Add the getter to the list in operation_registry.cpp; the table and
//    the page API need nothing more (a page calls
//    window.velquorDesktop.invoke("<kind>.<operation>", args)).
// 3. A handler decodes its arguments with bridge::Args (args.hpp), in a
//    fixed order, and answers the first bad key with the argument error.
//    The page's JSON ends there: what the handler hands to a desktop model
//    is typed, and it turns the typed result into the answer. It runs only
//    on an admission of the one access check (dispatcher.hpp). It works only on the shell's own windows, and on resources of the
//    calling page (call.caller.window_label names the page): whatever it
//    makes on the desktop for a page goes into targets.resources with a
//    release function, so it goes when the page goes. Events for pages go
//    through targets.events.
// 4. A desktop service it needs goes into OperationTargets as a pointer to a
//    small interface under src/platform/, null where the platform lacks it
//    (the handler then answers not_installed("<kind>")); the platform layer
//    sets it when it assembles the shell.
// 5. List every operation in docs/page-operations.md; a unit test holds the
//    registry and the page to each other.
//
// Threads: the registry is constant data, readable from any thread.

// All kinds, in the order the access table lists them.
std::span<const Kind* const> operation_kinds();

// The operation with exactly this name, or null.
const Operation* find_operation(std::string_view name);

}  // namespace velquor::bridge
