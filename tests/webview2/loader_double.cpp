// A test double of WebView2Loader.dll: the three exports the shell calls,
// and objects that implement the interfaces the layer uses. Every other
// method of those interfaces answers E_NOTIMPL. The layer's code runs
// unchanged against it; the tests steer it and read what it saw through the
// functions of double_control.hpp.
//
// Written against the header's C declarations (CINTERFACE), whose vtables
// are plain structures: every slot starts as E_NOTIMPL, and the methods the
// double implements replace their slots by name. The objects live for the
// whole process; their reference counts are kept but never free them.

#define CINTERFACE
#define COBJMACROS
#include <windows.h>
#include <shlwapi.h>
#include <WebView2.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "double_control.hpp"

namespace {

// Returns the error without touching any argument, so an out parameter of an unimplemented method
// keeps whatever the caller had put in it.
HRESULT STDMETHODCALLTYPE not_implemented() { return E_NOTIMPL; }

// Fills every slot of a vtable with not_implemented.
template <typename Vtbl>
void fill_not_implemented(Vtbl& table) {
  // One function fills slots of many different signatures, so its type is erased here. The loop
  // below relies on the vtable being nothing but pointers, which makes its size divided by a
  // pointer's size the number of slots.
  void* slot = reinterpret_cast<void*>(&not_implemented);
  auto* slots = reinterpret_cast<void**>(&table);
  // QueryInterface, AddRef and Release are overwritten as well, so each table has to set these
  // three again after the fill. A table that forgot AddRef would hand out E_NOTIMPL as a reference
  // count.
  for (std::size_t i = 0; i < sizeof(Vtbl) / sizeof(void*); ++i) slots[i] = slot;
}

// Read at the moment of use, so a test can change a value between a call and its completion. The
// initial values are the ones double_reset puts back.
DoubleSettings settings{TRUE, S_OK, S_OK};
DoubleRecord record{};
// Completions not yet delivered, oldest first. Calls that the engine answers asynchronously put
// their handler's invocation here and return first, so the caller never sees its handler run
// inside its own call.
std::deque<std::function<void()>> pending;

// In a program rather than a test, nobody calls double_run_pending: the
// completions then run from the program's own message loop, as the
// engine's do. VELQUOR_DOUBLE_ENVIRONMENT_RESULT (an HRESULT in hex) turns
// that on and sets what the environment's completion reports.
bool in_program = false;

// Declared ahead because queue passes it to SetTimer, while its body needs double_run_pending,
// which is declared much further down with C linkage.
void CALLBACK run_from_loop(HWND, UINT, UINT_PTR timer, DWORD);

void queue(std::function<void()> completion) {
  pending.push_back(std::move(completion));
  // With no window, SetTimer makes a new thread timer on each call, and its callback runs when
  // this thread dispatches messages. Two queued completions thus set two timers; the first to fire
  // drains the whole queue and the second finds it empty, which is harmless.
  if (in_program) SetTimer(nullptr, 0, 0, run_from_loop);
}

// Its one instance is constructed while the library's statics are initialized, before an export
// can be called. It has to stay below `settings` and `in_program`: statics of one source file are
// initialized in order, and the constructor writes to both.
struct ProgramMode {
  ProgramMode() {
    wchar_t value[32];
    // The call returns 0 both for a variable that is not set and for an empty one, so either
    // leaves the double in test mode, where completions wait for double_run_pending.
    if (GetEnvironmentVariableW(L"VELQUOR_DOUBLE_ENVIRONMENT_RESULT", value, 32) == 0) return;
    in_program = true;
    // Parsed as unsigned because failure codes have the top bit set: "80070002" becomes
    // 0x80070002, which the cast turns into a negative HRESULT, a failure. "0" gives S_OK, and so
    // does text that is not hexadecimal, since wcstoul then returns 0.
    settings.environment_result = static_cast<HRESULT>(std::wcstoul(value, nullptr, 16));
  }
} program_mode;

// Appends one line to the fixed buffer in the record, which stays null-terminated after each call.
// The tests read the calls back in the order they were made.
void log(const std::string& line) {
  const std::size_t used = std::strlen(record.log);
  // A line that does not fit is dropped whole rather than cut, though a shorter one after it may
  // still be added. The 2 counts the newline and the terminator: "0:reload" in an empty log takes
  // bytes 0 to 7, with the newline at 8 and the terminator at 9.
  if (used + line.size() + 2 >= sizeof record.log) return;
  std::memcpy(record.log + used, line.data(), line.size());
  record.log[used + line.size()] = '\n';
  record.log[used + line.size() + 1] = '\0';
}

// Makes text fit the narrow log. ASCII passes unchanged and any other UTF-16 unit becomes '?', so
// a character outside the basic plane shows as two of them. A null pointer gives an empty string.
std::string narrow(const wchar_t* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
  return out;
}

// Copies a string the way WebView2 returns strings: in task memory that the caller owns and frees
// with CoTaskMemFree. The text must not be null. The size includes the terminator, so "ab" takes
// (2 + 1) * 2 = 6 bytes.
LPWSTR task_copy(const wchar_t* text) {
  const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  std::memcpy(copy, text, bytes);
  return copy;
}

// One object of the double: its vtable pointer first, as COM lays it out.
template <typename Vtbl>
struct Object {
  // Has to stay the first member, and derived structures must not gain virtual functions: the code
  // casts freely between interface pointers and these structures, which works only while both
  // start at the same address.
  const Vtbl* lpVtbl;
  // Starts at 1, the reference of whoever receives the new object. An object handed out a second
  // time, such as a view, is counted up by its getter instead.
  ULONG references = 1;
};

// Works for each interface through Object<void>: the vtable pointer has the same size whatever it
// points to, so the count lies at the same offset in all of them.
template <typename Self>
ULONG STDMETHODCALLTYPE add_ref(Self* self) {
  return ++reinterpret_cast<Object<void>*>(self)->references;
}
// Reaching zero has no effect beyond the returned number. This matters for event arguments that
// live on the stack and for objects embedded in others, such as a view's settings, which could not
// be deleted on their own.
template <typename Self>
ULONG STDMETHODCALLTYPE release(Self* self) {
  return --reinterpret_cast<Object<void>*>(self)->references;
}

// QueryInterface of an object that answers for `iids` (IUnknown always).
template <typename Self, const IID*... Iids>
HRESULT STDMETHODCALLTYPE query(Self* self, REFIID asked, void** out) {
  // The fold compares the requested identifier with each one in the template's list. A versioned
  // interface must list its earlier versions too, because a caller holding the base interface asks
  // for the later one and the reverse.
  const bool known = IsEqualIID(asked, IID_IUnknown) || (IsEqualIID(asked, *Iids) || ...);
  if (!known) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // COM rule: a successful query returns a counted reference, which the caller must release. The
  // same pointer serves all listed interfaces, since the vtable of a later version begins with the
  // slots of the earlier ones.
  add_ref(self);
  *out = self;
  return S_OK;
}

// ---- settings ----

struct SettingsObject : Object<ICoreWebView2SettingsVtbl> {
  // Index of the owning view, copied here so that a setter, which receives just the settings
  // pointer, can tag its log line.
  int view = 0;
};

// One body serves all the boolean setters. The vtable signature has no room for a name, so it
// comes in as a template argument, and each name yields a function of its own. Turning web
// messages on in the first view logs "0:IsWebMessageEnabled 1".
template <const char* Name>
HRESULT STDMETHODCALLTYPE put_setting(ICoreWebView2Settings* self, BOOL value) {
  log(std::to_string(reinterpret_cast<SettingsObject*>(self)->view) + ":" + Name + " " +
      (value ? "1" : "0"));
  return S_OK;
}
// These are named arrays because a string literal cannot be a template argument of pointer type;
// an array with static storage can. The text is what appears in the log, so tests that compare log
// lines depend on it.
constexpr char kHostObjects[] = "AreHostObjectsAllowed";
constexpr char kWebMessages[] = "IsWebMessageEnabled";
constexpr char kContextMenus[] = "AreDefaultContextMenusEnabled";
constexpr char kStatusBar[] = "IsStatusBarEnabled";
constexpr char kDevTools[] = "AreDevToolsEnabled";

const ICoreWebView2SettingsVtbl* settings_table() {
  // Built once, on the first call, and then shared by all settings objects. The other table
  // functions below follow the same pattern: fill, replace slots, return a copy into the static.
  static ICoreWebView2SettingsVtbl table = [] {
    ICoreWebView2SettingsVtbl t;
    fill_not_implemented(t);
    t.QueryInterface = query<ICoreWebView2Settings, &IID_ICoreWebView2Settings>;
    t.AddRef = add_ref<ICoreWebView2Settings>;
    t.Release = release<ICoreWebView2Settings>;
    t.put_AreHostObjectsAllowed = put_setting<kHostObjects>;
    t.put_IsWebMessageEnabled = put_setting<kWebMessages>;
    t.put_AreDefaultContextMenusEnabled = put_setting<kContextMenus>;
    t.put_IsStatusBarEnabled = put_setting<kStatusBar>;
    t.put_AreDevToolsEnabled = put_setting<kDevTools>;
    return t;
  }();
  return &table;
}

// ---- the view ----

struct ViewObject : Object<ICoreWebView2_4Vtbl> {
  // Position of this view in `views`. It prefixes the view's log lines and is the number the tests
  // pass to the double_fire functions.
  int index = 0;
  // Embedded rather than allocated, so every get_Settings call on one view returns the same
  // object.
  SettingsObject settings;
  // Last address given to Navigate, returned by get_Source. The functions that raise navigation
  // events do not change it.
  std::wstring source;
  // Last string the page was sent. double_fire_message empties it before raising its event, so
  // that it can tell which reply belongs to that message.
  std::wstring posted;
  // From here on, one slot for each event the double can raise. A slot holds a single handler, so
  // a second registration for the same event takes the place of the first; null means that nobody
  // listens and the event is skipped.
  ICoreWebView2NavigationStartingEventHandler* navigation = nullptr;
  ICoreWebView2NewWindowRequestedEventHandler* new_window = nullptr;
  ICoreWebView2PermissionRequestedEventHandler* permission = nullptr;
  ICoreWebView2WebResourceRequestedEventHandler* resource = nullptr;
  ICoreWebView2WebMessageReceivedEventHandler* message = nullptr;
  ICoreWebView2ProcessFailedEventHandler* failed = nullptr;
  ICoreWebView2DownloadStartingEventHandler* download = nullptr;
  ICoreWebView2ContentLoadingEventHandler* content_loading = nullptr;
  ICoreWebView2NavigationCompletedEventHandler* completed = nullptr;
  std::wstring filter;
};

// Holds pointers, so a view keeps its address while the vector grows. Clearing it in double_reset
// does not destroy the views, and a controller from before the reset still points to a valid one.
std::vector<ViewObject*> views;

// Takes void* so that it accepts any version of the view's interface. The pointer must be one the
// double handed out.
ViewObject* view_of(void* self) { return reinterpret_cast<ViewObject*>(self); }
std::string tag(void* self) { return std::to_string(view_of(self)->index); }

// Shared body of the add_ methods below. The slot is passed by reference to its pointer, which
// also lets the compiler deduce the handler type.
template <typename Handler>
HRESULT keep_handler(Handler*& slot, Handler* handler, EventRegistrationToken* token, void* self,
                     const char* name) {
  // The view keeps the handler beyond this call, so it takes its own reference; the caller may
  // release its own as soon as the registration returns.
  if (handler != nullptr) handler->lpVtbl->AddRef(handler);
  slot = handler;
  // The same value for every registration, so a token does not tell two handlers apart. The
  // remove_ methods stay unimplemented and do not look at it.
  if (token != nullptr) token->value = 1;
  log(tag(self) + ":add " + name);
  return S_OK;
}

const ICoreWebView2_4Vtbl* view_table() {
  static ICoreWebView2_4Vtbl table = [] {
    ICoreWebView2_4Vtbl t;
    fill_not_implemented(t);
    t.QueryInterface = query<ICoreWebView2_4, &IID_ICoreWebView2, &IID_ICoreWebView2_2,
                             &IID_ICoreWebView2_3, &IID_ICoreWebView2_4>;
    t.AddRef = add_ref<ICoreWebView2_4>;
    t.Release = release<ICoreWebView2_4>;
    // The lambdas put into the tables capture nothing, which is what allows their conversion to
    // plain function pointers. Whatever state they need has to come from `self` or from the
    // globals.
    t.get_Settings = [](ICoreWebView2_4* self, ICoreWebView2Settings** out) -> HRESULT {
      *out = reinterpret_cast<ICoreWebView2Settings*>(&view_of(self)->settings);
      add_ref(*out);
      return S_OK;
    };
    t.get_Source = [](ICoreWebView2_4* self, LPWSTR* out) -> HRESULT {
      *out = task_copy(view_of(self)->source.c_str());
      return S_OK;
    };
    // Records the address and returns; no event follows by itself. A test plays the engine's part
    // with double_start_navigation, double_fire_content_loading and double_complete_navigation, in
    // the order it wants to examine.
    t.Navigate = [](ICoreWebView2_4* self, LPCWSTR uri) -> HRESULT {
      view_of(self)->source = uri;
      log(tag(self) + ":navigate " + narrow(uri));
      return S_OK;
    };
    t.Reload = [](ICoreWebView2_4* self) -> HRESULT {
      ++record.reloads;
      log(tag(self) + ":reload");
      return S_OK;
    };
    // The script is logged, not run, and the completion handler is neither kept nor called.
    t.ExecuteScript = [](ICoreWebView2_4* self, LPCWSTR script,
                         ICoreWebView2ExecuteScriptCompletedHandler*) -> HRESULT {
      log(tag(self) + ":execute " + narrow(script));
      return S_OK;
    };
    t.PostWebMessageAsString = [](ICoreWebView2_4* self, LPCWSTR text) -> HRESULT {
      view_of(self)->posted = text;
      log(tag(self) + ":post " + narrow(text));
      return S_OK;
    };
    t.OpenDevToolsWindow = [](ICoreWebView2_4* self) -> HRESULT {
      log(tag(self) + ":devtools");
      return S_OK;
    };
    t.add_ContentLoading = [](ICoreWebView2_4* self, ICoreWebView2ContentLoadingEventHandler* h,
                              EventRegistrationToken* token) -> HRESULT {
      return keep_handler(view_of(self)->content_loading, h, token, self, "ContentLoading");
    };
    t.AddScriptToExecuteOnDocumentCreated =
        [](ICoreWebView2_4* self, LPCWSTR script,
           ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) -> HRESULT {
      // Logs the script's length in UTF-16 units instead of its text, which keeps a long script
      // from filling the log.
      log(tag(self) + ":script " + std::to_string(std::wcslen(script)));
      if (handler != nullptr) {
        // The handler is used after this call has returned, so the queued completion needs a
        // reference of its own, released once Invoke is done. The other queued completions do the
        // same.
        handler->lpVtbl->AddRef(handler);
        queue([handler] {
          handler->lpVtbl->Invoke(handler, S_OK, L"script-1");
          handler->lpVtbl->Release(handler);
        });
      }
      return S_OK;
    };
    // The pattern is recorded and logged but not applied: double_fire_resource raises its event
    // for whatever address the test gives it.
    t.AddWebResourceRequestedFilter = [](ICoreWebView2_4* self, LPCWSTR uri,
                                         COREWEBVIEW2_WEB_RESOURCE_CONTEXT) -> HRESULT {
      view_of(self)->filter = uri;
      log(tag(self) + ":filter " + narrow(uri));
      return S_OK;
    };
    t.add_NavigationStarting = [](ICoreWebView2_4* self, ICoreWebView2NavigationStartingEventHandler* h,
                                  EventRegistrationToken* token) -> HRESULT {
      return keep_handler(view_of(self)->navigation, h, token, self, "NavigationStarting");
    };
    t.add_NavigationCompleted = [](ICoreWebView2_4* self, ICoreWebView2NavigationCompletedEventHandler* h,
                                   EventRegistrationToken* token) -> HRESULT {
      return keep_handler(view_of(self)->completed, h, token, self, "NavigationCompleted");
    };
    t.add_NewWindowRequested = [](ICoreWebView2_4* self, ICoreWebView2NewWindowRequestedEventHandler* h,
                                  EventRegistrationToken* token) -> HRESULT {
      return keep_handler(view_of(self)->new_window, h, token, self, "NewWindowRequested");
    };
    t.add_PermissionRequested = [](ICoreWebView2_4* self, ICoreWebView2PermissionRequestedEventHandler* h,
                                   EventRegistrationToken* token) -> HRESULT {
      return keep_handler(view_of(self)->permission, h, token, self, "PermissionRequested");
    };
    t.add_WebResourceRequested = [](ICoreWebView2_4* self, ICoreWebView2WebResourceRequestedEventHandler* h,
                                    EventRegistrationToken* token) -> HRESULT {
      return keep_handler(view_of(self)->resource, h, token, self, "WebResourceRequested");
    };
    t.add_WebMessageReceived = [](ICoreWebView2_4* self, ICoreWebView2WebMessageReceivedEventHandler* h,
                                  EventRegistrationToken* token) -> HRESULT {
      return keep_handler(view_of(self)->message, h, token, self, "WebMessageReceived");
    };
    t.add_ProcessFailed = [](ICoreWebView2_4* self, ICoreWebView2ProcessFailedEventHandler* h,
                             EventRegistrationToken* token) -> HRESULT {
      return keep_handler(view_of(self)->failed, h, token, self, "ProcessFailed");
    };
    t.add_DownloadStarting = [](ICoreWebView2_4* self, ICoreWebView2DownloadStartingEventHandler* h,
                                EventRegistrationToken* token) -> HRESULT {
      return keep_handler(view_of(self)->download, h, token, self, "DownloadStarting");
    };
    return t;
  }();
  return &table;
}

// ---- the controller ----

struct ControllerObject : Object<ICoreWebView2Controller4Vtbl> {
  // Set when the controller is created. The methods below use it without a check, both to hand out
  // the view and to tag their log lines with its index.
  ViewObject* view = nullptr;
  RECT bounds{};
};

ControllerObject* controller_of(void* self) { return reinterpret_cast<ControllerObject*>(self); }

const ICoreWebView2Controller4Vtbl* controller_table() {
  static ICoreWebView2Controller4Vtbl table = [] {
    ICoreWebView2Controller4Vtbl t;
    fill_not_implemented(t);
    t.QueryInterface = query<ICoreWebView2Controller4, &IID_ICoreWebView2Controller,
                             &IID_ICoreWebView2Controller2, &IID_ICoreWebView2Controller3,
                             &IID_ICoreWebView2Controller4>;
    t.AddRef = add_ref<ICoreWebView2Controller4>;
    t.Release = release<ICoreWebView2Controller4>;
    // The view's table is that of the fourth interface version, but its first slots are those of
    // ICoreWebView2, so the pointer can be returned as the base type. Callers reach the later
    // versions through QueryInterface.
    t.get_CoreWebView2 = [](ICoreWebView2Controller4* self, ICoreWebView2** out) -> HRESULT {
      *out = reinterpret_cast<ICoreWebView2*>(controller_of(self)->view);
      add_ref(*out);
      return S_OK;
    };
    t.put_Bounds = [](ICoreWebView2Controller4* self, RECT bounds) -> HRESULT {
      controller_of(self)->bounds = bounds;
      return S_OK;
    };
    t.get_Bounds = [](ICoreWebView2Controller4* self, RECT* bounds) -> HRESULT {
      *bounds = controller_of(self)->bounds;
      return S_OK;
    };
    t.put_IsVisible = [](ICoreWebView2Controller4* self, BOOL visible) -> HRESULT {
      log(std::to_string(controller_of(self)->view->index) + ":visible " + (visible ? "1" : "0"));
      return S_OK;
    };
    // Closing is only logged. The view stays in `views` with its handlers, so a test can still
    // raise events on it afterwards.
    t.Close = [](ICoreWebView2Controller4* self) -> HRESULT {
      log(std::to_string(controller_of(self)->view->index) + ":close");
      return S_OK;
    };
    t.put_AllowExternalDrop = [](ICoreWebView2Controller4* self, BOOL allow) -> HRESULT {
      log(std::to_string(controller_of(self)->view->index) + ":AllowExternalDrop " + (allow ? "1" : "0"));
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// ---- responses, made by the environment ----

struct ResponseObject : Object<ICoreWebView2WebResourceResponseVtbl> {
  // The three fields are filled by CreateWebResourceResponse and read directly by put_Response;
  // the response's own getters stay unimplemented.
  int status = 0;
  std::wstring headers;
  std::string body;
};

const ICoreWebView2WebResourceResponseVtbl* response_table() {
  static ICoreWebView2WebResourceResponseVtbl table = [] {
    ICoreWebView2WebResourceResponseVtbl t;
    fill_not_implemented(t);
    t.QueryInterface = query<ICoreWebView2WebResourceResponse, &IID_ICoreWebView2WebResourceResponse>;
    t.AddRef = add_ref<ICoreWebView2WebResourceResponse>;
    t.Release = release<ICoreWebView2WebResourceResponse>;
    return t;
  }();
  return &table;
}

// ---- the environment ----

struct EnvironmentObject : Object<ICoreWebView2EnvironmentVtbl> {};

const ICoreWebView2EnvironmentVtbl* environment_table() {
  static ICoreWebView2EnvironmentVtbl table = [] {
    ICoreWebView2EnvironmentVtbl t;
    fill_not_implemented(t);
    t.QueryInterface = query<ICoreWebView2Environment, &IID_ICoreWebView2Environment>;
    t.AddRef = add_ref<ICoreWebView2Environment>;
    t.Release = release<ICoreWebView2Environment>;
    // Builds the view and its controller at once, then delivers the controller through the queue.
    // The view is therefore counted and logged before the handler has run.
    t.CreateCoreWebView2Controller =
        [](ICoreWebView2Environment*, HWND window,
           ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) -> HRESULT {
      auto* view = new ViewObject{};
      view->lpVtbl = view_table();
      // Taken before the view is added, so it equals the position the view is about to get: 0 for
      // the first after a reset, 1 for the next.
      view->index = static_cast<int>(views.size());
      view->settings.lpVtbl = settings_table();
      view->settings.view = view->index;
      views.push_back(view);
      auto* controller = new ControllerObject{};
      controller->lpVtbl = controller_table();
      controller->view = view;
      ++record.views;
      // The window's title goes into the log line, which lets a test see which window a view was
      // made for. The buffer holds 63 characters and a terminator, and stays empty for a window
      // without a title.
      wchar_t title[64] = L"";
      GetWindowTextW(window, title, 64);
      log(std::to_string(view->index) + ":controller " + narrow(title));
      handler->lpVtbl->AddRef(handler);
      queue([handler, controller] {
        handler->lpVtbl->Invoke(handler, S_OK, reinterpret_cast<ICoreWebView2Controller*>(controller));
        handler->lpVtbl->Release(handler);
      });
      return S_OK;
    };
    // The reason phrase is ignored. Null headers are stored as an empty string, because a
    // std::wstring must not be assigned a null pointer.
    t.CreateWebResourceResponse = [](ICoreWebView2Environment*, IStream* content, int status,
                                     LPCWSTR, LPCWSTR headers,
                                     ICoreWebView2WebResourceResponse** out) -> HRESULT {
      auto* response = new ResponseObject{};
      response->lpVtbl = response_table();
      response->status = status;
      response->headers = headers != nullptr ? headers : L"";
      // A response without content is valid and leaves the body empty.
      if (content != nullptr) {
        char buffer[4096];
        ULONG got = 0;
        // Reads the stream from its current position in blocks. 10000 bytes arrive as 4096, 4096
        // and 1808, and the short block ends the loop; exactly 4096 bytes need a second read,
        // which returns 0. A short read may report S_FALSE, which SUCCEEDED accepts, so its bytes
        // are kept.
        while (SUCCEEDED(IStream_Read(content, buffer, sizeof buffer, &got)) && got > 0) {
          response->body.append(buffer, got);
          if (got < sizeof buffer) break;
        }
      }
      *out = reinterpret_cast<ICoreWebView2WebResourceResponse*>(response);
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// ---- event arguments ----

struct MessageArgs : Object<ICoreWebView2WebMessageReceivedEventArgsVtbl> {
  std::wstring source;
  std::wstring message;
};

struct NewWindowArgs : Object<ICoreWebView2NewWindowRequestedEventArgsVtbl> {
  std::wstring uri;
  BOOL user_initiated = FALSE;
  // Points to the test's own structure, here and in the other argument types. What the handler
  // decides is written straight into it, so it must stay alive for as long as the handler may use
  // the arguments.
  DoubleOutcome* outcome = nullptr;
};

struct NavigationArgs : Object<ICoreWebView2NavigationStartingEventArgsVtbl> {
  std::wstring uri;
  UINT64 id = 0;
  DoubleOutcome* outcome = nullptr;
};

// Built on the second version of the interface, the one that adds the HTTP status.
struct CompletedArgs : Object<ICoreWebView2NavigationCompletedEventArgs2Vtbl> {
  UINT64 id = 0;
  BOOL success = FALSE;
  COREWEBVIEW2_WEB_ERROR_STATUS error{};
  int http_status = 0;
};

struct PermissionArgs : Object<ICoreWebView2PermissionRequestedEventArgsVtbl> {
  DoubleOutcome* outcome = nullptr;
};

struct DownloadArgs : Object<ICoreWebView2DownloadStartingEventArgsVtbl> {
  // Starts as the path the test suggests and is replaced when the handler chooses another, so a
  // later read returns the new one.
  std::wstring result_path;
  DoubleOutcome* outcome = nullptr;
};

struct DeferralObject : Object<ICoreWebView2DeferralVtbl> {
  DoubleOutcome* outcome = nullptr;
};

struct RequestObject : Object<ICoreWebView2WebResourceRequestVtbl> {
  std::wstring uri;
};

struct ResourceArgs : Object<ICoreWebView2WebResourceRequestedEventArgsVtbl> {
  // Lives inside the arguments and is therefore valid just as long as they are.
  RequestObject request;
  DoubleOutcome* outcome = nullptr;
};

struct FailedArgs : Object<ICoreWebView2ProcessFailedEventArgsVtbl> {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
};

// Turns an interface pointer back into the structure behind it. Nothing checks the type: T must be
// the structure whose table contains the calling method.
template <typename T>
T* self_as(void* self) {
  return reinterpret_cast<T*>(self);
}

}  // namespace

extern "C" {

// Lets the shell find out whether the runtime is present. With runtime_installed off, the version
// is null and the result is the HRESULT for "file not found". Otherwise the string belongs to the
// caller, who frees it.
__declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(
    PCWSTR, LPWSTR* version) {
  *version = settings.runtime_installed ? task_copy(L"120.0.2210.91") : nullptr;
  return settings.runtime_installed ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // Counted before anything can fail, so attempts that end in create_result's error are included.
  ++record.environments;
  // wcsncpy adds no terminator when the path has 511 characters or more; the end of the string
  // then comes from the record having been zeroed.
  if (user_data_folder != nullptr)
    std::wcsncpy(record.user_data_folder, user_data_folder, 511);
  // Custom schemes are reachable only through this later version of the options. Options that do
  // not offer it are accepted, and custom_scheme then stays as it was.
  ICoreWebView2EnvironmentOptions4* options4 = nullptr;
  if (options != nullptr &&
      SUCCEEDED(options->lpVtbl->QueryInterface(options, IID_ICoreWebView2EnvironmentOptions4,
                                                reinterpret_cast<void**>(&options4)))) {
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** schemes = nullptr;
    // The array, the registrations in it and each name belong to the caller after this call, which
    // is why the loop releases and frees all three.
    if (SUCCEEDED(options4->lpVtbl->GetCustomSchemeRegistrations(options4, &count, &schemes))) {
      for (UINT32 i = 0; i < count; ++i) {
        LPWSTR name = nullptr;
        schemes[i]->lpVtbl->get_SchemeName(schemes[i], &name);
        BOOL secure = FALSE;
        BOOL authority = FALSE;
        schemes[i]->lpVtbl->get_TreatAsSecure(schemes[i], &secure);
        schemes[i]->lpVtbl->get_HasAuthorityComponent(schemes[i], &authority);
        // A scheme is recorded only if it is registered both as secure and as having an authority
        // part, so an empty custom_scheme can mean a missing flag as well as a missing scheme. If
        // several qualify, the last one stays.
        if (name != nullptr && secure && authority) std::wcsncpy(record.custom_scheme, name, 63);
        // Also correct when no name was returned, as CoTaskMemFree ignores null.
        CoTaskMemFree(name);
        schemes[i]->lpVtbl->Release(schemes[i]);
      }
      CoTaskMemFree(schemes);
    }
    options4->lpVtbl->Release(options4);
  }
  // A failure of the call itself. It returns before the handler is referenced or queued, so the
  // handler is not invoked; failures reported through the handler come from environment_result
  // instead.
  if (FAILED(settings.create_result)) return settings.create_result;
  handler->lpVtbl->AddRef(handler);
  queue([handler] {
    auto* environment = new EnvironmentObject{};
    environment->lpVtbl = environment_table();
    // Read when the completion runs, not when it was queued, so a test may still set it after the
    // call has returned. On failure the handler receives a null environment.
    const HRESULT result = settings.environment_result;
    handler->lpVtbl->Invoke(handler, result,
                            SUCCEEDED(result) ? reinterpret_cast<ICoreWebView2Environment*>(environment)
                                              : nullptr);
    handler->lpVtbl->Release(handler);
  });
  return S_OK;
}

// Microsoft's loader exports this too; the shell never calls it.
__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2Environment(
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*) {
  return E_NOTIMPL;
}

// Both functions give out the address of the live object. double_reset assigns to these objects in
// place, so a pointer fetched once remains valid across resets.
__declspec(dllexport) DoubleSettings* double_settings() { return &settings; }
__declspec(dllexport) DoubleRecord* double_record() { return &record; }

// Brings the double back to its starting values between tests. Completions that have not run are
// dropped, and view indexes start from 0 again. The program mode is not affected.
__declspec(dllexport) void double_reset() {
  settings = DoubleSettings{TRUE, S_OK, S_OK};
  record = DoubleRecord{};
  pending.clear();
  views.clear();
}

// Declared here so that run_from_loop can call it, with the same linkage and export as the
// definition below.
__declspec(dllexport) int double_run_pending();

}  // extern "C"

namespace {
void CALLBACK run_from_loop(HWND, UINT, UINT_PTR timer, DWORD) {
  // A timer repeats until it is killed. Killing it before the completions run also keeps it from
  // firing again if one of them enters a message loop.
  KillTimer(nullptr, timer);
  double_run_pending();
}
}  // namespace

extern "C" {

// Runs completions in the order they were queued until none is left, including those queued along
// the way, and returns how many ran. If the environment's handler asks for one controller, and
// that controller's handler adds one script with a handler, a single call returns 3.
__declspec(dllexport) int double_run_pending() {
  int ran = 0;
  while (!pending.empty()) {
    // The entry is moved out and removed before it runs, because it may add to the queue or call
    // this function again; an entry still at the front would then run twice.
    auto next = std::move(pending.front());
    pending.pop_front();
    next();
    ++ran;
  }
  return ran;
}

// Delivers a message from the page as if sent by `source`, and reports what the view posted back
// while the handler was running. A reply posted after the handler has returned is not seen here.
__declspec(dllexport) void double_fire_message(int index, const wchar_t* source, const wchar_t* message,
                                               DoubleOutcome* outcome) {
  // at() throws std::out_of_range for an index without a view, here and in the other functions
  // that take one. Views exist from the CreateCoreWebView2Controller call on, so handlers may not
  // be registered yet.
  ViewObject* view = views.at(index);
  static ICoreWebView2WebMessageReceivedEventArgsVtbl table = [] {
    ICoreWebView2WebMessageReceivedEventArgsVtbl t;
    fill_not_implemented(t);
    t.QueryInterface = query<ICoreWebView2WebMessageReceivedEventArgs,
                             &IID_ICoreWebView2WebMessageReceivedEventArgs>;
    t.AddRef = add_ref<ICoreWebView2WebMessageReceivedEventArgs>;
    t.Release = release<ICoreWebView2WebMessageReceivedEventArgs>;
    // Reading the source leaves body_reads alone, so a test can verify that a message from an
    // unwanted source was turned away with its text unread.
    t.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out) -> HRESULT {
      *out = task_copy(self_as<MessageArgs>(self)->source.c_str());
      return S_OK;
    };
    t.TryGetWebMessageAsString = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out) -> HRESULT {
      ++record.body_reads;
      *out = task_copy(self_as<MessageArgs>(self)->message.c_str());
      return S_OK;
    };
    t.get_WebMessageAsJson = [](ICoreWebView2WebMessageReceivedEventArgs*, LPWSTR* out) -> HRESULT {
      // Counted although no JSON is supplied: the attempt to read the body is what matters to the
      // count.
      ++record.body_reads;
      *out = nullptr;
      return E_NOTIMPL;
    };
    return t;
  }();
  // On the stack, so a handler must not keep the arguments after it returns, even if it has added
  // a reference. Downloads are the exception below.
  MessageArgs args;
  args.lpVtbl = &table;
  args.source = source;
  args.message = message;
  // Without this, a string posted earlier would be reported as the answer to this message.
  view->posted.clear();
  if (view->message != nullptr)
    view->message->lpVtbl->Invoke(view->message, reinterpret_cast<ICoreWebView2*>(view),
                                  reinterpret_cast<ICoreWebView2WebMessageReceivedEventArgs*>(&args));
  std::wcsncpy(outcome->posted, view->posted.c_str(), 1023);
}

__declspec(dllexport) void double_fire_new_window(int index, const wchar_t* uri, BOOL user_initiated,
                                                  DoubleOutcome* outcome) {
  ViewObject* view = views.at(index);
  static ICoreWebView2NewWindowRequestedEventArgsVtbl table = [] {
    ICoreWebView2NewWindowRequestedEventArgsVtbl t;
    fill_not_implemented(t);
    t.QueryInterface = query<ICoreWebView2NewWindowRequestedEventArgs,
                             &IID_ICoreWebView2NewWindowRequestedEventArgs>;
    t.AddRef = add_ref<ICoreWebView2NewWindowRequestedEventArgs>;
    t.Release = release<ICoreWebView2NewWindowRequestedEventArgs>;
    t.get_Uri = [](ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* out) -> HRESULT {
      *out = task_copy(self_as<NewWindowArgs>(self)->uri.c_str());
      return S_OK;
    };
    t.get_IsUserInitiated = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL* out) -> HRESULT {
      *out = self_as<NewWindowArgs>(self)->user_initiated;
      return S_OK;
    };
    // The outcome changes only if the handler calls this; otherwise `handled` keeps the value the
    // test gave it. The same holds for the other setters that write to an outcome, so the test
    // should pass a freshly initialized one.
    t.put_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL handled) -> HRESULT {
      self_as<NewWindowArgs>(self)->outcome->handled = handled;
      return S_OK;
    };
    return t;
  }();
  NewWindowArgs args;
  args.lpVtbl = &table;
  args.uri = uri;
  args.user_initiated = user_initiated;
  args.outcome = outcome;
  if (view->new_window != nullptr)
    view->new_window->lpVtbl->Invoke(view->new_window, reinterpret_cast<ICoreWebView2*>(view),
                                     reinterpret_cast<ICoreWebView2NewWindowRequestedEventArgs*>(&args));
}

// Raises NavigationStarting. The id is the test's choice and links this event to a later
// double_complete_navigation; the double itself does not match the two.
__declspec(dllexport) void double_start_navigation(int index, const wchar_t* uri, UINT64 id,
                                                   DoubleOutcome* outcome) {
  ViewObject* view = views.at(index);
  static ICoreWebView2NavigationStartingEventArgsVtbl table = [] {
    ICoreWebView2NavigationStartingEventArgsVtbl t;
    fill_not_implemented(t);
    t.QueryInterface = query<ICoreWebView2NavigationStartingEventArgs,
                             &IID_ICoreWebView2NavigationStartingEventArgs>;
    t.AddRef = add_ref<ICoreWebView2NavigationStartingEventArgs>;
    t.Release = release<ICoreWebView2NavigationStartingEventArgs>;
    t.get_Uri = [](ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* out) -> HRESULT {
      *out = task_copy(self_as<NavigationArgs>(self)->uri.c_str());
      return S_OK;
    };
    // The decision is only noted. A cancelled navigation does not lead to a completion event
    // unless the test raises one.
    t.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL cancel) -> HRESULT {
      self_as<NavigationArgs>(self)->outcome->cancelled = cancel;
      return S_OK;
    };
    t.get_NavigationId = [](ICoreWebView2NavigationStartingEventArgs* self, UINT64* out) -> HRESULT {
      *out = self_as<NavigationArgs>(self)->id;
      return S_OK;
    };
    return t;
  }();
  NavigationArgs args;
  args.lpVtbl = &table;
  args.uri = uri;
  args.id = id;
  args.outcome = outcome;
  if (view->navigation != nullptr)
    view->navigation->lpVtbl->Invoke(view->navigation, reinterpret_cast<ICoreWebView2*>(view),
                                     reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(&args));
}

__declspec(dllexport) void double_fire_permission(int index, DoubleOutcome* outcome) {
  ViewObject* view = views.at(index);
  static ICoreWebView2PermissionRequestedEventArgsVtbl table = [] {
    ICoreWebView2PermissionRequestedEventArgsVtbl t;
    fill_not_implemented(t);
    t.QueryInterface = query<ICoreWebView2PermissionRequestedEventArgs,
                             &IID_ICoreWebView2PermissionRequestedEventArgs>;
    t.AddRef = add_ref<ICoreWebView2PermissionRequestedEventArgs>;
    t.Release = release<ICoreWebView2PermissionRequestedEventArgs>;
    t.put_State = [](ICoreWebView2PermissionRequestedEventArgs* self,
                     COREWEBVIEW2_PERMISSION_STATE state) -> HRESULT {
      self_as<PermissionArgs>(self)->outcome->permission_state = state;
      return S_OK;
    };
    return t;
  }();
  PermissionArgs args;
  args.lpVtbl = &table;
  args.outcome = outcome;
  // The engine's default state has the value 0, so -1 lets a test tell a handler that set nothing,
  // or a missing handler, from one that chose the default.
  outcome->permission_state = -1;
  if (view->permission != nullptr)
    view->permission->lpVtbl->Invoke(view->permission, reinterpret_cast<ICoreWebView2*>(view),
                                     reinterpret_cast<ICoreWebView2PermissionRequestedEventArgs*>(&args));
}

__declspec(dllexport) void double_fire_download(int index, const wchar_t* suggested, DoubleOutcome* outcome) {
  ViewObject* view = views.at(index);
  // Static, so that the GetDeferral lambda further down can name it without capturing it.
  static ICoreWebView2DeferralVtbl deferral_table = [] {
    ICoreWebView2DeferralVtbl t;
    fill_not_implemented(t);
    t.QueryInterface = query<ICoreWebView2Deferral, &IID_ICoreWebView2Deferral>;
    t.AddRef = add_ref<ICoreWebView2Deferral>;
    t.Release = release<ICoreWebView2Deferral>;
    // May run long after double_fire_download has returned, so the test's outcome must still exist
    // then.
    t.Complete = [](ICoreWebView2Deferral* self) -> HRESULT {
      self_as<DeferralObject>(self)->outcome->completed = TRUE;
      return S_OK;
    };
    return t;
  }();
  static ICoreWebView2DownloadStartingEventArgsVtbl table = [] {
    ICoreWebView2DownloadStartingEventArgsVtbl t;
    fill_not_implemented(t);
    t.QueryInterface = query<ICoreWebView2DownloadStartingEventArgs,
                             &IID_ICoreWebView2DownloadStartingEventArgs>;
    t.AddRef = add_ref<ICoreWebView2DownloadStartingEventArgs>;
    t.Release = release<ICoreWebView2DownloadStartingEventArgs>;
    t.put_Cancel = [](ICoreWebView2DownloadStartingEventArgs* self, BOOL cancel) -> HRESULT {
      self_as<DownloadArgs>(self)->outcome->cancelled = cancel;
      return S_OK;
    };
    t.put_Handled = [](ICoreWebView2DownloadStartingEventArgs* self, BOOL handled) -> HRESULT {
      self_as<DownloadArgs>(self)->outcome->handled = handled;
      return S_OK;
    };
    t.get_ResultFilePath = [](ICoreWebView2DownloadStartingEventArgs* self, LPWSTR* out) -> HRESULT {
      *out = task_copy(self_as<DownloadArgs>(self)->result_path.c_str());
      return S_OK;
    };
    t.put_ResultFilePath = [](ICoreWebView2DownloadStartingEventArgs* self, LPCWSTR path) -> HRESULT {
      auto* args = self_as<DownloadArgs>(self);
      args->result_path = path;
      // Copies at most 259 characters. A longer path is cut in the outcome, while the arguments
      // keep it whole.
      wcsncpy(args->outcome->result_path, path, 259);
      return S_OK;
    };
    t.GetDeferral = [](ICoreWebView2DownloadStartingEventArgs* self, ICoreWebView2Deferral** out) -> HRESULT {
      // A deque does not move its elements when it grows at the end, so deferrals already handed
      // out keep their addresses; a vector would leave those pointers dangling. The same applies
      // to `downloads` below.
      static std::deque<DeferralObject> deferrals;
      DeferralObject& deferral = deferrals.emplace_back();
      deferral.lpVtbl = &deferral_table;
      deferral.outcome = self_as<DownloadArgs>(self)->outcome;
      // Together with `completed`, this shows the state of a download: `deferred` alone means that
      // the handler still owes its Complete call.
      deferral.outcome->deferred = TRUE;
      *out = reinterpret_cast<ICoreWebView2Deferral*>(&deferral);
      return S_OK;
    };
    return t;
  }();
  // Kept for as long as the library is loaded: a handler may hold the
  // arguments past the event, until it completes its deferral.
  static std::deque<DownloadArgs> downloads;
  DownloadArgs& args = downloads.emplace_back();
  args.lpVtbl = &table;
  args.result_path = suggested;
  args.outcome = outcome;
  if (view->download != nullptr)
    view->download->lpVtbl->Invoke(view->download, reinterpret_cast<ICoreWebView2*>(view),
                                   reinterpret_cast<ICoreWebView2DownloadStartingEventArgs*>(&args));
}

__declspec(dllexport) void double_fire_resource(int index, const wchar_t* uri, DoubleOutcome* outcome) {
  ViewObject* view = views.at(index);
  static ICoreWebView2WebResourceRequestVtbl request_table = [] {
    ICoreWebView2WebResourceRequestVtbl t;
    fill_not_implemented(t);
    t.QueryInterface = query<ICoreWebView2WebResourceRequest, &IID_ICoreWebView2WebResourceRequest>;
    t.AddRef = add_ref<ICoreWebView2WebResourceRequest>;
    t.Release = release<ICoreWebView2WebResourceRequest>;
    t.get_Uri = [](ICoreWebView2WebResourceRequest* self, LPWSTR* out) -> HRESULT {
      *out = task_copy(self_as<RequestObject>(self)->uri.c_str());
      return S_OK;
    };
    return t;
  }();
  static ICoreWebView2WebResourceRequestedEventArgsVtbl table = [] {
    ICoreWebView2WebResourceRequestedEventArgsVtbl t;
    fill_not_implemented(t);
    t.QueryInterface = query<ICoreWebView2WebResourceRequestedEventArgs,
                             &IID_ICoreWebView2WebResourceRequestedEventArgs>;
    t.AddRef = add_ref<ICoreWebView2WebResourceRequestedEventArgs>;
    t.Release = release<ICoreWebView2WebResourceRequestedEventArgs>;
    t.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                       ICoreWebView2WebResourceRequest** out) -> HRESULT {
      *out = reinterpret_cast<ICoreWebView2WebResourceRequest*>(&self_as<ResourceArgs>(self)->request);
      // The getter returns a counted reference like any COM getter. The deferral above needs no
      // such step, as it is new and its initial count of 1 already belongs to the caller.
      add_ref(*out);
      return S_OK;
    };
    t.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                        ICoreWebView2WebResourceResponse* response) -> HRESULT {
      DoubleOutcome* outcome = self_as<ResourceArgs>(self)->outcome;
      // Expects a response made by this double's CreateWebResourceResponse, since it reads the
      // structure's fields directly instead of going through the interface. Everything is copied
      // now, so the outcome does not depend on the response afterwards.
      auto* made = reinterpret_cast<ResponseObject*>(response);
      outcome->responded = TRUE;
      outcome->status = made->status;
      std::wcsncpy(outcome->headers, made->headers.c_str(), 255);
      // The full size, even when the copy below is cut: a body of 10000 bytes gives body_size
      // 10000 and its first 4095 bytes in `body`. The copy is binary and adds no terminator.
      outcome->body_size = static_cast<int>(made->body.size());
      std::memcpy(outcome->body, made->body.data(), std::min<std::size_t>(made->body.size(), 4095));
      return S_OK;
    };
    return t;
  }();
  ResourceArgs args;
  args.lpVtbl = &table;
  args.request.lpVtbl = &request_table;
  args.request.uri = uri;
  args.outcome = outcome;
  if (view->resource != nullptr)
    view->resource->lpVtbl->Invoke(view->resource, reinterpret_cast<ICoreWebView2*>(view),
                                   reinterpret_cast<ICoreWebView2WebResourceRequestedEventArgs*>(&args));
}

// Reports that a browser process has failed. `kind` is passed on as the engine's enumeration value
// without a check, and there is no outcome: the handler's reaction shows in the record, for
// example as a reload.
__declspec(dllexport) void double_fire_process_failed(int index, int kind) {
  ViewObject* view = views.at(index);
  static ICoreWebView2ProcessFailedEventArgsVtbl table = [] {
    ICoreWebView2ProcessFailedEventArgsVtbl t;
    fill_not_implemented(t);
    t.QueryInterface = query<ICoreWebView2ProcessFailedEventArgs, &IID_ICoreWebView2ProcessFailedEventArgs>;
    t.AddRef = add_ref<ICoreWebView2ProcessFailedEventArgs>;
    t.Release = release<ICoreWebView2ProcessFailedEventArgs>;
    t.get_ProcessFailedKind = [](ICoreWebView2ProcessFailedEventArgs* self,
                                 COREWEBVIEW2_PROCESS_FAILED_KIND* out) -> HRESULT {
      *out = self_as<FailedArgs>(self)->kind;
      return S_OK;
    };
    return t;
  }();
  FailedArgs args;
  args.lpVtbl = &table;
  args.kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind);
  if (view->failed != nullptr)
    view->failed->lpVtbl->Invoke(view->failed, reinterpret_cast<ICoreWebView2*>(view),
                                 reinterpret_cast<ICoreWebView2ProcessFailedEventArgs*>(&args));
}

// For tests that do not follow a navigation to its end: the id is simply 0.
__declspec(dllexport) void double_fire_navigation(int index, const wchar_t* uri, DoubleOutcome* outcome) {
  double_start_navigation(index, uri, 0, outcome);
}

// The navigation `id` of view `index` ends, as NavigationCompleted reports it
// (`http_status` through the arguments' second interface).
__declspec(dllexport) void double_complete_navigation(int index, UINT64 id, BOOL success, int web_error_status,
                                                      int http_status) {
  ViewObject* view = views.at(index);
  static ICoreWebView2NavigationCompletedEventArgs2Vtbl table = [] {
    ICoreWebView2NavigationCompletedEventArgs2Vtbl t;
    fill_not_implemented(t);
    // The handler receives the arguments as the first version of the interface and has to query
    // for the second to read the HTTP status, so both identifiers must be answered.
    t.QueryInterface = query<ICoreWebView2NavigationCompletedEventArgs2,
                             &IID_ICoreWebView2NavigationCompletedEventArgs,
                             &IID_ICoreWebView2NavigationCompletedEventArgs2>;
    t.AddRef = add_ref<ICoreWebView2NavigationCompletedEventArgs2>;
    t.Release = release<ICoreWebView2NavigationCompletedEventArgs2>;
    t.get_IsSuccess = [](ICoreWebView2NavigationCompletedEventArgs2* self, BOOL* out) -> HRESULT {
      *out = self_as<CompletedArgs>(self)->success;
      return S_OK;
    };
    t.get_WebErrorStatus = [](ICoreWebView2NavigationCompletedEventArgs2* self,
                              COREWEBVIEW2_WEB_ERROR_STATUS* out) -> HRESULT {
      *out = self_as<CompletedArgs>(self)->error;
      return S_OK;
    };
    t.get_NavigationId = [](ICoreWebView2NavigationCompletedEventArgs2* self, UINT64* out) -> HRESULT {
      *out = self_as<CompletedArgs>(self)->id;
      return S_OK;
    };
    t.get_HttpStatusCode = [](ICoreWebView2NavigationCompletedEventArgs2* self, int* out) -> HRESULT {
      *out = self_as<CompletedArgs>(self)->http_status;
      return S_OK;
    };
    return t;
  }();
  CompletedArgs args;
  args.lpVtbl = &table;
  // The values are passed on exactly as given, with no check that they fit together, so a test can
  // combine success, error and HTTP status freely.
  args.id = id;
  args.success = success;
  args.error = static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(web_error_status);
  args.http_status = http_status;
  if (view->completed != nullptr)
    view->completed->lpVtbl->Invoke(view->completed, reinterpret_cast<ICoreWebView2*>(view),
                                    reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs*>(&args));
}

// A new document starts loading in view `index`.
__declspec(dllexport) void double_fire_content_loading(int index) {
  // The event carries null arguments, so this works only with a handler that does not use them.
  ViewObject* view = views.at(index);
  if (view->content_loading != nullptr)
    view->content_loading->lpVtbl->Invoke(view->content_loading, reinterpret_cast<ICoreWebView2*>(view), nullptr);
}

}  // extern "C"
