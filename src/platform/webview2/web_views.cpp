/*
 * Brings up the WebView2 environment and its views one after another, and ties the engine's events
 * to the policy's decisions. The environment's completion calls make_view(0), each controller's
 * completion calls configure and then make_view for the next index, and the script completion at
 * the end of configure marks the view ready and may start its first page. The rows in views_
 * outlive the engine's objects, so after a browser exit the same chain fills the same rows again.
 * Completion handlers first ask current_only() whether they still count; event handlers that need
 * a row look it up by label.
 */
#include "platform/webview2/web_views.hpp"

#include <shlwapi.h>

#include <algorithm>

#include "base/diagnostics.hpp"
#include "base/exception_barrier.hpp"
#include "platform/webview2/environment_options.hpp"
#include "platform/webview2/unreachable_page.hpp"
#include "platform/win32/wide_text.hpp"

namespace velquor::platform::webview2 {

using win32::to_utf8;
using win32::to_wide;

namespace {

// A web message larger than this is dropped unread beyond its length: a
// bridge call is a few hundred bytes.
constexpr std::size_t kMaxMessageChars = 8 * 1024 * 1024;

bool is_file_address(std::wstring_view address) {
  constexpr std::wstring_view kFile = L"file:";
  if (address.size() < kFile.size()) return false;
  for (std::size_t i = 0; i < kFile.size(); ++i) {
    if (towlower(address[i]) != kFile[i]) return false;
  }
  return true;
}

// "200 OK" and its kin: the reason phrase the response carries.
const wchar_t* reason_of(int status) {
  switch (status) {
    case 200: return L"OK";
    case 404: return L"Not Found";
    // Another status, 500 for instance, goes out with its number and an empty phrase.
    default: return L"";
  }
}

}  // namespace

// One row of the table. close_all() drops the controller and web and clears ready, but keeps the
// spec, the wished visibility, the queued scripts and the retry state, so that a rebuilt view
// carries on with them.
struct WebViews::View {
  ViewSpec spec;
  ComRef<ICoreWebView2Controller> controller;
  ComRef<ICoreWebView2> web;
  // Set by the document-start script's completion, later than controller and web. True implies
  // that web is set: close_all() clears both together.
  bool ready = false;
  // Ready, and its first page not asked for yet (ViewSpec::start_later).
  bool start_pending = false;
  // The visibility last asked for. It is kept here because set_visible() may come before there is
  // a controller; configure's last step applies it.
  bool visible = true;
  // The current page may use the developer tools.
  bool inspecting = false;
  // Scripts that came before the view was ready, run in the order they arrived.
  std::vector<std::wstring> queued_scripts;
  // Made in add_views() before any handler exists, so the handlers use it without a null check.
  std::unique_ptr<UnreachablePage> unreachable;
};

std::expected<std::unique_ptr<WebViews>, std::string> WebViews::start(
    const Loader& loader, std::wstring user_data_folder, ViewPolicy policy) {
  // Plain new, since the constructor is private and std::make_unique could not reach it.
  std::unique_ptr<WebViews> made(new WebViews(loader, std::move(user_data_folder), std::move(policy)));
  if (auto asked = made->make_environment(); !asked) return std::unexpected(asked.error());
  return made;
}

WebViews::WebViews(const Loader& loader, std::wstring user_data_folder, ViewPolicy policy)
    : loader_(loader),
      user_data_folder_(std::move(user_data_folder)),
      policy_(std::move(policy)) {}

// The environment arrives asynchronously, so it may come before or after this call. Whichever is
// second starts the chain: the environment's completion when rows are there already, else the last
// line here. A second call with an environment present would begin again at view 0.
void WebViews::add_views(std::vector<ViewSpec> views) {
  for (ViewSpec& spec : views) {
    auto view = std::make_unique<View>();
    view->spec = std::move(spec);
    auto clock = policy_.clock;
    if (!clock) clock = [] { return std::chrono::steady_clock::now(); };
    UnreachablePage::Hooks hooks{
        .label = view->spec.label,
        .local_origin = policy_.local_origin,
        .post = policy_.post,
        .post_after = policy_.post_after,
        .navigate =
            [this, label = view->spec.label](const std::wstring& address) {
              // Looked up at the time of the call, not captured: between close_all() and the
              // rebuilt view there is a row but no web, and the attempt is then dropped.
              View* going = find(label);
              if (going != nullptr && going->web) going->web->Navigate(address.c_str());
            },
    };
    view->unreachable = std::make_unique<UnreachablePage>(std::move(hooks), std::move(clock));
    views_.push_back(std::move(view));
  }
  if (environment_ && !views_.empty()) make_view(0);
}

WebViews::~WebViews() { close_all(); }

std::expected<void, std::string> WebViews::make_environment() {
  // Counts requests, whether or not an environment comes of them.
  ++environments_made_;
  auto still = current_only();
  auto options = make_environment_options(to_wide(policy_.local_origin.substr(
      0, policy_.local_origin.find(':'))));
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [this, still](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        // Has to come before any use of a member: when the object is gone, the captured this
        // points at nothing.
        if (still() == nullptr) return S_OK;
        if (FAILED(result) || environment == nullptr) {
          policy_.on_failure("the WebView2 environment cannot be created (" + hresult_text(result) + ")");
          return S_OK;
        }
        environment_ = share(environment);
        // From here on another exit of the browser process counts as a new one and starts a
        // rebuild of its own.
        rebuilding_ = false;
        if (!views_.empty()) make_view(0);
        return S_OK;
      });
  return loader_.create_environment(user_data_folder_, options.get(), handler.get());
}

// Asks for the controller of one row and returns; the completion fills the row and asks for the
// next. A view that fails is logged and passed over, so it does not keep the later ones from being
// made. Needs environment_ to be set.
void WebViews::make_view(std::size_t index) {
  View& view = *views_[index];
  auto still = current_only();
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [this, still, index](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
        if (still() == nullptr) return S_OK;
        View& made = *views_[index];
        if (SUCCEEDED(result) && controller != nullptr) {
          made.controller = share(controller);
          controller->get_CoreWebView2(made.web.put());
        }
        // Covers both failures at once: web stays empty when there is no controller and also when
        // the controller yields no web view.
        if (made.web) {
          configure(made);
        } else {
          base::diagnose("the web view of " + made.spec.label + " cannot be made (" +
                         hresult_text(result) + ")");
        }
        // The next row only now, so that the views exist in the table's order.
        if (index + 1 < views_.size()) make_view(index + 1);
        return S_OK;
      });
  const HRESULT asked = environment_->CreateCoreWebView2Controller(view.spec.window, handler.get());
  if (FAILED(asked)) {
    base::diagnose("the web view of " + view.spec.label + " cannot be asked for (" +
                   hresult_text(asked) + ")");
    // The completion normally carries the chain on; a request refused at once has to do it here,
    // or the remaining views would not be made.
    if (index + 1 < views_.size()) make_view(index + 1);
  }
}

// Sets up a view whose controller and web are fresh, and so runs again for each view after a
// rebuild. Settings and handlers come first and the script last, because the script's completion
// is what allows the first navigation; a handler added after that could miss the first page's
// events.
void WebViews::configure(View& view) {
  ICoreWebView2* web = view.web.get();
  // A copy, since the handlers below capture it and run long after this call has returned.
  const std::string label = view.spec.label;

  ComRef<ICoreWebView2Settings> settings;
  if (SUCCEEDED(web->get_Settings(settings.put())) && settings) {
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_AreDefaultContextMenusEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreDevToolsEnabled(FALSE);
  }
  // An interface the runtime may not offer; without it the setting is left alone.
  if (auto controller4 = query<ICoreWebView2Controller4>(view.controller.get(), IID_ICoreWebView2Controller4))
    controller4->put_AllowExternalDrop(FALSE);

  // Tokens serve only to remove a handler. None is removed here, so one variable takes them all
  // and each registration overwrites the last.
  EventRegistrationToken token{};
  web->add_NavigationStarting(
      make_handler<ICoreWebView2NavigationStartingEventHandler>(
          IID_ICoreWebView2NavigationStartingEventHandler,
          [this, label](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
            TaskString address;
            args->get_Uri(address.put());
            // Cancelled before started() is told, so the retry logic does not take the file
            // address for a page to try again.
            if (is_file_address(address.value())) {
              args->put_Cancel(TRUE);
              return S_OK;
            }
            // The same id comes back in NavigationCompleted, which lets UnreachablePage match an
            // end to its start.
            UINT64 id = 0;
            args->get_NavigationId(&id);
            if (View* starting = find(label)) starting->unreachable->started(id, address.value());
            return S_OK;
          })
          .get(),
      &token);

  web->add_NewWindowRequested(
      make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [this, label](ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            // Handled and no new view given: the engine makes no window.
            args->put_Handled(TRUE);
            // Stays FALSE when the engine cannot say, so the request then counts as not made by
            // the user.
            BOOL gesture = FALSE;
            args->get_IsUserInitiated(&gesture);
            TaskString address;
            args->get_Uri(address.put());
            TaskString source;
            sender->get_Source(source.put());
            policy_.on_new_window(label, to_utf8(source.value()), to_utf8(address.value()),
                                  gesture != FALSE);
            return S_OK;
          })
          .get(),
      &token);

  web->add_PermissionRequested(
      make_handler<ICoreWebView2PermissionRequestedEventHandler>(
          IID_ICoreWebView2PermissionRequestedEventHandler,
          [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
            // An explicit state settles the request, so the engine does not prompt the user.
            args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
            return S_OK;
          })
          .get(),
      &token);

  if (auto web4 = query<ICoreWebView2_4>(web, IID_ICoreWebView2_4)) {
    web4->add_DownloadStarting(
        make_handler<ICoreWebView2DownloadStartingEventHandler>(
            IID_ICoreWebView2DownloadStartingEventHandler,
            [this, label](ICoreWebView2* sender, ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
              // Handled: the engine shows no download interface of its own.
              args->put_Handled(TRUE);
              // The navigation under way, if any, ends as a download: its
              // failed completion is no unreachable site.
              if (View* downloading = find(label)) downloading->unreachable->download_started();
              TaskString source;
              sender->get_Source(source.put());
              ComRef<ICoreWebView2Deferral> deferral;
              // The order matters. The functions are tested before use because calling an empty
              // std::function throws, and the policy is asked before the deferral is taken, so
              // that a refused download leaves no deferral waiting for Complete().
              if (!policy_.may_offer_download || !policy_.choose_download_path || !policy_.post ||
                  !policy_.may_offer_download(label, to_utf8(source.value())) ||
                  FAILED(args->GetDeferral(deferral.put())) || !deferral) {
                args->put_Cancel(TRUE);
                return S_OK;
              }
              // Only the file name of the engine's suggestion goes to the
              // dialog, so that a server cannot choose the folder.
              TaskString suggested;
              args->get_ResultFilePath(suggested.put());
              const std::wstring path = suggested.value();
              // "C:/dl/report.pdf" gives "report.pdf". With no separator find_last_of returns
              // npos, and npos + 1 wraps to 0, which keeps the whole text. A path ending in a
              // separator gives an empty name, replaced on the next line.
              std::wstring file_name(path.substr(path.find_last_of(L"\\/") + 1));
              if (file_name.empty() || file_name == L"." || file_name == L"..") file_name = L"download";
              // The dialog runs its own message loop, which must not run
              // inside the engine's event: it is asked from a posted job,
              // and the download waits on the deferral until then. The job
              // holds what it needs, not the views, which may be gone.
              struct Waiting {
                ComRef<ICoreWebView2DownloadStartingEventArgs> args;
                ComRef<ICoreWebView2Deferral> deferral;
              };
              // Shared because std::function needs a job that can be copied; all copies then refer
              // to the one pair of args and deferral.
              auto waiting = std::make_shared<Waiting>(Waiting{share(args), std::move(deferral)});
              policy_.post([choose = policy_.choose_download_path, label, file_name = std::move(file_name),
                            waiting]() {
                std::optional<std::wstring> chosen;
                base::guarded("download dialog", [&] { chosen = choose(label, file_name); });
                // An empty path is treated like a declined dialog: both cancel the download.
                if (chosen && !chosen->empty())
                  waiting->args->put_ResultFilePath(chosen->c_str());
                else
                  waiting->args->put_Cancel(TRUE);
                // Needed on both branches, and after them: the engine holds the download until
                // this call and then acts on the path or the cancellation set above.
                waiting->deferral->Complete();
              });
              return S_OK;
            })
            .get(),
        &token);
  }

  const std::wstring filter = to_wide(policy_.local_origin) + L"/*";
  web->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  web->add_WebResourceRequested(
      make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
            ComRef<ICoreWebView2WebResourceRequest> request;
            if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
            TaskString address;
            request->get_Uri(address.put());
            const std::string text = to_utf8(address.value());
            const std::string prefix = policy_.local_origin + "/";
            // Responses are made by the environment, which close_all() lets go. Returning without
            // one leaves the request to the engine.
            if (text.compare(0, prefix.size(), prefix) != 0 || !environment_) return S_OK;
            const LocalReply reply = policy_.local_page(text);
            // SHCreateMemStream copies the bytes, so the stream stays valid after reply is
            // destroyed. It returns a reference of its own, which body takes over.
            ComRef<IStream> body;
            *body.put() = SHCreateMemStream(reinterpret_cast<const BYTE*>(reply.body.data()),
                                            static_cast<UINT>(reply.body.size()));
            const std::wstring headers = L"Content-Type: " + to_wide(reply.mime_type);
            ComRef<ICoreWebView2WebResourceResponse> response;
            if (SUCCEEDED(environment_->CreateWebResourceResponse(
                    body.get(), reply.status, reason_of(reply.status), headers.c_str(),
                    response.put())))
              args->put_Response(response.get());
            return S_OK;
          })
          .get(),
      &token);

  web->add_WebMessageReceived(
      make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
          IID_ICoreWebView2WebMessageReceivedEventHandler,
          [this, label](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
            // Who calls is the engine's record of the top document; the
            // message is read only once that caller may call at all.
            TaskString source;
            if (FAILED(args->get_Source(source.put()))) return S_OK;
            const std::string page = to_utf8(source.value());
            if (!policy_.may_call(label, page)) return S_OK;
            TaskString message;
            // Fails for a message that is not a string, such as a posted object; these are dropped
            // without an answer.
            if (FAILED(args->TryGetWebMessageAsString(message.put())) || message.get() == nullptr)
              return S_OK;
            const std::wstring_view text(message.get());
            // The limit counts UTF-16 units: 8 * 1024 * 1024 is 8,388,608 of them, or 16 MiB in
            // memory. A message of exactly that length still passes. The check precedes the
            // conversion to UTF-8, so no copy is made of a longer one.
            if (text.size() > kMaxMessageChars) return S_OK;
            const std::string reply = policy_.on_message(label, page, to_utf8(text));
            if (!reply.empty()) sender->PostWebMessageAsString(to_wide(reply).c_str());
            return S_OK;
          })
          .get(),
      &token);

  web->add_NavigationCompleted(
      make_handler<ICoreWebView2NavigationCompletedEventHandler>(
          IID_ICoreWebView2NavigationCompletedEventHandler,
          [this, label](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
            View* completed = find(label);
            if (completed == nullptr) return S_OK;
            UINT64 id = 0;
            // The starting values stand if a getter fails: the navigation then counts as failed,
            // with an unknown error and no HTTP status.
            BOOL succeeded = FALSE;
            COREWEBVIEW2_WEB_ERROR_STATUS error = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
            int http_status = 0;
            args->get_NavigationId(&id);
            args->get_IsSuccess(&succeeded);
            args->get_WebErrorStatus(&error);
            if (auto args2 = query<ICoreWebView2NavigationCompletedEventArgs2>(
                    args, IID_ICoreWebView2NavigationCompletedEventArgs2))
              args2->get_HttpStatusCode(&http_status);
            completed->unreachable->completed(id, succeeded != FALSE, error, http_status);
            // A failed navigation counts too, so an unreachable first page does not hold the
            // others back. start_page() does nothing for rows that are not ready or have already
            // started; those that become ready later read first_page_done_ themselves. The flag is
            // not reset by a rebuild.
            if (!first_page_done_ && !views_.empty() && views_.front().get() == completed) {
              first_page_done_ = true;
              for (auto& each : views_) start_page(*each);
            }
            return S_OK;
          })
          .get(),
      &token);

  web->add_ContentLoading(
      make_handler<ICoreWebView2ContentLoadingEventHandler>(
          IID_ICoreWebView2ContentLoadingEventHandler,
          [this, label](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) -> HRESULT {
            // Runs for each new document, the view's first included, so on_page_gone may be called
            // before any page of the view has loaded.
            if (View* loading = find(label)) page_gone(*loading);
            return S_OK;
          })
          .get(),
      &token);

  web->add_ProcessFailed(
      make_handler<ICoreWebView2ProcessFailedEventHandler>(
          IID_ICoreWebView2ProcessFailedEventHandler,
          [this, label](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            // The zero kind is the browser's exit in the SDK's enum, so going on after a failed
            // read would set off a rebuild.
            if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
            if (View* failed = find(label)) on_process_failed(*failed, kind);
            return S_OK;
          })
          .get(),
      &token);

  // The document-start script first; the first navigation only once the
  // engine has taken it, so that the first page already has it.
  auto still = current_only();
  web->AddScriptToExecuteOnDocumentCreated(
      to_wide(policy_.document_start_script).c_str(),
      make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
          IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
          [this, still, label](HRESULT result, LPCWSTR) -> HRESULT {
            if (still() == nullptr) return S_OK;
            View* added = find(label);
            if (added == nullptr || !added->web) return S_OK;
            // A refusal is only logged; the view still becomes ready and loads its page.
            if (FAILED(result))
              base::diagnose("the page script of " + label + " was refused (" + hresult_text(result) + ")");
            // Size and visibility go in before the first navigation, so the page is laid out for
            // the real window from the start.
            fit(label);
            added->controller->put_IsVisible(added->visible ? TRUE : FALSE);
            added->ready = true;
            added->start_pending = true;
            if (!added->spec.start_later || first_page_done_) start_page(*added);
            // A queued script overrides start_later. If the line above has already started the
            // page, start_pending is false and this call does nothing.
            if (!added->queued_scripts.empty()) start_page(*added);
            // std::exchange empties the queue before the first script runs, so each runs once, and
            // anything queued meanwhile goes into a fresh list.
            for (const std::wstring& script : std::exchange(added->queued_scripts, {}))
              added->web->ExecuteScript(script.c_str(), nullptr);
            if (policy_.on_view_ready) policy_.on_view_ready(label);
            return S_OK;
          })
          .get());
}

void WebViews::on_process_failed(View& view, COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      base::diagnose("the web process of " + view.spec.label + " ended");
      // Before the reload, so that the developer tools are off again and the policy has dropped
      // the old page's state when the new one starts.
      page_gone(view);
      if (view.web && policy_.may_reload(view.spec.label)) view.web->Reload();
      return;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: {
      // Every view reports the one browser process: make everything again
      // once.
      if (rebuilding_) return;
      base::diagnose("the browser process ended; making the web views again");
      // The order of these steps matters. page_gone() needs web to turn the tools off, so it
      // precedes close_all(). close_all() raises the generation that make_environment() records in
      // its handler; the other way round, the new environment's completion would look outdated and
      // be ignored.
      for (auto& each : views_) page_gone(*each);
      close_all();
      rebuilding_ = true;
      if (auto asked = make_environment(); !asked) policy_.on_failure(asked.error());
      return;
    }
    default:
      return;
  }
}

void WebViews::network_changed(bool available) {
  for (auto& view : views_) view->unreachable->network_changed(available);
}

// The first row with the label wins; null for an unknown one. Rows are held by pointer and are not
// removed, so the result stays valid when views_ grows or the engine's objects are closed.
WebViews::View* WebViews::find(std::string_view label) {
  for (auto& view : views_) {
    if (view->spec.label == label) return view.get();
  }
  return nullptr;
}

const WebViews::View* WebViews::find(std::string_view label) const {
  for (const auto& view : views_) {
    if (view->spec.label == label) return view.get();
  }
  return nullptr;
}

bool WebViews::ready(std::string_view label) const {
  const View* view = find(label);
  return view != nullptr && view->ready;
}

void WebViews::run_script(std::string_view label, std::string script) {
  View* view = find(label);
  if (view == nullptr) return;
  // Also true while the views are being made again after a browser exit: the script then runs in
  // the rebuilt view.
  if (!view->ready) {
    view->queued_scripts.push_back(to_wide(script));
    return;
  }
  // A script is meant for the view's page, never for its initial empty
  // document.
  start_page(*view);
  // No check of web is needed, as ready implies it.
  view->web->ExecuteScript(to_wide(script).c_str(), nullptr);
}

// Navigates at most once each time the view becomes ready, since the flag is cleared first.
// Callers may therefore call it freely. Without a web the flag is left as it is.
void WebViews::start_page(View& view) {
  if (!view.start_pending || !view.web) return;
  view.start_pending = false;
  view.web->Navigate(to_wide(view.spec.address).c_str());
}

void WebViews::set_visible(std::string_view label, bool visible) {
  View* view = find(label);
  if (view == nullptr) return;
  view->visible = visible;
  if (view->controller) view->controller->put_IsVisible(visible ? TRUE : FALSE);
}

// A client rectangle starts at 0,0, so a client area of 800 by 600 gives bounds of 0, 0, 800, 600,
// measured in the parent window as the controller expects.
void WebViews::fit(std::string_view label) {
  View* view = find(label);
  if (view == nullptr || !view->controller) return;
  RECT bounds{};
  GetClientRect(view->spec.window, &bounds);
  view->controller->put_Bounds(bounds);
}

// Depends on the controller, not on ready, so it can answer before the first page is asked for.
std::optional<RECT> WebViews::bounds(std::string_view label) const {
  const View* view = find(label);
  if (view == nullptr || !view->controller) return std::nullopt;
  RECT bounds{};
  if (FAILED(view->controller->get_Bounds(&bounds))) return std::nullopt;
  return bounds;
}

bool WebViews::open_inspector(std::string_view label) {
  View* view = find(label);
  if (view == nullptr || !view->ready || !view->web) return false;
  // Each view has settings of its own: only this one gets the tools.
  ComRef<ICoreWebView2Settings> settings;
  if (FAILED(view->web->get_Settings(settings.put())) || !settings ||
      FAILED(settings->put_AreDevToolsEnabled(TRUE)))
    return false;
  // Set before the window is opened: the tools are already allowed, so page_gone() has to withdraw
  // them even if opening fails.
  view->inspecting = true;
  return SUCCEEDED(view->web->OpenDevToolsWindow());
}

// Unlike a script, a message that comes too early is not queued.
void WebViews::post_message(std::string_view label, std::string_view text) {
  View* view = find(label);
  if (view == nullptr || !view->ready || !view->web) return;
  view->web->PostWebMessageAsString(to_wide(text).c_str());
}

// The settings are touched only if open_inspector() had allowed the tools. The policy is told in
// either case, after the tools are off.
void WebViews::page_gone(View& view) {
  if (view.inspecting && view.web) {
    ComRef<ICoreWebView2Settings> settings;
    if (SUCCEEDED(view.web->get_Settings(settings.put())) && settings) settings->put_AreDevToolsEnabled(FALSE);
  }
  view.inspecting = false;
  if (policy_.on_page_gone) policy_.on_page_gone(view.spec.label);
}

// May be called repeatedly, as rows without a controller are passed over. The rows themselves
// stay, which lets make_view() fill them again after a browser exit.
void WebViews::close_all() {
  // Completions still under way find a new generation and do nothing.
  ++generation_;
  for (auto& view : views_) {
    // Close() ends the view at once; dropping the references alone would leave it alive while
    // anything else still held one.
    if (view->controller) view->controller->Close();
    view->web.reset();
    view->controller.reset();
    view->ready = false;
  }
  environment_.reset();
}

}  // namespace velquor::platform::webview2
