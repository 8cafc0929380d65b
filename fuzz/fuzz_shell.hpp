#pragma once

#include "app/context.hpp"
#include "app/shell.hpp"
#include "fake/fake_platform.hpp"

namespace velquor::fuzz {

// One shell on the in-memory platform for the whole fuzzing run. The log
// has no directory, so lines are dropped instead of filling the disk.
struct FuzzShell {
  FuzzShell()
      : shell(*app::build_context("https://www.velquor.ai"),
              app::Services{windows, notifier, exit, opener, system}) {
    shell.run_startup_hook();
  }

  // Keeps the recorded operations and the pool from growing without bound.
  void settle() {
    windows.clear();
    for (auto label : {"aux-1", "aux-2", "aux-3"}) shell.on_close_requested(label);
  }

  fake::FakeWindowHost windows;
  fake::FakeNotifier notifier;
  fake::FakeExit exit;
  fake::FakeOpener opener;
  fake::FakeSystem system;
  app::Shell shell;
};

inline FuzzShell& shell() {
  static FuzzShell* instance = new FuzzShell();
  return *instance;
}

}  // namespace velquor::fuzz
