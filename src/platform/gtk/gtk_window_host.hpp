#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/shell_window.hpp"
#include "ports/window_host.hpp"

namespace velquor::platform::gtk {

// The shell's windows, looked up by label.
//
// The set of labels is fixed when the host is made (the window table); each
// label's window is attached once, on the main thread, when the loop is
// ready. Until then, and after GTK destroys a window, the label does not
// exist. The host owns the windows.
//
// Threads: exists() and apply() may be called from any thread. apply()
// queues the operation to the main loop through the one main-thread queue,
// in call order, and never waits. attach(), label_of() and close_all() are
// main-thread only.
class GtkWindowHost final : public ports::WindowHost {
 public:
  GtkWindowHost(const std::vector<std::string>& labels, MainThreadQueue& main_thread);
  ~GtkWindowHost() override;

  bool exists(std::string_view label) const override;
  bool apply(std::string_view label, ports::WindowOp op) override;

  // Hands the host the window made for its label. Returns false for a label
  // outside the table or one already attached.
  bool attach(std::unique_ptr<ShellWindow> window);
  // Forgets a window that GTK destroyed (the window object stays alive until
  // close_all(), since GTK is still inside its signal emission).
  void forget(std::string_view label);
  std::optional<std::string_view> label_of(WebKitWebView* view) const;
  // The current view of the live window with this label, or null.
  WebKitWebView* view_of(std::string_view label) const;
  // The live window with this label, or null.
  const ShellWindow* window_of(std::string_view label) const;
  // The live window whose view uses this content manager, or null.
  const ShellWindow* window_with_content(WebKitUserContentManager* content) const;
  // Loads the start page of every live window that still waits for it.
  void load_start_pages();
  // Destroys every window; after this no label exists.
  void close_all();

 private:
  struct Slot {
    std::string label;
    std::atomic<bool> present{false};  // written on the main thread only
    std::unique_ptr<ShellWindow> window;  // main thread only
  };
  const Slot* find(std::string_view label) const;
  Slot* find(std::string_view label);

  // Never resized after construction, so lookups need no lock.
  std::vector<std::unique_ptr<Slot>> slots_;
  MainThreadQueue& main_thread_;
};

}  // namespace velquor::platform::gtk
