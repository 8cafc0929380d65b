/*
 * Holds the registry of operations against three things: its own naming and counting rules, the
 * access table built from it, and the reference page in the docs. The registry is walked kind by
 * kind, and the kind "commands" is left out where names must follow the scheme or be documented.
 * The tests only read, but the last one opens a file in the source directory, so that must exist
 * when the tests run.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "base/config.hpp"
#include "bridge/access_control.hpp"
#include "bridge/operation_registry.hpp"

#ifndef VELQUOR_SOURCE_DIR
#error "the tests need the source directory"
#endif

namespace velquor::bridge {
namespace {

// Covers all kinds, the commands included, since the access table has to serve those as well.
std::vector<std::string_view> registered_names() {
  std::vector<std::string_view> names;
  for (const Kind* kind : operation_kinds())
    for (const Operation& op : kind->operations) names.push_back(op.name);
  return names;
}

TEST(OperationRegistry, HoldsTheFiveCommandsAndOneHundredTwelveOperationsEachWithAHandler) {
  std::set<std::string_view> unique;
  std::size_t operations = 0;
  // A lower-case word, a dot, then words joined by single underscores: "window.is_visible" fits,
  // while a digit or a doubled underscore does not.
  const std::regex scheme("[a-z]+\\.[a-z]+(_[a-z]+)*");
  for (const Kind* kind : operation_kinds()) {
    for (const Operation& op : kind->operations) {
      EXPECT_NE(op.handler, nullptr) << op.name;
      EXPECT_TRUE(unique.insert(op.name).second) << "registered twice: " << op.name;
      // Compares addresses: the lookup has to give the registry's own entry, not merely one of the
      // same name.
      EXPECT_EQ(find_operation(op.name), &op) << op.name;
      // Commands must have a handler and a unique name too, but they follow no scheme and are not
      // among the 112.
      if (kind->name == "commands") continue;
      ++operations;
      EXPECT_TRUE(std::regex_match(std::string(op.name), scheme)) << op.name;
      EXPECT_TRUE(op.name.starts_with(std::string(kind->name) + ".")) << op.name;
    }
  }
  EXPECT_EQ(operations, 112u);
  // 112 operations and 5 commands. Adding an operation means changing both numbers here and the
  // count in the next test.
  EXPECT_EQ(unique.size(), 117u);
  EXPECT_EQ(find_operation("window.nothing"), nullptr);
}

// Every name the table admits is served by a handler, and the other way
// round: the table is built from the registry and nothing else.
TEST(OperationRegistry, TheAccessTableIsExactlyTheRegistry) {
  const auto config = *base::build_config("https://www.velquor.ai");
  const auto acl = *AccessControl::build(config);
  // Together with the loop this proves equality: every registered name is found, and the count
  // leaves no room for another.
  EXPECT_EQ(acl.command_count(), 117u);
  for (auto name : registered_names()) {
    const auto* rules = acl.rules_for(name);
    ASSERT_NE(rules, nullptr) << name;
    ASSERT_NE(find_operation(name), nullptr) << name;
  }
}

TEST(OperationRegistry, TheDoublyGrantedNotificationOperationsHoldTheirRulesTwice) {
  const auto config = *base::build_config("https://www.velquor.ai");
  const auto acl = *AccessControl::build(config);
  const std::set<std::string_view> twice{"notification.is_permission_granted",
                                         "notification.request_permission", "notification.notify"};
  for (auto name : registered_names()) {
    const auto& rules = *acl.rules_for(name);
    // One grant gives three rules, so the operations granted twice have six.
    const std::size_t expected = twice.contains(name) ? 6 : 3;
    ASSERT_EQ(rules.size(), expected) << name;
    for (std::size_t i = 0; i < rules.size(); ++i) {
      // Each grant puts its local rule before two remote ones, so the local rules sit at index 0
      // and, where granted twice, at 3.
      EXPECT_EQ(rules[i].context, i % 3 == 0 ? Context::Local : Context::Remote) << name;
      EXPECT_EQ(rules[i].window_patterns, (std::vector<std::string>{"aux-*", "main"})) << name;
    }
    // The repeat changes nothing: a site page gets through, a foreign one not.
    EXPECT_TRUE(acl.check(name, "main", "main", "https://www.velquor.ai/dashboard?desktop=1")) << name;
    EXPECT_FALSE(acl.check(name, "main", "main", "https://evil.test/")) << name;
  }
  for (auto permission : acl.grant().permissions) EXPECT_FALSE(permission.starts_with("deny-")) << permission;
}

// The reference page lists every operation, and lists nothing else.
TEST(OperationRegistry, TheReferencePageListsEveryOperation) {
  std::ifstream file(std::string(VELQUOR_SOURCE_DIR) + "/docs/page-operations.md");
  ASSERT_TRUE(file) << "docs/page-operations.md";
  std::stringstream text;
  text << file.rdbuf();
  const std::string page = text.str();
  std::set<std::string> documented;
  // Takes any backticked pair of lower-case words around a dot. A file name written that way on
  // the page would count as an operation too and fail the last check.
  const std::regex name("`([a-z]+)\\.([a-z_]+)`");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), name); it != std::sregex_iterator(); ++it)
    documented.insert((*it)[1].str() + "." + (*it)[2].str());
  // The flags of windows share one row: "window.is_visible / is_focused / ...".
  const std::regex flag("/ `(is_[a-z_]+)`");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), flag); it != std::sregex_iterator(); ++it)
    documented.insert("window." + (*it)[1].str());

  // Commands are left out, so the page must not list one in the dotted form either.
  std::set<std::string> registered;
  for (const Kind* kind : operation_kinds())
    if (kind->name != "commands")
      for (const Operation& op : kind->operations) registered.insert(std::string(op.name));
  for (const auto& op : registered) EXPECT_TRUE(documented.contains(op)) << "not documented: " << op;
  for (const auto& op : documented) EXPECT_TRUE(registered.contains(op)) << "documented, not registered: " << op;
}

}  // namespace
}  // namespace velquor::bridge
