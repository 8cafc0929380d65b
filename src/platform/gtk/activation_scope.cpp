/*
 * Links a thread's scopes into a stack through outer_, so they must end in reverse order.
 */
#include "platform/gtk/activation_scope.hpp"

#include <utility>

namespace velquor::platform::gtk {
namespace {

thread_local ActivationScope* current = nullptr;

}  // namespace

ActivationScope::ActivationScope(std::string token) : token_(std::move(token)), outer_(current) {
  current = this;
}

ActivationScope::~ActivationScope() { current = outer_; }

std::string ActivationScope::take() {
  // A spent inner scope yields an empty string, never the outer token.
  return current != nullptr ? std::exchange(current->token_, std::string()) : std::string();
}

}  // namespace velquor::platform::gtk
