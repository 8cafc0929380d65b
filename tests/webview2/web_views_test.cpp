// The WebView2 layer against the test double of the loader DLL: the layer's
// own code, unchanged, making the environment and the views and carrying
// out the shell's policies on the engine's events.

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "double_control.hpp"
#include "platform/webview2/desktop_windows.hpp"
#include "platform/webview2/page_bridge.hpp"
#include "platform/webview2/user_input.hpp"
#include "platform/webview2/web_views.hpp"
#include "platform/webview2/webview2_platform.hpp"
#include "desktop/base64.hpp"
#include "platform/win32/known_directories.hpp"
#include "platform/win32/toast_service.hpp"
#include "win32_test_support.hpp"
#include "ports/known_directories.hpp"

namespace velquor::platform::webview2 {
namespace {

using win32::to_utf8;
using win32::to_wide;

// The double's controls, from the DLL the layer loaded.
struct Double {
  DoubleSettings* settings;
  DoubleRecord* record;
  DoubleResetFunction reset;
  DoubleRunFunction run;
  DoubleFireMessage message;
  DoubleFireNewWindow new_window;
  DoubleFireNavigation navigation;
  DoubleStartNavigation start;
  DoubleCompleteNavigation complete;
  DoubleFirePermission permission;
  DoubleFireDownload download;
  DoubleFireResource resource;
  DoubleFireProcessFailed failed;
  DoubleFireContentLoading content_loading;

  static Double& get() {
    static Double controls = [] {
      // Kept loaded for the whole run, so that its state outlives each
      // test's loader.
      HMODULE dll = LoadLibraryExW(kLoaderFile, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
      if (dll == nullptr) throw std::runtime_error("the loader double is missing");
      const auto find = [dll](const char* name) {
        return reinterpret_cast<void*>(GetProcAddress(dll, name));
      };
      Double d;
      d.settings = reinterpret_cast<DoubleControlFunction>(find("double_settings"))();
      d.record = reinterpret_cast<DoubleRecordFunction>(find("double_record"))();
      d.reset = reinterpret_cast<DoubleResetFunction>(find("double_reset"));
      d.run = reinterpret_cast<DoubleRunFunction>(find("double_run_pending"));
      d.message = reinterpret_cast<DoubleFireMessage>(find("double_fire_message"));
      d.new_window = reinterpret_cast<DoubleFireNewWindow>(find("double_fire_new_window"));
      d.navigation = reinterpret_cast<DoubleFireNavigation>(find("double_fire_navigation"));
      d.start = reinterpret_cast<DoubleStartNavigation>(find("double_start_navigation"));
      d.complete = reinterpret_cast<DoubleCompleteNavigation>(find("double_complete_navigation"));
      d.permission = reinterpret_cast<DoubleFirePermission>(find("double_fire_permission"));
      d.download = reinterpret_cast<DoubleFireDownload>(find("double_fire_download"));
      d.resource = reinterpret_cast<DoubleFireResource>(find("double_fire_resource"));
      d.failed = reinterpret_cast<DoubleFireProcessFailed>(find("double_fire_process_failed"));
      d.content_loading = reinterpret_cast<DoubleFireContentLoading>(find("double_fire_content_loading"));
      return d;
    }();
    return controls;
  }

  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    std::string text(record->log);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }
  // Where the first line starting with `prefix` is in the log; -1 when absent.
  int first_starting(const std::string& prefix) const {
    const auto lines = log();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].starts_with(prefix)) return static_cast<int>(i);
    }
    return -1;
  }
  // How many lines of the log start with `prefix`.
  int count_starting(const std::string& prefix) const {
    int found = 0;
    for (const std::string& line : log()) found += line.starts_with(prefix) ? 1 : 0;
    return found;
  }
  // Where `line` is in the log; -1 when absent.
  int position(const std::string& line) const {
    const auto lines = log();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == line) return static_cast<int>(i);
    }
    return -1;
  }
};

constexpr const char* kLabels[] = {"main", "aux-1", "aux-2", "aux-3"};
constexpr std::size_t labels_count = std::size(kLabels);
constexpr std::string_view kLocalOrigin = "velquor-app://localhost";
constexpr std::string_view kSiteRoot = "https://www.velquor.ai/";

// What the policy was asked, by the layer, with the engine's facts.
struct Asked {
  std::vector<std::string> may_call;
  std::vector<std::string> messages;
  struct NewWindow {
    std::string label, source, address;
    bool gesture;
  };
  std::vector<NewWindow> new_windows;
  std::vector<std::string> failures;
  // Downloads: whether the policy may offer them, what it was asked, the
  // jobs the layer posted, the dialogs asked and the user's answer.
  bool offer = false;
  std::vector<std::string> offers;
  std::vector<std::function<void()>> posted;
  std::vector<std::string> dialogs;
  std::optional<std::wstring> choice;
  bool reload_allowed = true;
  int reloads_asked = 0;
  std::vector<std::string> pages_gone;
  // The jobs the layer asked to run later, with their waits.
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
};

class WebViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d.reset();
    for (const char* label : kLabels) {
      windows.emplace_back(CreateWindowExW(0, L"STATIC", to_wide(label).c_str(), WS_OVERLAPPEDWINDOW, 0,
                                           0, 400, 300, nullptr, nullptr, nullptr, nullptr));
    }
    auto opened = Loader::open();
    ASSERT_TRUE(opened) << opened.error();
    loader.emplace(std::move(*opened));
  }

  ViewPolicy policy() {
    ViewPolicy p;
    p.document_start_script = "window.pageApi = 1;";
    p.local_origin = "velquor-app://localhost";
    p.local_page = [](std::string_view address) {
      return LocalReply{200, "text/html", "<p>" + std::string(address) + "</p>"};
    };
    p.may_call = [this](std::string_view label, std::string_view source) {
      asked.may_call.push_back(std::string(label) + " " + std::string(source));
      return source.starts_with(kSiteRoot);
    };
    p.on_message = [this](std::string_view label, std::string_view, std::string message) {
      asked.messages.push_back(std::string(label) + " " + message);
      return std::string("7:{\"ok\":null}");
    };
    p.on_new_window = [this](std::string_view label, std::string_view source, std::string_view address,
                             bool gesture) {
      asked.new_windows.push_back({std::string(label), std::string(source), std::string(address), gesture});
    };
    p.may_offer_download = [this](std::string_view label, std::string_view source) {
      asked.offers.push_back(std::string(label) + " " + std::string(source));
      return asked.offer;
    };
    p.choose_download_path = [this](std::string_view label, std::wstring_view file_name) {
      asked.dialogs.push_back(std::string(label) + " " + to_utf8(std::wstring(file_name)));
      return asked.choice;
    };
    p.post = [this](std::function<void()> job) { asked.posted.push_back(std::move(job)); };
    p.post_after = [this](std::chrono::milliseconds wait, std::function<void()> job) {
      asked.timers.emplace_back(wait, std::move(job));
    };
    p.clock = [this] { return now; };
    p.may_reload = [this](std::string_view) {
      ++asked.reloads_asked;
      return asked.reload_allowed;
    };
    p.on_failure = [this](std::string description) { asked.failures.push_back(std::move(description)); };
    p.on_page_gone = [this](std::string_view label) { asked.pages_gone.emplace_back(label); };
    return p;
  }

  // The environment and the four views, all made.
  std::unique_ptr<WebViews> start_all(const std::function<void(ViewPolicy&)>& adjust = {},
                                      bool others_start_later = false) {
    ViewPolicy p = policy();
    if (adjust) adjust(p);
    auto started = WebViews::start(*loader, L"C:\\data\\WebView2", std::move(p));
    EXPECT_TRUE(started) << (started ? "" : started.error());
    if (!started) return nullptr;
    std::vector<ViewSpec> specs;
    for (std::size_t i = 0; i < windows.size(); ++i)
      specs.push_back(ViewSpec{kLabels[i], std::string(kSiteRoot) + "dashboard?view=" + kLabels[i],
                               windows[i].get(), others_start_later && i > 0});
    (*started)->add_views(std::move(specs));
    d.run();
    return std::move(*started);
  }

  // Runs the jobs posted so far, and the timers' jobs so far.
  void run_posted() {
    for (auto& job : std::exchange(asked.posted, {})) job();
  }
  void run_timers() {
    for (auto& timer : std::exchange(asked.timers, {})) timer.second();
  }

  Double& d = Double::get();
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  std::vector<win32::UniqueWindow> windows;
  std::optional<Loader> loader;
  Asked asked;
};

TEST_F(WebViewsTest, FourViewsAreMadeInTableOrderInOneEnvironmentEachReadyBeforeItsFirstPage) {
  auto views = start_all();
  ASSERT_TRUE(views);
  EXPECT_EQ(d.record->environments, 1);
  EXPECT_EQ(std::wstring(d.record->user_data_folder), L"C:\\data\\WebView2");
  // The local origin's scheme, secure and with an authority.
  EXPECT_EQ(std::wstring(d.record->custom_scheme), L"velquor-app");
  ASSERT_EQ(d.record->views, 4);
  for (int i = 0; i < 4; ++i) {
    const std::string view = std::to_string(i);
    SCOPED_TRACE(kLabels[i]);
    EXPECT_TRUE(views->ready(kLabels[i]));
    const int controller = d.position(view + ":controller " + kLabels[i]);
    ASSERT_GE(controller, 0);
    const int script = d.position(view + ":script " + std::to_string(std::strlen("window.pageApi = 1;")));
    const int navigate = d.position(view + ":navigate " + std::string(kSiteRoot) + "dashboard?view=" + kLabels[i]);
    ASSERT_GE(script, 0);
    // The page script first: the first page must already have it. The
    // first navigation of the view is to its own address.
    EXPECT_LT(script, navigate);
    EXPECT_EQ(d.first_starting(view + ":navigate "), navigate);
    // Every handler is in place before the first navigation too.
    for (const char* event : {"NavigationStarting", "NewWindowRequested", "PermissionRequested",
                              "WebResourceRequested", "WebMessageReceived", "ProcessFailed",
                              "DownloadStarting", "ContentLoading", "NavigationCompleted"}) {
      const int added = d.position(view + ":add " + event);
      EXPECT_GE(added, 0) << event;
      EXPECT_LT(added, navigate) << event;
    }
    EXPECT_GE(d.position(view + ":filter velquor-app://localhost/*"), 0);
    for (const char* setting : {"AreHostObjectsAllowed 0", "IsWebMessageEnabled 1",
                                "AreDefaultContextMenusEnabled 0", "IsStatusBarEnabled 0",
                                "AreDevToolsEnabled 0", "AllowExternalDrop 0"})
      EXPECT_LT(d.position(view + ":" + setting), navigate) << setting;
    // The next view is asked for only once this one exists.
    if (i > 0) {
      EXPECT_GT(controller, d.position(std::to_string(i - 1) + ":controller " + kLabels[i - 1]));
      EXPECT_GT(controller, d.position(std::to_string(i - 1) + ":add ProcessFailed"));
    }
  }
  EXPECT_TRUE(asked.failures.empty());
}

TEST_F(WebViewsTest, ViewsThatStartLaterLoadAfterTheFirstPageOrWhenFirstUsed) {
  auto views = start_all({}, /*others_start_later=*/true);
  ASSERT_TRUE(views);
  const auto navigations = [&](int i) {
    return d.count_starting(std::to_string(i) + ":navigate " + std::string(kSiteRoot) + "dashboard?view=" +
                            kLabels[i]);
  };
  EXPECT_EQ(navigations(0), 1);
  for (int i = 1; i < 4; ++i) {
    EXPECT_TRUE(views->ready(kLabels[i]));
    EXPECT_EQ(navigations(i), 0) << kLabels[i];
  }
  // A script for a waiting view loads its page first.
  views->run_script(kLabels[2], "document.title = 'x';");
  EXPECT_EQ(navigations(2), 1);
  EXPECT_LT(d.position("2:navigate " + std::string(kSiteRoot) + "dashboard?view=" + kLabels[2]),
            d.position("2:execute document.title = 'x';"));

  // The first view's first page completes, loaded or not: the rest start,
  // each once.
  DoubleOutcome outcome{};
  d.complete(0, 1, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(navigations(i), 1) << kLabels[i];
  d.start(0, L"https://www.velquor.ai/dashboard?again", 7, &outcome);
  d.complete(0, 7, TRUE, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 200);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(navigations(i), 1) << kLabels[i];
}

TEST_F(WebViewsTest, ScriptsForAViewWaitUntilItExistsAndUnknownLabelsAreDropped) {
  auto started = WebViews::start(*loader, L"C:\\data\\WebView2", policy());
  ASSERT_TRUE(started);
  std::vector<ViewSpec> specs{{"main", "https://www.velquor.ai/dashboard", windows[0].get()}};
  (*started)->add_views(std::move(specs));
  (*started)->run_script("main", "first()");
  (*started)->run_script("nobody", "lost()");
  EXPECT_FALSE((*started)->ready("main"));
  d.run();
  const int navigate = d.position("0:navigate https://www.velquor.ai/dashboard");
  const int executed = d.position("0:execute first()");
  ASSERT_GE(navigate, 0);
  EXPECT_GT(executed, navigate);
  EXPECT_EQ(d.position("0:execute lost()"), -1);
}

TEST_F(WebViewsTest, TheLocalOriginIsAnsweredFromMemoryAndNothingElseIs) {
  auto views = start_all();
  ASSERT_TRUE(views);
  struct Case {
    const wchar_t* uri;
    bool answered;
  };
  const Case cases[] = {
      {L"velquor-app://localhost/index.html", true},
      {L"velquor-app://localhost/blank.html?x=1", true},
      {L"velquor-app://localhost.evil/index.html", false},
      {L"velquor-app://localhostx/", false},
      {L"https://www.velquor.ai/velquor-app://localhost/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.uri));
    DoubleOutcome outcome{};
    d.resource(0, c.uri, &outcome);
    EXPECT_EQ(outcome.responded != FALSE, c.answered);
    if (!c.answered) continue;
    EXPECT_EQ(outcome.status, 200);
    EXPECT_EQ(std::wstring(outcome.headers), L"Content-Type: text/html");
    const std::string expected = "<p>" + to_utf8(c.uri) + "</p>";
    EXPECT_EQ(std::string(outcome.body, outcome.body_size), expected);
  }
}

TEST_F(WebViewsTest, AMessageIsReadOnlyWhenTheEnginesSourceMayCall) {
  auto views = start_all();
  ASSERT_TRUE(views);
  struct Case {
    const wchar_t* source;
    bool read;
  };
  const Case cases[] = {
      {L"https://www.velquor.ai/dashboard", true},
      {L"https://evil.example/https://www.velquor.ai/", false},
      {L"https://www.velquor.ai.evil.example/", false},
      {L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.source));
    const int reads_before = d.record->body_reads;
    const std::size_t messages_before = asked.messages.size();
    DoubleOutcome outcome{};
    // The message claims to come from the site; only the engine's Source counts.
    d.message(1, c.source, L"{\"id\":7,\"op\":\"emit\",\"name\":\"x\",\"from\":\"https://www.velquor.ai/\"}",
              &outcome);
    ASSERT_FALSE(asked.may_call.empty());
    EXPECT_EQ(asked.may_call.back(), "aux-1 " + to_utf8(c.source));
    EXPECT_EQ(d.record->body_reads - reads_before, c.read ? 1 : 0);
    EXPECT_EQ(asked.messages.size() - messages_before, c.read ? 1u : 0u);
    EXPECT_EQ(std::wstring(outcome.posted), c.read ? L"7:{\"ok\":null}" : L"");
  }
}

TEST_F(WebViewsTest, NoWindowFileNavigationPermissionOrDownloadGetsThrough) {
  auto views = start_all();
  ASSERT_TRUE(views);

  struct NewWindowCase {
    const wchar_t* uri;
    BOOL gesture;
  };
  for (const NewWindowCase& c : {NewWindowCase{L"https://news.example/a", TRUE},
                                 NewWindowCase{L"https://news.example/b", FALSE}}) {
    DoubleOutcome outcome{};
    d.new_window(2, c.uri, c.gesture, &outcome);
    // Handled without a new view: the engine makes no window.
    EXPECT_TRUE(outcome.handled);
    ASSERT_FALSE(asked.new_windows.empty());
    const auto& got = asked.new_windows.back();
    EXPECT_EQ(got.label, "aux-2");
    EXPECT_EQ(got.source, std::string(kSiteRoot) + "dashboard?view=aux-2");
    EXPECT_EQ(got.address, to_utf8(c.uri));
    EXPECT_EQ(got.gesture, c.gesture != FALSE);
  }

  struct NavigationCase {
    const wchar_t* uri;
    bool cancelled;
  };
  for (const NavigationCase& c : {NavigationCase{L"file:///C:/Windows/win.ini", true},
                                  NavigationCase{L"FILE://server/share/x.html", true},
                                  NavigationCase{L"https://www.velquor.ai/file:/x", false},
                                  NavigationCase{L"velquor-app://localhost/index.html", false}}) {
    DoubleOutcome outcome{};
    d.navigation(0, c.uri, &outcome);
    EXPECT_EQ(outcome.cancelled != FALSE, c.cancelled) << to_utf8(c.uri);
  }

  for (int view = 0; view < 4; ++view) {
    DoubleOutcome permission{};
    d.permission(view, &permission);
    EXPECT_EQ(permission.permission_state, COREWEBVIEW2_PERMISSION_STATE_DENY);
    DoubleOutcome download{};
    d.download(view, L"C:\\Users\\u\\Downloads\\report.pdf", &download);
    EXPECT_TRUE(download.cancelled);
    EXPECT_FALSE(download.deferred);
    EXPECT_EQ(std::wstring(download.result_path), L"");
  }
}

TEST_F(WebViewsTest, ADownloadIsAskedInTheSaveDialogOnlyWhenThePolicyOffersIt) {
  auto views = start_all();
  ASSERT_TRUE(views);
  const std::string caller = "aux-1 " + std::string(kSiteRoot) + "dashboard?view=aux-1";

  // Not offered (no recent press in the window, or not the site's
  // document): cancelled in the event itself, no dialog, no path put.
  DoubleOutcome refused{};
  d.download(1, L"C:\\Users\\u\\Downloads\\report.pdf", &refused);
  EXPECT_TRUE(refused.handled);
  EXPECT_TRUE(refused.cancelled);
  EXPECT_FALSE(refused.deferred);
  EXPECT_EQ(std::wstring(refused.result_path), L"");
  EXPECT_EQ(asked.offers, std::vector<std::string>{caller});
  EXPECT_TRUE(asked.posted.empty());
  EXPECT_TRUE(asked.dialogs.empty());

  // Offered: the download waits on its deferral; the dialog is asked from
  // the posted job, never inside the event, with the suggested file name
  // alone; the answer is the path, or a cancel.
  asked.offer = true;
  struct Case {
    const wchar_t* suggested;
    std::optional<std::wstring> choice;
    std::string dialog;
  };
  const Case cases[] = {
      {L"C:\\Users\\u\\Downloads\\report.pdf", L"D:\\mine\\r.pdf", "aux-1 report.pdf"},
      {L"C:\\Users\\u\\Downloads\\report.pdf", std::nullopt, "aux-1 report.pdf"},
      {L"C:\\Users\\u\\Downloads/..\\..\\evil.exe", L"", "aux-1 evil.exe"},
      {L"C:\\Users\\u\\Downloads\\", L"D:\\x", "aux-1 download"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    DoubleOutcome outcome{};
    d.download(1, c.suggested, &outcome);
    EXPECT_TRUE(outcome.handled);
    EXPECT_TRUE(outcome.deferred);
    EXPECT_FALSE(outcome.completed);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_TRUE(asked.dialogs.empty());
    ASSERT_EQ(asked.posted.size(), 1u);

    asked.choice = c.choice;
    for (auto& job : std::exchange(asked.posted, {})) job();
    EXPECT_EQ(asked.dialogs, std::vector<std::string>{c.dialog});
    EXPECT_TRUE(outcome.completed);
    const bool saved = c.choice && !c.choice->empty();
    EXPECT_EQ(outcome.cancelled != FALSE, !saved);
    EXPECT_EQ(std::wstring(outcome.result_path), saved ? *c.choice : std::wstring(L""));
    asked.dialogs.clear();
  }
}

TEST(UserInputTest, PressesInTheWindowOrItsViewAreGesturesForFiveSeconds) {
  struct Case {
    UINT message;
    WPARAM wparam;
    bool press;
  };
  const Case cases[] = {
      {WM_LBUTTONDOWN, 0, true},   {WM_RBUTTONDOWN, 0, true},   {WM_KEYDOWN, VK_RETURN, true},
      {WM_SYSKEYDOWN, VK_F10, true},
      {WM_PARENTNOTIFY, MAKEWPARAM(WM_LBUTTONDOWN, 0), true},
      {WM_PARENTNOTIFY, MAKEWPARAM(WM_POINTERDOWN, 0), true},
      {WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, 0), false},
      {WM_MOUSEMOVE, 0, false},    {WM_MOUSEWHEEL, 0, false},   {WM_LBUTTONUP, 0, false},
      {WM_KEYUP, VK_RETURN, false}, {WM_SETFOCUS, 0, false},    {WM_ACTIVATE, WA_ACTIVE, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_user_press(c.message, c.wparam), c.press) << std::hex << c.message << " " << c.wparam;

  RecentInput input;
  const auto start = RecentInput::Clock::now();
  EXPECT_FALSE(input.recent(start));
  input.note(start);
  EXPECT_TRUE(input.recent(start + std::chrono::seconds(5)));
  EXPECT_FALSE(input.recent(start + std::chrono::seconds(5) + std::chrono::milliseconds(1)));
}

TEST_F(WebViewsTest, EachEndedProcessIsHandledByItsKind) {
  auto views = start_all();
  ASSERT_TRUE(views);
  // A renderer reloads while the budget allows it.
  d.failed(1, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  EXPECT_EQ(d.record->reloads, 1);
  asked.reload_allowed = false;
  d.failed(1, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  EXPECT_EQ(d.record->reloads, 1);
  EXPECT_EQ(asked.reloads_asked, 2);
  // A helper process is the engine's to restart.
  d.failed(0, COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED);
  EXPECT_EQ(d.record->environments, 1);
  // The browser process: the environment and all four views again, once,
  // though every view reports it.
  for (int view = 0; view < 4; ++view)
    d.failed(view, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  EXPECT_EQ(d.record->environments, 2);
  for (int view = 0; view < 4; ++view) EXPECT_GE(d.position(std::to_string(view) + ":close"), 0);
  d.run();
  EXPECT_EQ(d.record->views, 8);
  for (const char* label : kLabels) EXPECT_TRUE(views->ready(label)) << label;
  EXPECT_GE(d.position("7:navigate " + std::string(kSiteRoot) + "dashboard?view=aux-3"), 0);
  EXPECT_TRUE(asked.failures.empty());
}

constexpr const char* kUnreachable = "velquor-app://localhost/unreachable.html?";

// Each WebErrorStatus the engine may end a failed top-level navigation
// with: the unreachable page with its reason, or nothing.
TEST_F(WebViewsTest, OnlyASiteThatCannotBeReachedShowsTheUnreachablePage) {
  struct Case {
    const char* name;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
    bool download;
    const char* reason;  // null: no page, no attempt
  } cases[] = {
      {"unknown", COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, false, nullptr},
      {"common name", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT, false, "tls"},
      {"expired", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, false, "tls"},
      {"client certificate", COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS, false, "tls"},
      {"revoked", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED, false, "tls"},
      {"invalid certificate", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, false, "tls"},
      {"server unreachable", COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE, false, "network"},
      {"timeout", COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, false, "timeout"},
      {"invalid response", COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE, false, "network"},
      {"aborted", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, false, "network"},
      {"aborted by a download", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, true, nullptr},
      {"reset", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, false, "network"},
      {"disconnected", COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, false, "offline"},
      {"cannot connect", COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, false, "refused"},
      {"name not resolved", COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, false, "dns"},
      {"cancelled", COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, false, nullptr},
      {"redirect failed", COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED, false, "network"},
      {"unexpected", COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR, false, "network"},
      {"credentials", COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED, false, nullptr},
      {"proxy credentials", COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED, false, "network"},
  };
  auto views = start_all();
  ASSERT_TRUE(views);
  UINT64 id = 100;
  int pages = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoubleOutcome outcome{};
    d.start(1, L"https://www.velquor.ai/chart?s=A&b=1", ++id, &outcome);
    if (c.download) d.download(1, L"C:\\Users\\me\\Downloads\\list.csv", &outcome);
    d.complete(1, id, FALSE, c.status, 0);
    run_posted();
    const int shown = d.count_starting(std::string("1:navigate ") + kUnreachable);
    if (c.reason == nullptr) {
      EXPECT_EQ(shown, pages);
      EXPECT_TRUE(asked.timers.empty());
      continue;
    }
    EXPECT_EQ(shown, ++pages);
    EXPECT_EQ(d.log().back(), std::string("1:navigate ") + kUnreachable + "reason=" + c.reason +
                                  "&retry=2&url=https%3A%2F%2Fwww.velquor.ai%2Fchart%3Fs%3DA%26b%3D1");
    ASSERT_EQ(asked.timers.size(), 1u);
    EXPECT_EQ(asked.timers[0].first, std::chrono::milliseconds(2000));
    // A page that loads ends it: the attempt does nothing when it comes.
    d.start(1, L"https://www.velquor.ai/chart?s=B", ++id, &outcome);
    d.complete(1, id, TRUE, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 200);
    now += std::chrono::seconds(2);
    run_timers();
    EXPECT_EQ(d.count_starting("1:navigate https://www.velquor.ai/chart?s=A"), 0);
  }
}

// The attempts come on the schedule, each failure in a row waiting twice
// as long, and the unreachable page's own load is none of the site's.
TEST_F(WebViewsTest, TheUnreachableSiteIsTriedAgainUntilItLoads) {
  auto views = start_all();
  ASSERT_TRUE(views);
  const std::wstring dashboard = L"https://www.velquor.ai/dashboard?desktop=1";
  const std::string retried = "0:navigate https://www.velquor.ai/dashboard?desktop=1";
  DoubleOutcome outcome{};
  d.start(0, dashboard.c_str(), 1, &outcome);
  d.complete(0, 1, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, 0);
  // Shown from the loop, not inside the engine's event.
  EXPECT_EQ(d.count_starting(std::string("0:navigate ") + kUnreachable), 0);
  run_posted();
  ASSERT_EQ(d.count_starting(std::string("0:navigate ") + kUnreachable + "reason=dns&retry=2&"), 1);
  // The page itself loads.
  const std::string page = d.log().back().substr(std::string("0:navigate ").size());
  d.start(0, to_wide(page).c_str(), 2, &outcome);
  d.complete(0, 2, TRUE, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 200);
  ASSERT_EQ(asked.timers.size(), 1u);
  EXPECT_EQ(asked.timers[0].first, std::chrono::milliseconds(2000));
  now += std::chrono::seconds(2);
  run_timers();
  EXPECT_EQ(d.count_starting(retried), 1);

  // It fails again: four seconds, then eight.
  d.start(0, dashboard.c_str(), 3, &outcome);
  d.complete(0, 3, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, 0);
  run_posted();
  EXPECT_EQ(d.count_starting(std::string("0:navigate ") + kUnreachable + "reason=timeout&retry=4&"), 1);
  ASSERT_EQ(asked.timers.size(), 1u);
  EXPECT_EQ(asked.timers[0].first, std::chrono::milliseconds(4000));
  // A timer that fires early waits for the rest.
  now += std::chrono::seconds(1);
  run_timers();
  EXPECT_EQ(d.count_starting(retried), 1);
  ASSERT_EQ(asked.timers.size(), 1u);
  EXPECT_EQ(asked.timers[0].first, std::chrono::milliseconds(3000));
  now += std::chrono::seconds(3);
  run_timers();
  EXPECT_EQ(d.count_starting(retried), 2);
  d.start(0, dashboard.c_str(), 4, &outcome);
  d.complete(0, 4, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, 0);
  run_posted();
  ASSERT_EQ(asked.timers.size(), 1u);
  EXPECT_EQ(asked.timers[0].first, std::chrono::milliseconds(8000));
  now += std::chrono::seconds(8);
  run_timers();
  EXPECT_EQ(d.count_starting(retried), 3);

  // The site answers: the next failure starts from two seconds again.
  d.start(0, dashboard.c_str(), 5, &outcome);
  d.complete(0, 5, TRUE, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 200);
  d.start(0, dashboard.c_str(), 6, &outcome);
  d.complete(0, 6, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, 0);
  run_posted();
  ASSERT_EQ(asked.timers.size(), 1u);
  EXPECT_EQ(asked.timers[0].first, std::chrono::milliseconds(2000));
}

// The desktop's network coming back brings the waiting attempt forward,
// never sooner than the first wait after the last attempt.
TEST_F(WebViewsTest, TheNetworkComingBackBringsTheAttemptForward) {
  auto views = start_all();
  ASSERT_TRUE(views);
  const std::wstring dashboard = L"https://www.velquor.ai/dashboard?desktop=1";
  const std::string retried = "0:navigate https://www.velquor.ai/dashboard?desktop=1";
  DoubleOutcome outcome{};
  UINT64 id = 0;
  // Three failures in a row: the next attempt is 8 s away.
  for (int failure = 0; failure < 3; ++failure) {
    d.start(0, dashboard.c_str(), ++id, &outcome);
    d.complete(0, id, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, 0);
    run_posted();
    ASSERT_EQ(asked.timers.size(), 1u);
    if (failure == 2) break;
    now += asked.timers[0].first;
    run_timers();
  }
  EXPECT_EQ(asked.timers[0].first, std::chrono::milliseconds(8000));
  EXPECT_EQ(d.count_starting(retried), 2);
  // The loss of the network changes nothing.
  views->network_changed(false);
  EXPECT_EQ(asked.timers.size(), 1u);
  // Back half a second after the last attempt: 1.5 s more, not 7.5.
  now += std::chrono::milliseconds(500);
  views->network_changed(true);
  ASSERT_EQ(asked.timers.size(), 2u);
  EXPECT_EQ(asked.timers[1].first, std::chrono::milliseconds(1500));
  now += std::chrono::milliseconds(1500);
  run_timers();  // the replaced 8 s timer does nothing
  EXPECT_EQ(d.count_starting(retried), 3);
  // Back again while nothing waits: nothing.
  views->network_changed(true);
  EXPECT_TRUE(asked.timers.empty());
}

TEST_F(WebViewsTest, ReplacedCancelledAndLocalNavigationsShowNothingAndAServerErrorStays) {
  auto views = start_all();
  ASSERT_TRUE(views);
  const auto pages_shown = [&] { return d.count_starting(std::string("2:navigate ") + kUnreachable); };
  DoubleOutcome outcome{};
  // A newer navigation replaces the older one, which then fails: nothing.
  d.start(2, L"https://www.velquor.ai/a", 1, &outcome);
  d.start(2, L"https://www.velquor.ai/b", 2, &outcome);
  d.complete(2, 1, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, 0);
  run_posted();
  EXPECT_EQ(pages_shown(), 0);
  EXPECT_TRUE(asked.timers.empty());
  // A failure whose page is not shown yet when the view goes elsewhere.
  d.complete(2, 2, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, 0);
  d.start(2, L"https://www.velquor.ai/c", 3, &outcome);
  run_posted();
  run_timers();
  EXPECT_EQ(pages_shown(), 0);
  EXPECT_EQ(d.count_starting("2:navigate https://www.velquor.ai/b"), 0);
  d.complete(2, 3, TRUE, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 200);
  // The shell's own refusal of a file: address.
  d.start(2, L"file:///C:/Windows/win.ini", 4, &outcome);
  EXPECT_TRUE(outcome.cancelled);
  d.complete(2, 4, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0);
  // A local page is never tried again.
  d.start(2, L"velquor-app://localhost/blank.html", 5, &outcome);
  d.complete(2, 5, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, 0);
  run_posted();
  EXPECT_EQ(pages_shown(), 0);
  EXPECT_TRUE(asked.timers.empty());

  // A 5xx answer stays on screen (it may be the site's own notice) and is
  // tried again behind it.
  d.start(2, L"https://www.velquor.ai/chart", 6, &outcome);
  d.complete(2, 6, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 503);
  run_posted();
  EXPECT_EQ(pages_shown(), 0);
  ASSERT_EQ(asked.timers.size(), 1u);
  EXPECT_EQ(asked.timers[0].first, std::chrono::milliseconds(2000));
  now += std::chrono::seconds(2);
  run_timers();
  EXPECT_EQ(d.count_starting("2:navigate https://www.velquor.ai/chart"), 1);
}

TEST_F(WebViewsTest, ALoaderWithoutARuntimeOrAnEnvironmentIsReportedAsSuch) {
  d.settings->runtime_installed = FALSE;
  auto version = loader->runtime_version();
  ASSERT_FALSE(version);
  EXPECT_EQ(version.error(), "the WebView2 runtime is not installed");
  d.settings->runtime_installed = TRUE;
  EXPECT_EQ(loader->runtime_version().value_or(L""), L"120.0.2210.91");

  // Refused at once, and refused in the completion.
  d.settings->create_result = E_ACCESSDENIED;
  auto refused = WebViews::start(*loader, L"C:\\data\\WebView2", policy());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the WebView2 environment cannot be created (0x80070005)");

  d.settings->create_result = S_OK;
  d.settings->environment_result = E_FAIL;
  auto later = WebViews::start(*loader, L"C:\\data\\WebView2", policy());
  ASSERT_TRUE(later);
  d.run();
  ASSERT_EQ(asked.failures.size(), 1u);
  EXPECT_EQ(asked.failures[0], "the WebView2 environment cannot be created (0x80004005)");
}

TEST(UserDataFolderTest, OneFolderUnderTheUsersLocalApplicationData) {
  PWSTR known = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known)));
  const std::wstring local(known);
  CoTaskMemFree(known);
  auto folder = user_data_folder("ai.velquor.desktop");
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, local + L"\\ai.velquor.desktop\\WebView2");
}

// The page operations' side of the views: the calling view's bounds, its
// developer tools for its current page only, and events posted to the
// view they are for.
TEST_F(WebViewsTest, PageOperationsReachTheirOwnViewOnly) {
  auto views = start_all();
  ASSERT_TRUE(views);
  const std::vector<std::string> labels(std::begin(kLabels), std::end(kLabels));
  Win32DesktopOps ops{labels,
                      [this](std::string_view label) {
                        for (std::size_t i = 0; i < labels_count; ++i)
                          if (label == kLabels[i]) return windows[i].get();
                        return HWND{};
                      },
                      [&views] { return views.get(); }};

  // The bounds the view was fitted to: the window's client area.
  SetWindowPos(windows[2].get(), nullptr, 0, 0, 520, 410, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  views->fit("aux-2");
  RECT client{};
  GetClientRect(windows[2].get(), &client);
  const auto bounds = ops.webview_bounds("aux-2");
  ASSERT_TRUE(bounds);
  EXPECT_EQ(bounds->x, 0);
  EXPECT_EQ(bounds->y, 0);
  EXPECT_EQ(bounds->width, client.right);
  EXPECT_EQ(bounds->height, client.bottom);

  // An event goes to its view's top document only, marked as an event.
  ops.push("aux-1", R"({"listeners":[3],"event":"tick","payload":1,"source":"main"})");
  EXPECT_GE(d.position(R"(1:post event:{"listeners":[3],"event":"tick","payload":1,"source":"main"})"), 0);
  for (const char* other : {"0:post", "2:post", "3:post"}) EXPECT_EQ(d.first_starting(other), -1) << other;
  ops.push("popup", "{}");
  EXPECT_EQ(d.first_starting("0:post"), -1);

  // The developer tools: this view only, and off again when its page goes.
  const int settings_before = d.first_starting("2:AreDevToolsEnabled 1");
  EXPECT_EQ(settings_before, -1);
  EXPECT_EQ(ops.toggle_inspector("aux-2"), std::optional<bool>(true));
  const int enabled = d.position("2:AreDevToolsEnabled 1");
  const int opened = d.position("2:devtools");
  ASSERT_GE(enabled, 0);
  EXPECT_GT(opened, enabled);
  for (const char* other : {"0:AreDevToolsEnabled 1", "1:AreDevToolsEnabled 1", "3:AreDevToolsEnabled 1",
                            "0:devtools", "1:devtools", "3:devtools"})
    EXPECT_EQ(d.position(other), -1) << other;

  asked.pages_gone.clear();
  d.content_loading(2);
  EXPECT_EQ(asked.pages_gone, std::vector<std::string>{"aux-2"});
  const auto lines = d.log();
  EXPECT_EQ(lines.back(), "2:AreDevToolsEnabled 0");
  // A renderer that ends takes its page with it too; a view whose page
  // had no tools is left as it was.
  const auto lines_before = d.log().size();
  d.failed(1, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  EXPECT_EQ(asked.pages_gone, (std::vector<std::string>{"aux-2", "aux-1"}));
  const auto after = d.log();
  EXPECT_EQ(std::count(after.begin() + static_cast<std::ptrdiff_t>(lines_before), after.end(),
                       "1:AreDevToolsEnabled 0"),
            0);
}

// A page call of each kind the platform serves, through the layer and the
// real shell, reaches its service.
TEST_F(WebViewsTest, APageCallOfEachServedKindReachesItsService) {
  fake::FakeNotifier notifier;
  fake::ScratchDir scratch;
  fake::FakeWindowHost host;
  fake::FakeExit exit;
  fake::FakeOpener opener;
  fake::FakeSystem system;
  system.dir = scratch.path();
  auto context = app::build_context(win32::testing::kSite);
  ASSERT_TRUE(context) << context.error();
  const std::string identifier = context->config.identity.identifier;

  std::unique_ptr<WebViews> views;
  const std::vector<std::string> labels(std::begin(kLabels), std::end(kLabels));
  Win32DesktopOps ops{labels,
                      [this](std::string_view label) {
                        for (std::size_t i = 0; i < labels_count; ++i)
                          if (label == kLabels[i]) return windows[i].get();
                        return HWND{};
                      },
                      [&views] { return views.get(); }};
  win32::Win32KnownDirectories directories(identifier);
  // Pages' images, menus, tray icons and notifications by their Windows
  // services, as the platform offers them.
  win32::WicImageDecoder decoder;
  win32::PageImageFiles image_files(scratch.path() / "page-images");
  win32::Win32MenuDisplay menus(win32::Win32MenuDisplay::Hooks{
      .window_of = [](std::string_view) { return HWND{}; },
      .on_activate = [](ports::Handle) {},
      .recent_input = [](std::string_view) { return false; },
      .post = [](std::function<void()> job) { job(); },
  });
  auto trays = win32::PageTrays::create([](ports::Handle) {}, [](ports::Handle) {});
  ASSERT_TRUE(trays) << trays.error();
  win32::WinRtToastService toasts;
  auto notes = win32::Win32PageNotifier::create(toasts, identifier);
  ASSERT_TRUE(notes) << notes.error();
  auto timers = win32::Win32Timers::create();
  ASSERT_TRUE(timers);
  bridge::PageDesktopServices page_services{decoder, image_files, menus, **trays, **notes, **timers};
  app::Shell shell(std::move(*context), app::Services{host, notifier, exit, opener, system, &ops, &ops,
                                                      &directories, "unknown", "unknown", &page_services});
  views = start_all([&shell](ViewPolicy& p) {
    p.may_call = [&shell](std::string_view label, std::string_view source) {
      return may_call_bridge(shell, kLocalOrigin, label, source);
    };
    p.on_message = [&shell](std::string_view label, std::string_view source, std::string message) {
      return answer_message(shell, kLocalOrigin, label, source, message);
    };
    p.on_page_gone = [&shell](std::string_view label) { shell.on_page_gone(label); };
  });
  ASSERT_TRUE(views);

  int next_id = 1;
  // Calls `name` with `args` from the site's page in view `index`; the answer.
  const auto call = [&](int index, const std::string& name, const nlohmann::json& args) {
    const int id = next_id++;
    const std::string message =
        nlohmann::json{{"id", id}, {"op", "invoke"}, {"name", name}, {"body", args.dump()}}.dump();
    DoubleOutcome outcome{};
    d.message(index, L"https://www.velquor.ai/dashboard", to_wide(message).c_str(), &outcome);
    const std::string posted = to_utf8(outcome.posted);
    const std::string prefix = std::to_string(id) + ":";
    EXPECT_TRUE(posted.starts_with(prefix)) << name << ": " << posted;
    return nlohmann::json::parse(posted.substr(std::min(prefix.size(), posted.size())), nullptr, false);
  };

  RECT client{};
  GetClientRect(windows[1].get(), &client);
  PWSTR roaming = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming)));
  const std::string app_data = to_utf8(roaming) + "\\" + identifier;
  CoTaskMemFree(roaming);
  ShowWindow(windows[0].get(), SW_SHOW);

  struct Case {
    std::string name;
    nlohmann::json args;
    nlohmann::json answer;
  };
  const std::vector<Case> cases{
      {"window.title", nlohmann::json::object(), {{"ok", "aux-1"}}},
      {"window.title", {{"label", "aux-3"}}, {{"ok", "aux-3"}}},
      {"window.is_visible", nlohmann::json::object(), {{"ok", false}}},
      {"window.is_visible", {{"label", "main"}}, {{"ok", true}}},
      {"window.inner_size", nlohmann::json::object(),
       {{"ok", {{"width", client.right}, {"height", client.bottom}}}}},
      {"window.is_always_on_top", nlohmann::json::object(), {{"ok", false}}},
      {"webview.size", nlohmann::json::object(), {{"ok", {{"width", client.right}, {"height", client.bottom}}}}},
      {"webview.position", nlohmann::json::object(), {{"ok", {{"x", 0}, {"y", 0}}}}},
      {"path.directory", {{"name", "app_data"}}, {{"ok", app_data}}},
  };
  for (const Case& c : cases) EXPECT_EQ(call(1, c.name, c.args), c.answer) << c.name << " " << c.args.dump();

  // Pages' images and menus reach their services.
  const std::vector<std::uint8_t> pixels(2 * 2 * 4, 0x80);
  const nlohmann::json image =
      call(1, "image.from_pixels", {{"rgba", desktop::base64_encode(pixels)}, {"width", 2}, {"height", 2}});
  ASSERT_TRUE(image.contains("ok")) << image.dump();
  EXPECT_EQ(image["ok"]["width"], 2);
  EXPECT_EQ(call(1, "image.from_bytes", {{"bytes", desktop::base64_encode(pixels)}}),
            (nlohmann::json{{"err", "cannot read the image: not a PNG or JPEG image"}}));
  EXPECT_TRUE(call(1, "menu.create", nlohmann::json::object()).contains("ok"));

  // A change reaches the window itself.
  EXPECT_EQ(call(1, "window.set_always_on_top", {{"on", true}}), (nlohmann::json{{"ok", nullptr}}));
  EXPECT_NE(GetWindowLongPtrW(windows[1].get(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

  // An event from main reaches the listener of aux-1's page, in aux-1's
  // view only; once that page is gone, its listener is too.
  const nlohmann::json listened = call(1, "event.listen", {{"event", "tick"}});
  ASSERT_TRUE(listened.contains("ok")) << listened.dump();
  const nlohmann::json delivered{{"listeners", {listened["ok"]}}, {"event", "tick"}, {"payload", {{"n", 1}}},
                                 {"source", "main"}};
  EXPECT_EQ(call(0, "event.emit_to", {{"target", "aux-1"}, {"event", "tick"}, {"payload", {{"n", 1}}}}),
            (nlohmann::json{{"ok", nullptr}}));
  EXPECT_GE(d.position("1:post event:" + delivered.dump()), 0);
  EXPECT_EQ(d.first_starting("2:post event:"), -1);
  const auto events_to_aux_1 = [this] {
    return std::ranges::count_if(d.log(), [](const std::string& line) { return line.starts_with("1:post event:"); });
  };
  EXPECT_EQ(events_to_aux_1(), 1);
  d.content_loading(1);
  call(0, "event.emit_to", {{"target", "aux-1"}, {"event", "tick"}, {"payload", {{"n", 2}}}});
  EXPECT_EQ(events_to_aux_1(), 1);
}

// What the platform gives the start sequence for the page operations.
TEST_F(WebViewsTest, ThePlatformOffersWindowsEventsFoldersAndPagesDesktopWithTheRuntimesVersion) {
  auto context = app::build_context(win32::testing::kSite);
  ASSERT_TRUE(context) << context.error();
  WebView2Platform platform;
  const auto pages = platform.page_desktop(context->config);
  EXPECT_NE(pages.windows, nullptr);
  EXPECT_NE(pages.channel, nullptr);
  ASSERT_NE(pages.directories, nullptr);
  EXPECT_TRUE(pages.directories->path(ports::KnownDirectory::Home));
  EXPECT_EQ(pages.framework_version, "120.0.2210.91");
  // The test program is no installed copy.
  EXPECT_EQ(pages.package_type, "unpackaged");
  // Without the toast service (no notifier started), pages' images, menus,
  // tray icons and notifications are not offered.
  EXPECT_EQ(pages.services, nullptr);

  // With it, they are, each by its Windows service.
  WebView2Platform started;
  const auto notifier = started.start_notifier(context->config);
  ASSERT_NE(notifier, nullptr);
  const auto served = started.page_desktop(context->config);
  ASSERT_NE(served.services, nullptr);
  EXPECT_NE(dynamic_cast<win32::WicImageDecoder*>(&served.services->decoder), nullptr);
  EXPECT_NE(dynamic_cast<win32::PageImageFiles*>(&served.services->image_files), nullptr);
  EXPECT_NE(dynamic_cast<win32::Win32MenuDisplay*>(&served.services->menus), nullptr);
  EXPECT_NE(dynamic_cast<win32::PageTrays*>(&served.services->trays), nullptr);
  EXPECT_NE(dynamic_cast<win32::Win32PageNotifier*>(&served.services->notifier), nullptr);
  EXPECT_NE(dynamic_cast<win32::Win32Timers*>(&served.services->timers), nullptr);
}

// The bridge's decisions on the real shell: which engine sources may call,
// and what a call of an admitted one gets.
constexpr std::string_view kLocal = "velquor-app://localhost";

TEST(PageBridgeTest, OnlyTheSiteAndTheLocalPagesMayCallAndTheReplyCarriesTheCallsId) {
  fake::FakeNotifier notifier;
  win32::testing::ShellOnFakes shell(notifier);
  struct Case {
    std::string label;
    std::string source;
    bool may_call;
  };
  const std::vector<Case> cases{
      {"main", "https://www.velquor.ai/dashboard", true},
      {"aux-2", "https://www.velquor.ai/chart?s=1", true},
      {"main", "velquor-app://localhost/index.html", true},
      {"main", "velquor-app://localhost.evil/index.html", false},
      {"main", "velquor-app://localhostx/", false},
      {"main", "https://evil.example/", false},
      {"main", "https://www.velquor.ai.evil.example/", false},
      {"main", "data:text/html,hi", false},
      {"main", "", false},
      {"popup", "https://www.velquor.ai/dashboard", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(may_call_bridge(*shell.shell, kLocal, c.label, c.source), c.may_call) << c.label << " " << c.source;

  const std::string reply = answer_message(*shell.shell, kLocal, "main", "https://www.velquor.ai/dashboard",
                                           R"({"id":41,"op":"current-link","name":"","body":""})");
  EXPECT_EQ(reply, "41:{\"ok\":null}");
  // Not a call: no id to answer.
  EXPECT_EQ(answer_message(*shell.shell, kLocal, "main", "https://www.velquor.ai/", "[1,2]"), "");
  EXPECT_EQ(answer_message(*shell.shell, kLocal, "main", "https://www.velquor.ai/", "{\"op\":\"emit\"}"), "");
}

TEST(PageBridgeTest, ThePageScriptActsInTheTopDocumentOnlyAndTellsEventsFromAnswers) {
  const std::string script = page_api_script();
  EXPECT_NE(script.find("window !== window.top"), std::string::npos);
  EXPECT_NE(script.find("chrome.webview"), std::string::npos);
  // The shared API, listeners included, over this engine's transport.
  for (const char* part : {"listen(event, handler, kind)", "unlisten(id, kind)", "currentLink()"})
    EXPECT_NE(script.find(part), std::string::npos) << part;
  // What the shell marks an event with is what the script looks for.
  const std::string event = page_event_text(R"({"listeners":[1]})");
  EXPECT_EQ(event, std::string(kEventPrefix) + R"({"listeners":[1]})");
  EXPECT_NE(script.find("text.slice(0, " + std::to_string(kEventPrefix.size()) + ") === '" +
                        std::string(kEventPrefix) + "'"),
            std::string::npos);
}

// The platform's later jobs (the attempts' timers): each runs once, from
// the thread's message loop, the shorter wait first.
TEST(MainThreadJobsTest, ALaterJobRunsOnceFromTheLoopAfterItsWait) {
  MainThreadJobs jobs;
  std::vector<std::string> ran;
  jobs.post_after(std::chrono::milliseconds(300), [&] { ran.push_back("late"); });
  jobs.post_after(std::chrono::milliseconds(50), [&] { ran.push_back("soon"); });
  EXPECT_TRUE(ran.empty());
  ASSERT_TRUE(win32::testing::pump_until([&] { return ran.size() == 2; }));
  EXPECT_EQ(ran, (std::vector<std::string>{"soon", "late"}));
  win32::testing::pump_until([] { return false; }, std::chrono::milliseconds(400));
  EXPECT_EQ(ran.size(), 2u);
}

}  // namespace
}  // namespace velquor::platform::webview2
