// A failed load that the network library reports as cancelled, in a real web
// view: the window must neither keep the engine's error page for good nor let
// that page replace the load that came after.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "main_loop.hpp"
#include "platform/glib/glib_handles.hpp"
#include "platform/gtk/scheme_reply.hpp"
#include "platform/gtk/unreachable_page.hpp"
#include "platform/posix/unique_fd.hpp"

namespace velquor::platform::gtk {
namespace {

using velquor::testing::run_until;

constexpr const char* kLocalScheme = "velquor-test";
constexpr std::string_view kLocalOrigin = "velquor-test://local";

// A loopback port that takes connections and never answers, so a load of it
// stays under way until something ends it.
class SilentServer {
 public:
  SilentServer() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (!fd_ || bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(fd_.get(), 8) != 0 ||
        getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }

  std::string address(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  bool listening() const { return port_ != 0; }

 private:
  UniqueFd fd_;
  int port_ = 0;
};

class CancelledLoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  void SetUp() override {
    ASSERT_TRUE(server_.listening());
    context_ = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
    // The local pages: any path answers with a small page.
    webkit_web_context_register_uri_scheme(
        context_.get(), kLocalScheme,
        [](WebKitURISchemeRequest* request, gpointer) {
          static constexpr char kPage[] = "<!doctype html><title>local</title>";
          finish_request(request, 200, "text/html", GBytesPtr(g_bytes_new_static(kPage, sizeof kPage - 1)));
        },
        nullptr, nullptr);
    view_ = GObjectPtr<WebKitWebView>::retain(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), nullptr)));
    page_.emplace(view_.get(), "main", std::string(kLocalOrigin));
  }

  void TearDown() override {
    page_.reset();
    if (view_) webkit_web_view_stop_loading(view_.get());
  }

  std::string uri() const {
    const char* uri = webkit_web_view_get_uri(view_.get());
    return uri != nullptr ? uri : "";
  }

  // Sets `started` when the next load starts in the view.
  SignalConnection watch_starts(bool& started) const {
    return SignalConnection(view_.get(), "load-changed",
                            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                              if (event == WEBKIT_LOAD_STARTED) *static_cast<bool*>(flag) = true;
                            }),
                            &started);
  }

  // Starts a load and waits for the engine to report it started.
  void start_load(const std::string& address) {
    bool started = false;
    const SignalConnection watch = watch_starts(started);
    webkit_web_view_load_uri(view_.get(), address.c_str());
    ASSERT_TRUE(run_until([&] { return started; })) << address;
  }

  // What the engine does when the network library cancels a load: it emits
  // "load-failed" with GIO's error; returns whether a handler took it.
  bool fail_cancelled(const std::string& address) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled");
    gboolean handled = FALSE;
    g_signal_emit_by_name(view_.get(), "load-failed", WEBKIT_LOAD_STARTED, address.c_str(), error,
                          &handled);
    g_error_free(error);
    return handled != FALSE;
  }

  SilentServer server_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitWebView> view_;
  std::optional<UnreachablePage> page_;
};

TEST_F(CancelledLoad, OfTheLoadUnderWayShowsTheUnreachablePageAndRetries) {
  const std::string dashboard = server_.address("/dashboard?desktop=1");
  start_load(dashboard);
  EXPECT_TRUE(fail_cancelled(dashboard)) << "the engine's own error page would stay for good";
  const std::string unreachable = std::string(kLocalOrigin) + "/unreachable.html?";
  ASSERT_TRUE(run_until([&] { return uri().starts_with(unreachable); })) << uri();
  EXPECT_NE(uri().find("reason=network"), std::string::npos) << uri();
  // The retry comes after its first wait, to the same address.
  ASSERT_TRUE(run_until([&] { return uri() == dashboard; })) << uri();
}

TEST_F(CancelledLoad, OfALoadThatAnotherReplacedLeavesTheNewOneAlone) {
  const std::string dashboard = server_.address("/dashboard?desktop=1");
  const std::string chart = server_.address("/quote/AAPL?desktop=1");
  start_load(dashboard);
  start_load(chart);
  EXPECT_TRUE(fail_cancelled(dashboard)) << "the engine's error page would replace the chart's load";
  // Nothing else starts: the chart's load stays under way.
  bool started = false;
  const SignalConnection watch = watch_starts(started);
  EXPECT_FALSE(run_until([&] { return started; }, std::chrono::seconds(3))) << uri();
  EXPECT_EQ(uri(), chart);
}

}  // namespace
}  // namespace velquor::platform::gtk
