#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/lifeline.hpp"
#include "platform/webview2/com.hpp"
#include "platform/webview2/loader.hpp"

namespace velquor::platform::webview2 {

// One view to make: the window it fills and the address it starts on.
struct ViewSpec {
  std::string label;
  std::string address;
  HWND window = nullptr;
  // The view loads `address` only once the first view's first navigation
  // has completed, or when a script is run in it before that.
  bool start_later = false;
};

// A local page as the shell answers a request to the local origin.
struct LocalReply {
  int status = 200;
  std::string mime_type;
  std::string body;
};

// Which of the engine's processes ended (ProcessFailed), as the shell tells
// them apart.
enum class ProcessEnd {
  Renderer,  // a view's page process: the view reloads, within the budget
  Browser,   // the browser process: the environment and every view are made again
  Other,     // a helper process the engine restarts itself
};

// What the shell decides for the views; every function runs on the main
// thread, from the message loop. The layer calls them with the engine's own
// facts only.
struct ViewPolicy {
  // Added to every view at document start, before its first navigation.
  std::string document_start_script;
  // "velquor-app://localhost": requests to it are answered from memory.
  std::string local_origin;
  std::function<LocalReply(std::string_view address)> local_page;
  // Whether the top document at `source` (the engine's record) in the view
  // `label` may call the bridge at all. Decided before the message is read.
  std::function<bool(std::string_view label, std::string_view source)> may_call;
  // A message of an admitted caller; returns the text to post back, or an
  // empty text for none.
  std::function<std::string(std::string_view label, std::string_view source, std::string message)>
      on_message;
  // A page asked for a new window. `source` is the view's current top
  // document; the address goes to the desktop's opener when the policy
  // takes it. Nothing is ever opened by the engine itself.
  std::function<void(std::string_view label, std::string_view source, std::string_view address,
                     bool user_initiated)>
      on_new_window;
  // A page in the view `label`, whose top document is `source`, started a
  // download. Whether the user may be asked where to save it; otherwise it
  // is cancelled before anything is written.
  std::function<bool(std::string_view label, std::string_view source)> may_offer_download = {};
  // Asks the user where to save a download offered in the window of
  // `label`, with the file name the engine suggests. It runs from a posted
  // job, never inside the engine's event. The full path chosen, or nothing
  // when the user declines.
  std::function<std::optional<std::wstring>(std::string_view label, std::wstring_view file_name)>
      choose_download_path = {};
  // Runs a job later on the main thread, from its message loop.
  std::function<void(std::function<void()>)> post = {};
  // Runs a job on the main thread once `wait` has passed: the next attempt
  // at a page that could not be reached. Without it (or without `post`)
  // a failed navigation shows what the engine shows.
  std::function<void(std::chrono::milliseconds wait, std::function<void()>)> post_after = {};
  // The clock of the attempts' schedule; the steady clock when empty.
  std::function<std::chrono::steady_clock::time_point()> clock = {};
  // Whether a renderer that ended may be reloaded now (the reload budget).
  std::function<bool(std::string_view label)> may_reload;
  // The environment could not be made (again); the description names why.
  std::function<void(std::string description)> on_failure;
  // The view `label` is made and navigating to its first address.
  std::function<void(std::string_view label)> on_view_ready = {};
  // The page of the view `label` is gone: another document started loading
  // in its place (ContentLoading, which a same-document navigation does not
  // fire), or its process ended. What the page made goes with it.
  std::function<void(std::string_view label)> on_page_gone = {};
};

// The engine's side of the four windows: one environment (one browser
// process, one user-data folder) and one view per window, made in the
// configuration table's order, each only after the one before it exists.
// Each view gets, before its first navigation: its settings (host objects
// off, the default context menus and the status bar off, web messages on),
// the document-start script, and the handlers that carry out the policies:
//   - a navigation to a file: address is cancelled;
//   - a new window is never made: the request is handled and its address
//     goes to the policy with the engine's user-gesture flag;
//   - every permission request is denied;
//   - a download is cancelled before anything is written unless the policy
//     may offer it; an offered one waits (the engine's deferral) for the
//     save dialog and is saved where the user chose, or cancelled;
//   - external drops are off;
//   - requests to the local origin are answered from memory and never reach
//     the network;
//   - web messages of the top document only (frames are never subscribed),
//     their caller taken from the engine's Source, checked before the
//     message is read;
//   - a renderer that ends reloads within the budget; a browser process that
//     ends makes the environment and all views again;
//   - a top-level navigation to an http(s) address that fails for a reason
//     of reachability shows the local origin's unreachable page and is
//     tried again on windows::LoadRetry's schedule (UnreachablePage).
//
// Threads: main thread only, which runs a message loop and a
// single-threaded COM apartment.
class WebViews {
 public:
  // Starts making the environment. The error describes why it cannot even
  // be asked for; a later failure goes to the policy's on_failure.
  static std::expected<std::unique_ptr<WebViews>, std::string> start(
      const Loader& loader, std::wstring user_data_folder, ViewPolicy policy);
  // The views to make, in this order, once the environment exists. Called
  // once; scripts for a view are queued from now on.
  void add_views(std::vector<ViewSpec> views);
  ~WebViews();
  WebViews(const WebViews&) = delete;
  WebViews& operator=(const WebViews&) = delete;

  // Whether the view of `label` exists.
  bool ready(std::string_view label) const;
  // Runs a script in the view's current page; queued until the view exists,
  // dropped for an unknown label.
  void run_script(std::string_view label, std::string script);
  // Shows or hides the view (a hidden view does not render).
  void set_visible(std::string_view label, bool visible);
  // Fits the view to its window's client area.
  void fit(std::string_view label);
  // The view's place and size inside its window, as the engine has them;
  // nothing before the view exists.
  std::optional<RECT> bounds(std::string_view label) const;
  // Lets the view's current page have the engine's developer tools and
  // opens them; the other views keep them off, and this one turns them off
  // again when the page goes. False when there is no such view or the
  // engine refuses.
  bool open_inspector(std::string_view label);
  // The desktop reports its network (`available`) or its loss: an attempt
  // at an unreachable page comes at once, though never sooner than the
  // first wait after the last attempt (windows::LoadRetry).
  void network_changed(bool available);
  // Posts a web message to the view's top document; dropped when the view
  // does not exist (yet).
  void post_message(std::string_view label, std::string_view text);
  // Closes every view and lets the environment go.
  void close_all();

  // The number of times the environment was asked for, for tests.
  int environments_made() const { return environments_made_; }

 private:
  struct View;
  WebViews(const Loader& loader, std::wstring user_data_folder, ViewPolicy policy);
  // For a completion handler: answers this object while it lives and has not
  // closed its views since the handler was made, else null.
  auto current_only() {
    return [watch = lifeline_.watch(), made_in = generation_]() -> WebViews* {
      WebViews* self = watch.get();
      return self != nullptr && self->generation_ == made_in ? self : nullptr;
    };
  }
  std::expected<void, std::string> make_environment();
  void make_view(std::size_t index);
  void configure(View& view);
  View* find(std::string_view label);
  const View* find(std::string_view label) const;
  void on_process_failed(View& view, COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  // The page of the view is gone: its developer tools are turned off and
  // the policy is told.
  void page_gone(View& view);

  const Loader& loader_;
  std::wstring user_data_folder_;
  ViewPolicy policy_;
  std::vector<std::unique_ptr<View>> views_;
  ComRef<ICoreWebView2Environment> environment_;
  // Bumped whenever the views are closed, so that a completion of an
  // earlier environment or view is ignored.
  int generation_ = 0;
  int environments_made_ = 0;
  bool rebuilding_ = false;
  // The first view's first navigation completed: no view waits any more.
  bool first_page_done_ = false;
  // Starts the view's first page if it still waits for it.
  void start_page(View& view);
  // Last, so that it ends before anything else goes.
  base::Lifeline<WebViews> lifeline_{*this};
};

}  // namespace velquor::platform::webview2
