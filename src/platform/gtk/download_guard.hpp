#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "app/shell.hpp"
#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::gtk {

class ShellWindow;

// Decides every download the profile's pages start. Nothing is written to
// disk unless the user picks the place in the desktop's file chooser, and
// the chooser is only offered for a download that a page the shell trusts
// started right after a real click or key press in that window. Every other
// download is cancelled before a byte is written.
//
// Who started it: a blob: address carries the origin of the document that
// made it; otherwise the engine's Referer names the document; without either
// the download is cancelled.
//
// Threads: main thread only.
class DownloadGuard {
 public:
  // The live shell window that shows a view, or null.
  using WindowOf = std::function<const ShellWindow*(WebKitWebView*)>;

  DownloadGuard(WebKitWebContext* context, app::Shell& shell, WindowOf window_of);
  DownloadGuard(const DownloadGuard&) = delete;
  DownloadGuard& operator=(const DownloadGuard&) = delete;

 private:
  static void on_started(WebKitWebContext* context, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer self);
  bool may_offer(WebKitDownload* download) const;

  app::Shell& shell_;
  WindowOf window_of_;
  SignalConnection started_;
};

}  // namespace velquor::platform::gtk
