/*
 * Runs the shell's main thread on Windows: a job queue woken by window messages, a host that
 * applies operations to windows by label, and the platform object whose steps the start sequence
 * calls. An operation goes from apply() into the job queue and is carried out from the message
 * loop, or held back until its window is attached. start_notifier() has to come before
 * page_desktop(), whose page services need the toast service, and open_web_profile() before
 * create_windows(), which hands the new windows to the views. Callbacks are wired up before the
 * shell or the views exist, so they test shell_ or views_ when they run. close_web() takes the web
 * side down in the reverse sense, users before what they use.
 */
#include "platform/webview2/webview2_platform.hpp"

#include <algorithm>

#include <commdlg.h>
#include <shobjidl.h>
#include <process.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "app/shell.hpp"
#include "app/startup.hpp"
#include "base/diagnostics.hpp"
#include "base/window_labels.hpp"
#include "platform/webview2/page_bridge.hpp"
#include "platform/webview2/shell_window.hpp"
#include "platform/webview2/user_input.hpp"
#include "platform/win32/installer_record.hpp"
#include "platform/win32/wide_text.hpp"

namespace velquor::platform::webview2 {

using base::Error;
using base::ErrorCategory;
using win32::to_utf8;
using win32::to_wide;

namespace {

// Lies in the range Windows leaves to applications, so no system message is mistaken for it. It
// carries no data: the jobs stay in the queue and the message only wakes the thread.
constexpr UINT kRunJobs = WM_APP + 1;

// Main comes first, then the pooled windows. The window host and the page operations are both
// built from this list, so they agree on which labels there are.
std::vector<std::string> window_labels() {
  std::vector<std::string> labels{std::string(base::kMain)};
  for (std::string_view label : base::kPooledLabels) labels.emplace_back(label);
  return labels;
}

// Holds what the start sequence owns of a service of win32/.
template <typename Port, typename Service>
class Holder final : public Port {
 public:
  // No call is forwarded: the service works by being alive, and destroying the port destroys it.
  explicit Holder(std::unique_ptr<Service> service) : service_(std::move(service)) {}

 private:
  std::unique_ptr<Service> service_;
};

// The hot keys the shell registered. Registration is all or nothing (a key
// another program holds ends the start), so the shell holds exactly the
// shortcuts it asked for, as long as this object lives.
class HeldHotKeys final : public ports::GlobalShortcuts {
 public:
  HeldHotKeys(std::unique_ptr<win32::GlobalShortcuts> keys, std::vector<ports::Shortcut> shortcuts)
      : keys_(std::move(keys)), shortcuts_(std::move(shortcuts)) {}

  // Answered from the list kept at registration, without asking Windows.
  bool holds(const ports::Shortcut& shortcut) const override {
    return std::ranges::find(shortcuts_, shortcut) != shortcuts_.end();
  }

 private:
  std::unique_ptr<win32::GlobalShortcuts> keys_;
  std::vector<ports::Shortcut> shortcuts_;
};

// The system's save dialog, owned by `owner`, starting with `file_name`.
// It asks before replacing a file and never changes the working folder.
std::optional<std::wstring> ask_save_path(HWND owner, std::wstring_view file_name) {
  // The buffer is both the offered name and the place for the answer. A name of 300 characters is
  // offered as its first 259, since MAX_PATH is 260 and one place is left for the terminator.
  std::wstring buffer(file_name.substr(0, MAX_PATH - 1));
  // Growing the string fills it with zeros, which terminates the offered name, and makes room for
  // a chosen path far longer than MAX_PATH.
  buffer.resize(32768);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<DWORD>(buffer.size());
  dialog.lpstrTitle = L"Save File";
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
  // Blocks in the dialog's own message loop, so jobs posted meanwhile can run before this returns.
  // Cancelling and failing both give false and both end as "no path".
  if (!GetSaveFileNameW(&dialog)) return std::nullopt;
  // Cuts the string at the terminator: a chosen path of 20 characters leaves a string of 20, not
  // one of 32768 with trailing zeros.
  buffer.resize(wcslen(buffer.c_str()));
  return buffer;
}

}  // namespace

// The message window belongs to the thread that creates it, and its messages are handled there, so
// this must be constructed on the main thread. If the window or the timers cannot be had, the
// pointer stays null, which post() and post_after() test.
MainThreadJobs::MainThreadJobs() {
  auto window = win32::MessageWindow::create(
      L"VelquorMainThreadJobs", win32::MessageWindow::Kind::MessageOnly,
      [this](UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != kRunJobs) return std::nullopt;
        run_waiting();
        return 0;
      });
  if (window) window_ = std::move(*window);
  if (auto timers = win32::Win32Timers::create()) timers_ = std::move(*timers);
}

void MainThreadJobs::post(std::function<void()> job) {
  {
    // The lock covers the queue alone and is released before the message is posted.
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  // Posted after the job is in the queue, so that the handler finds it. One message may serve
  // several posts: after three posts the first message runs all three jobs, and the other two find
  // the queue empty.
  if (window_) PostMessageW(window_->handle(), kRunJobs, 0, 0);
}

void MainThreadJobs::post_after(std::chrono::milliseconds wait, std::function<void()> job) {
  // The wait is raised to at least 1 ms before the cast to unsigned. A wait of 0 becomes 1, and so
  // does -5, which would otherwise wrap to an enormous number.
  if (timers_) timers_->start(static_cast<std::uint64_t>(std::max<std::chrono::milliseconds::rep>(wait.count(), 1)),
                              std::move(job));
}

// Empties the queue in the order of posting, including jobs that the running jobs add.
void MainThreadJobs::run_waiting() {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) return;
      // Taken out of the queue before it runs, so that a job which pumps messages and thereby
      // enters this function again cannot be run twice.
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs without the lock: a job may call post(), which would otherwise wait for a mutex its own
    // thread holds.
    job();
  }
}

Win32WindowHost::Win32WindowHost(std::vector<std::string> labels, MainThreadJobs& jobs)
    : labels_(std::move(labels)), jobs_(jobs) {}

// Looks in the fixed list, not in windows_, so a label exists before its window is made and after
// it is closed. Nothing changes the list after construction, so this needs no lock.
bool Win32WindowHost::exists(std::string_view label) const {
  for (const std::string& known : labels_) {
    if (known == label) return true;
  }
  return false;
}

// True means the operation was accepted, not that it has been carried out.
bool Win32WindowHost::apply(std::string_view label, ports::WindowOp op) {
  if (!exists(label)) return false;
  // The label is copied, since the caller's view of it may be gone when the job runs. The lambda
  // is mutable because carry_out() may move the operation onward.
  jobs_.post([this, name = std::string(label), op = std::move(op)]() mutable { carry_out(name, op); });
  return true;
}

void Win32WindowHost::attach(std::string label, HWND window) {
  // Takes ownership of the window, and must come before the loop: carry_out() looks the window up
  // in this list and would otherwise put the operation back among the early ones.
  windows_.emplace_back(label, win32::UniqueWindow(window));
  std::vector<std::pair<std::string, ports::WindowOp>> waiting;
  // Works on a list taken out of early_, and keeps the order on both sides. With Show for A,
  // SetTitle for B and Focus for A waiting, attaching A runs Show, then Focus, and leaves SetTitle
  // for B.
  for (auto& early : std::exchange(early_, {})) {
    if (early.first == label)
      carry_out(label, early.second);
    else
      waiting.push_back(std::move(early));
  }
  early_ = std::move(waiting);
}

// The handle is borrowed: the host destroys the window in close_all(), after which this gives null
// again.
HWND Win32WindowHost::window(std::string_view label) const {
  for (const auto& [known, window] : windows_) {
    if (known == label) return window.get();
  }
  return nullptr;
}

// A label whose window could not be made still passes exists(), so apply() goes on accepting its
// operations and carry_out() drops them.
void Win32WindowHost::all_attached() {
  made_ = true;
  early_.clear();
}

void Win32WindowHost::close_all() {
  // Operations still in the job queue may run after this. With closed_ set, no windows listed and
  // both pointers null, carry_out() returns without touching anything.
  closed_ = true;
  views_ = nullptr;
  desktop_ = nullptr;
  early_.clear();
  windows_.clear();
}

void Win32WindowHost::carry_out(const std::string& label, ports::WindowOp& op) {
  HWND window = nullptr;
  for (auto& [known, handle] : windows_) {
    if (known == label) window = handle.get();
  }
  const bool is_main = label == base::kMain;
  std::visit(
      [&](auto& operation) {
        using Op = std::decay_t<decltype(operation)>;
        if (window == nullptr) {
          // Not made yet: kept, in order, for when it is.
          if (!made_ && !closed_) early_.emplace_back(label, std::move(op));
          // The operation may just have been moved into early_, so `operation` must not be used
          // beyond this point.
          return;
        }
        if constexpr (std::is_same_v<Op, ports::EvalScript>) {
          // The views queue scripts until the view exists.
          if (views_ != nullptr) views_->run_script(label, std::move(operation.script));
        } else if constexpr (std::is_same_v<Op, ports::Show>) {
          // Read before ShowWindow changes it. Only a hidden window takes the show command of the
          // page operations; one already on screen gets SW_SHOW, which keeps its present size and
          // state.
          const bool hidden = !IsWindowVisible(window);
          ShowWindow(window, hidden && desktop_ != nullptr ? desktop_->show_command(label) : SW_SHOW);
          if (views_ != nullptr) views_->set_visible(label, true);
        } else if constexpr (std::is_same_v<Op, ports::Hide>) {
          ShowWindow(window, SW_HIDE);
          // A hidden pooled window stops rendering; main never does, since
          // its page raises the alerts.
          if (views_ != nullptr && !is_main) views_->set_visible(label, false);
        } else if constexpr (std::is_same_v<Op, ports::Unminimize>) {
          // SW_RESTORE would also shrink a maximized window to its normal size, so it is sent to a
          // minimized one only.
          if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
        } else if constexpr (std::is_same_v<Op, ports::Focus>) {
          // A hidden window is left alone, so a caller that wants it in front sends Show before
          // Focus.
          if (IsWindowVisible(window)) SetForegroundWindow(window);
        } else if constexpr (std::is_same_v<Op, ports::SetTitle>) {
          SetWindowTextW(window, to_wide(operation.title).c_str());
        }
      },
      op);
}

// windows_ keeps a reference to jobs_, which is declared before it and therefore is built first
// and destroyed later.
WebView2Platform::WebView2Platform() : windows_(window_labels(), jobs_) {
  // The views and their handlers live in the main thread's apartment.
  com_ready_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

WebView2Platform::~WebView2Platform() {
  // The views are COM objects and have to be released before the apartment is left.
  close_web();
  // Balances only a successful start. S_FALSE, the answer for a thread that had COM already,
  // counts as success and needs its own CoUninitialize too.
  if (com_ready_) CoUninitialize();
}

// The windows, web views, events and folders of the page operations, and
// the images, menus, tray icons and notifications of pages. Should one of
// the latter services not be had (no toast service, no window for the
// icons), none of the four is offered and their kinds answer "plugin <kind>
// not found" (docs/windows.md).
app::DesktopPlatform::PageDesktop WebView2Platform::page_desktop(const base::Config& config) {
  image_files_.emplace(win32::PageImageFiles::default_root(config.identity.identifier));
  // The hooks look windows up by label at each call, so the menus can be made before any window is
  // attached.
  menu_display_.emplace(win32::Win32MenuDisplay::Hooks{
      .window_of = [this](std::string_view label) { return windows_.window(label); },
      .on_activate =
          [this](ports::Handle item) {
            // Null until open_web_profile() and again after close_web(); a choice made outside
            // that span is dropped.
            if (shell_ != nullptr) shell_->on_page_menu_item(item);
          },
      .recent_input =
          [this](std::string_view label) {
            const WindowState* state = state_of(windows_.window(label));
            return state != nullptr && state->input.recent();
          },
      .post = [this](std::function<void()> job) { jobs_.post(std::move(job)); },
  });
  // The views are passed as a function, not a pointer, because they are made later by
  // open_web_profile() and dropped by close_web().
  desktop_ops_ = std::make_unique<Win32DesktopOps>(
      window_labels(), [this](std::string_view label) { return windows_.window(label); },
      [this] { return views_.get(); });
  windows_.set_desktop(desktop_ops_.get());
  directories_ = std::make_unique<win32::Win32KnownDirectories>(config.identity.identifier);
  // The engine's version is the installed runtime's, which the loader
  // knows before any view exists; without a loader or a runtime the start
  // ends at the web profile anyway.
  if (!loader_) {
    // A failure is passed over here; open_web_profile() tries again and reports it. A loader
    // opened here is kept and used there.
    if (auto loader = Loader::open()) loader_.emplace(std::move(*loader));
  }
  if (loader_) {
    if (auto version = loader_->runtime_version()) engine_version_ = to_utf8(*version);
  }
  PageDesktop pages;
  // These are borrowed pointers into this object, which has to outlive whoever uses the result.
  pages.windows = desktop_ops_.get();
  pages.channel = desktop_ops_.get();
  pages.directories = directories_.get();
  if (!engine_version_.empty()) pages.framework_version = engine_version_;
  // Asked once, while the shell starts: Windows Installer's records in the
  // registry, no process waited on.
  package_type_ = win32::package_type_of_program();
  pages.package_type = package_type_;
  pages.services = page_services(config);
  return pages;
}

bridge::PageDesktopServices* WebView2Platform::page_services(const base::Config& config) {
  // Without start_notifier() having run there is no toast service to build on.
  if (!toasts_) return nullptr;
  auto trays = win32::PageTrays::create(
      [this](ports::Handle rid) {
        if (shell_ != nullptr) shell_->on_page_tray_icon(rid);
      },
      [this](ports::Handle item) {
        if (shell_ != nullptr) shell_->on_page_menu_item(item);
      });
  auto notes = win32::Win32PageNotifier::create(*toasts_, config.identity.identifier);
  ports::Timers* timers = jobs_.timers();
  // All three are checked while still in locals, so a failure leaves the members untouched. The
  // report names the first one missing, in the order icons, notifications, timers.
  if (!trays || !notes || timers == nullptr) {
    base::diagnose("pages' tray icons and notifications cannot be offered: " +
                   (!trays ? trays.error() : !notes ? notes.error() : std::string("no timers")));
    return nullptr;
  }
  page_trays_ = std::move(*trays);
  page_notes_ = std::move(*notes);
  // image_files_ and menu_display_ are dereferenced here, so page_desktop() has to fill them
  // before it calls this.
  page_desktop_ = std::make_unique<bridge::PageDesktopServices>(bridge::PageDesktopServices{
      image_decoder_, *image_files_, *menu_display_, *page_trays_, *page_notes_, *timers});
  return page_desktop_.get();
}

// Blocks until the job is done, so the job may refer to the caller's locals. It returns false only
// when the thread could not be started, in which case the job has not run.
bool WebView2Platform::run_on_new_thread(std::size_t stack_bytes, std::function<void()> job) {
  auto* owned = new std::function<void()>(std::move(job));
  const auto entry = [](void* argument) -> unsigned {
    auto* run = static_cast<std::function<void()>*>(argument);
    (*run)();
    return 0;
  };
  // _beginthreadex sets up the C runtime for the thread. The flag makes the size the reserved
  // address space; without it the number would be the memory committed at the start.
  const auto thread = reinterpret_cast<HANDLE>(_beginthreadex(
      nullptr, static_cast<unsigned>(stack_bytes), entry, owned, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (thread == nullptr) {
    delete owned;
    return false;
  }
  // No messages are handled during this wait, so a job that itself waited for something posted to
  // the main thread would never end.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  delete owned;
  return true;
}

std::unique_ptr<ports::Notifier> WebView2Platform::start_notifier(const base::Config& config) {
  // The process's identity, before any window exists: the task bar groups
  // the windows under it, and it is the toasts' sender and the Start-menu
  // shortcut's System.AppUserModel.ID, so that a toast's click comes back
  // to this program. It cannot fail for an identifier this short; where
  // the system lacks it (Wine), nothing else changes.
  SetCurrentProcessExplicitAppUserModelID(to_wide(config.identity.identifier).c_str());
  // Kept even when the notifier below cannot be made, since the pages' own notifications are built
  // on it as well.
  toasts_ = std::make_unique<win32::WinRtToastService>();
  auto notifier = win32::Win32Notifier::create(*toasts_);
  if (!notifier) {
    base::diagnose("notifications are off: " + notifier.error());
    return nullptr;
  }
  // Borrowed: the caller owns the notifier, which has to be alive whenever create_tray() or
  // close_web() uses this pointer.
  notifier_ = notifier->get();
  return std::move(*notifier);
}

std::expected<app::DesktopPlatform::InstanceStart, Error> WebView2Platform::start_single_instance(
    const base::Config& config, std::span<const std::string> launch_args,
    ports::SecondLaunchHandler on_second_launch) {
  std::error_code failed;
  // This overload reports through `failed` instead of throwing; an unreadable working folder is
  // handed over as an empty string and does not stop the start.
  const std::filesystem::path cwd = std::filesystem::current_path(failed);
  win32::Handover ours{std::vector<std::string>(launch_args.begin(), launch_args.end()),
                       failed ? std::string() : to_utf8(cwd.wstring())};
  auto started = win32::SingleInstance::start(
      {config.identity.identifier}, ours,
      [handler = std::move(on_second_launch)](const win32::Handover& later) { handler(later.argv, later.cwd); });
  if (!started) return std::unexpected(Error{ErrorCategory::SessionBus, started.error()});
  // An earlier instance took this launch. That is a result of its own, not an error, and no
  // instance object is made for it.
  if (std::holds_alternative<win32::SingleInstance::HandedOver>(*started)) return ports::HandedOver{0};
  return InstanceStart{std::make_unique<Holder<ports::SingleInstance, win32::SingleInstance>>(
      std::move(std::get<std::unique_ptr<win32::SingleInstance>>(*started)))};
}

std::expected<std::unique_ptr<ports::GlobalShortcuts>, Error> WebView2Platform::bind_shortcuts(
    std::span<const ports::ShortcutBinding> bindings, ports::ShortcutHandler handler) {
  std::vector<ports::Shortcut> shortcuts;
  for (const ports::ShortcutBinding& binding : bindings) shortcuts.push_back(binding.shortcut);
  auto registered = win32::GlobalShortcuts::register_all(shortcuts, std::move(handler));
  if (!registered) return std::unexpected(Error{ErrorCategory::Shortcuts, registered.error()});
  // The list is moved only now, after register_all() has read it.
  return std::unique_ptr<ports::GlobalShortcuts>(
      std::make_unique<HeldHotKeys>(std::move(*registered), std::move(shortcuts)));
}

std::expected<void, Error> WebView2Platform::open_display() {
  // A Windows session always has its desktop; nothing to open.
  return {};
}

std::expected<void, Error> WebView2Platform::open_web_profile(app::Shell& shell) {
  // Set before the first check, so the menu and tray callbacks made by page_desktop() can reach
  // the shell from here on.
  shell_ = &shell;
  if (!com_ready_) return std::unexpected(Error{ErrorCategory::WebProfile, "COM cannot be started"});
  if (!loader_) {
    auto loader = Loader::open();
    if (!loader) return std::unexpected(Error{ErrorCategory::WebProfile, loader.error()});
    loader_.emplace(std::move(*loader));
  }
  // The loader can be there without an installed runtime; asking for the version finds that out
  // before the folder and the views are set up.
  if (auto version = loader_->runtime_version(); !version)
    return std::unexpected(Error{ErrorCategory::WebProfile, version.error()});
  auto folder = user_data_folder(shell.config().identity.identifier);
  if (!folder) return std::unexpected(Error{ErrorCategory::WebProfile, folder.error()});
  auto views = WebViews::start(*loader_, std::move(*folder), view_policy(shell));
  if (!views) return std::unexpected(Error{ErrorCategory::WebProfile, views.error()});
  views_ = std::move(*views);
  windows_.set_views(views_.get());
  // The network's return brings an unreachable page's next attempt
  // forward. Without the system's network list (Wine) the attempts keep
  // their schedule, so its absence is not reported.
  if (auto watch = win32::NetworkWatch::start([this](bool available) {
        // The change is passed to the main thread, and views_ is tested when the job runs, because
        // close_web() may have dropped the views in between.
        jobs_.post([this, available] {
          if (views_) views_->network_changed(available);
        });
      }))
    network_ = std::move(*watch);
  return {};
}

// Most of these callbacks hold the shell by reference, so it has to outlive the views that keep
// the policy.
ViewPolicy WebView2Platform::view_policy(app::Shell& shell) {
  ViewPolicy policy;
  policy.document_start_script = page_api_script();
  policy.local_origin = shell.config().local_origin;
  policy.local_page = [&shell](std::string_view address) {
    const std::string_view origin = shell.config().local_origin;
    // Relies on the address starting with the local origin. What follows is cut at the first ? or
    // #: "/index.html?x=1#top" is served as "/index.html".
    std::string_view path = address.substr(origin.size());
    path = path.substr(0, path.find_first_of("?#"));
    const pages::LocalPage page = shell.pages().serve(path);
    return LocalReply{200, std::string(page.mime_type), std::string(page.body)};
  };
  policy.may_call = [&shell](std::string_view label, std::string_view source) {
    return may_call_bridge(shell, shell.config().local_origin, label, source);
  };
  policy.on_message = [&shell](std::string_view label, std::string_view source, std::string message) {
    return answer_message(shell, shell.config().local_origin, label, source, message);
  };
  policy.on_new_window = [&shell](std::string_view label, std::string_view source,
                                  std::string_view address, bool user_initiated) {
    // The site's own document may hand an address to the desktop, on a
    // gesture the engine reports; the shell's opener checks both again.
    const bridge::Caller caller{std::string(label), std::string(label), std::string(source)};
    (void)shell.open_external(caller, address,
                              user_initiated ? bridge::Gesture::User : bridge::Gesture::None);
  };
  policy.may_offer_download = [this, &shell](std::string_view label, std::string_view source) {
    // The engine reports no gesture with a download: the user's own press
    // in the view's window, just before, stands for it.
    const WindowState* state = state_of(windows_.window(label));
    // With no window state there is no press to stand for the gesture, and the download is refused
    // before the shell is asked.
    if (state == nullptr) return false;
    const bridge::Caller caller{std::string(label), std::string(label), std::string(source)};
    return shell.may_offer_download(caller, state->input.recent() ? bridge::Gesture::User : bridge::Gesture::None);
  };
  policy.choose_download_path = [this](std::string_view label, std::wstring_view file_name) {
    return ask_save_path(windows_.window(label), file_name);
  };
  policy.post = [this](std::function<void()> job) { jobs_.post(std::move(job)); };
  policy.post_after = [this](std::chrono::milliseconds wait, std::function<void()> job) {
    jobs_.post_after(wait, std::move(job));
  };
  policy.on_page_gone = [&shell](std::string_view label) { shell.on_page_gone(label); };
  policy.may_reload = [this](std::string_view label) {
    // Each label gets a budget of its own at its first request, so a view that keeps failing does
    // not use up another's reloads. The steady clock keeps changes of the system time out of the
    // count.
    for (auto& [known, budget] : budgets_) {
      if (known == label) return budget.try_take();
    }
    budgets_.emplace_back(std::string(label), windows::ReloadBudget([] { return std::chrono::steady_clock::now(); }));
    return budgets_.back().second.try_take();
  };
  // Ends the program: the line is written first, since request_exit() may not return.
  policy.on_failure = [this](std::string description) {
    base::write_error_line(std::string(app::kFatalPrefix) + "web profile: " + description);
    request_exit(app::kFatalStatus);
  };
  return policy;
}

int WebView2Platform::run_event_loop(std::function<void()> on_ready) {
  // Only queued here, so it runs inside the loop, where request_exit() can end the program through
  // the loop. Jobs posted earlier run before it.
  jobs_.post(std::move(on_ready));
  loop_running_ = true;
  MSG message;
  int status = 0;
  for (;;) {
    // The result has three cases: 0 for WM_QUIT, whose wParam is the exit status, -1 for an error,
    // which leaves the status at 0, and anything else for a message. The null window takes
    // messages for every window of this thread, the job window included.
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      status = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  loop_running_ = false;
  return status;
}

// Has to be called on the main thread, since PostQuitMessage addresses the calling thread's queue.
// It returns at once, and messages already posted are handled before the loop ends. Outside the
// loop, std::exit ends the process without unwinding the stack.
void WebView2Platform::request_exit(int status) {
  if (loop_running_) {
    PostQuitMessage(status);
    return;
  }
  std::exit(status);
}

void WebView2Platform::create_windows(app::Shell& shell) {
  std::vector<ViewSpec> specs;
  for (const base::WindowConfig& row : shell.config().windows) {
    auto state = std::make_unique<WindowState>();
    state->label = row.label;
    state->shell = &shell;
    state->on_size = [this, label = row.label] {
      // A window can change size before the views are there or after they are dropped, hence the
      // test.
      if (views_) views_->fit(label);
    };
    state->on_command = [this](HWND window, WPARAM wparam, LPARAM lparam) {
      return menu_display_ && menu_display_->on_command(window, wparam, lparam);
    };
    HWND window = make_shell_window(row, std::move(state));
    if (window == nullptr) {
      base::diagnose("the window " + row.label + " cannot be made");
      // One window that fails does not end the start: it gets no view, and the others are still
      // made.
      continue;
    }
    // Comes before attach(), which carries out the operations that arrived early; a Hide among
    // them then has the last word over the state at the start.
    show_at_start(window, row);
    windows_.attach(row.label, window);
    specs.push_back(ViewSpec{row.label, row.start_address, window,
                             row.start_load == base::StartLoad::AfterFirstWindow});
  }
  // Called after the last attach(), since operations still waiting are dropped here.
  windows_.all_attached();
  if (views_) views_->add_views(std::move(specs));
}

std::expected<std::unique_ptr<ports::Tray>, Error> WebView2Platform::create_tray(
    const ports::TraySpec& spec, ports::TrayHandlers handlers) {
  auto tray = win32::TrayIcon::create(
      win32::TrayIcon::Options{spec.tooltip, spec.icon.rgba, spec.icon.width, {}, {}, spec.menu},
      std::move(handlers.on_menu), std::move(handlers.on_icon));
  if (!tray) return std::unexpected(Error{ErrorCategory::Tray, tray.error()});
  // Making the icon object and putting it in the notification area are separate steps, and either
  // failure is reported as a tray error.
  if (auto added = (*tray)->add(); !added) return std::unexpected(Error{ErrorCategory::Tray, added.error()});
  // The notifier borrows the icon, so the caller, who owns it through the Holder, has to keep it
  // until close_web() detaches it. The pointer is taken before the next statement moves the owner
  // away.
  if (notifier_ != nullptr) notifier_->attach_tray(tray->get());
  return std::unique_ptr<ports::Tray>(
      std::make_unique<Holder<ports::Tray, win32::TrayIcon>>(std::move(*tray)));
}

void WebView2Platform::close_web() {
  // Goes first, so that no further network change is posted for views about to close.
  network_.reset();
  if (notifier_ != nullptr) notifier_->attach_tray(nullptr);
  // The views close while their windows still exist. The host then forgets its pointer to them and
  // destroys the windows, and only after that are the views themselves freed.
  if (views_) views_->close_all();
  windows_.close_all();
  views_.reset();
  shell_ = nullptr;
}

}  // namespace velquor::platform::webview2
