/*
 * Gives each test a complete shell wired to in-memory services, so a test drives the shell and
 * then checks what the fakes recorded or what reached the log in the scratch directory.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/context.hpp"
#include "app/shell.hpp"
#include "fake/fake_platform.hpp"

namespace velquor::fake {

inline constexpr std::string_view kSite = "https://www.velquor.ai";

// A whole shell on the in-memory platform, logging into a scratch directory.
class ShellTest : public ::testing::Test {
 protected:
  ShellTest() {
    system.dir = scratch.path();
    auto context = app::build_context(kSite);
    if (!context) throw std::runtime_error(context.error());
    shell = std::make_unique<app::Shell>(std::move(*context),
                                         app::Services{windows, notifier, exit, opener, system});
  }

  std::vector<std::string> log() const { return log_messages(scratch.path()); }

  static bridge::Caller site_caller(std::string window = "main") {
    return {window, window, std::string(kSite) + "/dashboard?desktop=1"};
  }

  // Members are destroyed in reverse order, so the shell goes first, while the services it was
  // given and the scratch directory still exist.
  ScratchDir scratch;
  FakeWindowHost windows;
  FakeNotifier notifier;
  FakeExit exit;
  FakeOpener opener;
  FakeSystem system;
  std::unique_ptr<app::Shell> shell;
};

}  // namespace velquor::fake
