#pragma once

#include <expected>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/operation.hpp"
#include "ports/invocation.hpp"

namespace velquor::bridge {

class AccessControl;
struct OperationTargets;

// A call the access check let through: the caller, the operation and the
// rules that allowed it. Only the dispatcher makes one, so holding one is
// the proof that the check ran; the rules travel on to the handler, which
// reads their scopes.
class Admission {
 public:
  const Caller& caller() const { return caller_; }
  // The operation's registered name ("menu.popup"), as the page called it.
  std::string_view name() const { return operation_->name; }
  const MatchedRules& rules() const { return rules_; }

 private:
  friend class Dispatcher;
  Admission(Caller caller, const Operation& operation, MatchedRules rules)
      : caller_(std::move(caller)), operation_(&operation), rules_(std::move(rules)) {}

  Caller caller_;
  const Operation* operation_;
  MatchedRules rules_;
};

// The page bridge's one dispatcher: every page call, whichever transport
// brought it, is checked here once, before anything it carries is read, and
// then runs its operation's handler.
//
// Threads: admit() may run on any thread (the table is fixed); run() where
// the operations' services live, the main thread on the desktop platforms.
class Dispatcher {
 public:
  Dispatcher(const AccessControl& access, OperationTargets& targets)
      : access_(access), targets_(targets) {}

  // The access check for the operation `name` called by `caller`. The
  // table is built from the registry, so a name it lets through has a
  // handler.
  std::expected<Admission, Error> admit(std::string_view name, const Caller& caller) const;
  // Runs the admitted operation's handler on the decoded arguments.
  Answer run(const Admission& admitted, const nlohmann::json& args, Gesture gesture) const;

 private:
  const AccessControl& access_;
  OperationTargets& targets_;
};

}  // namespace velquor::bridge
