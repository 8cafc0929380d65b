/*
 * Shows toasts through the WinRT notification classes, calling functions looked up in combase.dll
 * at run time. show() and show_page() both let prepare() build a notifier and an unshown
 * notification from XML, register their handlers and then call Show(). The shell's toasts go into
 * a bounded queue in the runtime, while a page's toasts stay in pages_ under the caller's id until
 * forget_page(). A step that fails ends the call as Refused with the reason in last_refusal_,
 * which a shown toast clears.
 */
#include "platform/win32/toast_service.hpp"

#include <inspectable.h>
#include <winstring.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include "platform/win32/com_objects.hpp"
#include "platform/win32/describe.hpp"
#include "platform/win32/handles.hpp"
#include "platform/win32/toast_xml.hpp"
#include "platform/win32/unique_handle.hpp"
#include "platform/win32/wide_text.hpp"

namespace velquor::platform::win32 {
namespace {

// The few WinRT interfaces the toast needs, declared by their vtable
// layout (IUnknown, IInspectable, then the members in metadata order) and
// their interface ids, as the toolchain ships no headers for them.
struct EventToken {
  // Filled by an add_ call and given back to the matching remove_ call. It is passed by value
  // across the binary interface, so it must stay a single 64-bit integer.
  std::int64_t value;
};

// Calls go by slot number, so the unused members must stay in place. Counting from zero, IUnknown
// takes slots 0 to 2 and IInspectable 3 to 5, which puts get_Content in 6 and add_Activated in 11;
// without get_Content, add_Activated would call remove_Dismissed.
struct IToastNotification : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Content(void** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ExpirationTime(void* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ExpirationTime(void** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_Dismissed(IUnknown* handler, EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_Dismissed(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_Activated(IUnknown* handler, EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_Activated(EventToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_Failed(IUnknown* handler, EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_Failed(EventToken token) = 0;
};

struct IToastNotifier : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification* notification) = 0;
  virtual HRESULT STDMETHODCALLTYPE Hide(IToastNotification* notification) = 0;
  // The WinRT enumeration comes back as a plain 32-bit integer.
  virtual HRESULT STDMETHODCALLTYPE get_Setting(int* value) = 0;
};

// Only the form with an id is called, because each toast names its own sender.
struct IToastNotificationManagerStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING id, IToastNotifier** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTemplateContent(int type, IInspectable** result) = 0;
};

struct IToastNotificationFactory : IInspectable {
  // The content is typed loosely here, but the system expects an IXmlDocument pointer. prepare()
  // therefore queries for that interface instead of passing the object as it was activated.
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IInspectable* content,
                                                            IToastNotification** result) = 0;
};

// Members after LoadXml can be left out, since they do not move its slot.
struct IXmlDocumentIO : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
};

// TypedEventHandler<ToastNotification, Object>
struct IToastActivatedHandler : IUnknown {
  // A WinRT delegate derives from IUnknown alone, so Invoke sits in slot 3. Deriving from
  // IInspectable would move it to slot 6.
  virtual HRESULT STDMETHODCALLTYPE Invoke(IInspectable* sender, IInspectable* args) = 0;
};

// TypedEventHandler<ToastNotification, ToastDismissedEventArgs>
struct IToastDismissedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(IInspectable* sender, IInspectable* args) = 0;
};

// TypedEventHandler<ToastNotification, ToastFailedEventArgs>
struct IToastFailedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(IInspectable* sender, IInspectable* args) = 0;
};

struct IToastActivatedEventArgs : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Arguments(HSTRING* value) = 0;
};

struct IToastDismissedEventArgs : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Reason(int* value) = 0;
};

// Each id must belong to the interface whose layout is declared above. A query with another id
// could succeed and return a pointer with a different vtable.
constexpr GUID kIidManagerStatics{0x50ac103f, 0xd235, 0x4598, {0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4}};
constexpr GUID kIidToastFactory{0x04124b20, 0x82c6, 0x4229, {0xb1, 0x09, 0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53}};
constexpr GUID kIidXmlDocument{0xf7f3a506, 0x1e87, 0x42d6, {0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94}};
constexpr GUID kIidXmlDocumentIO{0x6cd0e74e, 0xee65, 0x4489, {0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37}};
// A generic delegate has its own id for each set of type arguments, so the three handlers need
// three ids although their Invoke looks the same.
constexpr GUID kIidActivatedHandler{0xab54de2d, 0x97d9, 0x5528, {0xb6, 0xad, 0x10, 0x5a, 0xfe, 0x15, 0x65, 0x30}};
constexpr GUID kIidDismissedHandler{0x61c2402f, 0x0ed0, 0x5a18, {0xab, 0x69, 0x59, 0xf4, 0xaa, 0x99, 0xa3, 0x68}};
constexpr GUID kIidFailedHandler{0x95e3e803, 0xc969, 0x5e3a, {0x97, 0x53, 0xea, 0x2a, 0xd2, 0x2a, 0x9a, 0x33}};
constexpr GUID kIidActivatedArgs{0xe3bf92f3, 0xc197, 0x436f, {0x82, 0x65, 0x06, 0x25, 0x82, 0x4f, 0x8d, 0xac}};
constexpr GUID kIidDismissedArgs{0x3f89d935, 0xd9cb, 0x4538, {0xa0, 0xf0, 0xff, 0xe7, 0x65, 0x99, 0x38, 0xf8}};

// ToastDismissalReason's values.
constexpr int kDismissedByUser = 0;
// The timeout has no constant, because show_page() reports whatever is neither of these two as
// TimedOut.
constexpr int kDismissedByApplication = 1;

constexpr int kNotificationSettingEnabled = 0;
constexpr int kRoInitSingleThreaded = 0;

}  // namespace

// The loaded library, the functions found in it and the shell's recent toasts. prepare() makes it
// on first use, and the code after a successful prepare() relies on it being there.
struct WinRtToastService::Runtime {
  using RoInitializeFn = HRESULT(WINAPI*)(int);
  using RoGetActivationFactoryFn = HRESULT(WINAPI*)(HSTRING, REFIID, void**);
  using RoActivateInstanceFn = HRESULT(WINAPI*)(HSTRING, IInspectable**);
  using WindowsCreateStringFn = HRESULT(WINAPI*)(const wchar_t*, UINT32, HSTRING*);
  using WindowsDeleteStringFn = HRESULT(WINAPI*)(HSTRING);
  using WindowsGetStringRawBufferFn = const wchar_t*(WINAPI*)(HSTRING, UINT32*);

  // Declared first and so destroyed last: the kept toasts are released while the library is still
  // loaded.
  UniqueModule combase;
  RoInitializeFn ro_initialize = nullptr;
  RoGetActivationFactoryFn get_factory = nullptr;
  RoActivateInstanceFn activate = nullptr;
  WindowsCreateStringFn create_string = nullptr;
  WindowsDeleteStringFn delete_string = nullptr;
  WindowsGetStringRawBufferFn string_buffer = nullptr;
  // Kept apart from the loading, so a failed RoInitialize is tried again with the next toast
  // without loading the library anew.
  bool initialised = false;
  std::deque<ComRef<IToastNotification>> kept;

  template <typename F>
  static bool find(HMODULE module, const char* name, F& function) {
    // A missing function leaves the pointer null and returns false; prepare() then throws the
    // whole Runtime away. The step through void (*)() keeps compilers from warning about a cast
    // between unlike function types.
    const FARPROC found = ::GetProcAddress(module, name);
    function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(found));
    return found != nullptr;
  }

  // An HSTRING owned for the length of one call.
  class String {
   public:
    // Success is kept in ok_ and not read from the value, because WinRT represents the empty
    // string by a null HSTRING.
    String(const Runtime& runtime, const std::wstring& text) : runtime_(runtime) {
      ok_ = SUCCEEDED(runtime.create_string(text.c_str(), static_cast<UINT32>(text.size()), &value_));
    }
    ~String() {
      if (ok_ && value_) runtime_.delete_string(value_);
    }
    String(const String&) = delete;
    String& operator=(const String&) = delete;
    explicit operator bool() const { return ok_; }
    HSTRING get() const { return value_; }

   private:
    // Only a reference, so a String must not outlive the Runtime that made it.
    const Runtime& runtime_;
    HSTRING value_ = nullptr;
    bool ok_ = false;
  };
};

// What prepare() makes: the notifier of the sender and the notification,
// not yet shown.
struct WinRtToastService::Prepared {
  ComRef<IToastNotifier> notifier;
  ComRef<IToastNotification> notification;
};

// A page's toast as it is followed: shown by that notifier, with its three
// handlers registered.
struct WinRtToastService::PageEntry {
  // Kept with the toast so that hide_page() calls Hide on the same notifier that showed it.
  ComRef<IToastNotifier> notifier;
  ComRef<IToastNotification> notification;
  EventToken activated{};
  EventToken dismissed{};
  EventToken failed{};
  // show_page() empties the notification when its first registration fails, and nothing is removed
  // then.
  ~PageEntry() {
    // The system may hold the toast longer than we do; its handlers go now.
    if (!notification) return;
    notification->remove_Activated(activated);
    notification->remove_Dismissed(dismissed);
    notification->remove_Failed(failed);
  }
};

WinRtToastService::WinRtToastService() = default;
WinRtToastService::~WinRtToastService() = default;

// Works in steps that each need the one before: runtime, apartment, strings, notifier, XML
// document, notification. The first failure returns false with the reason in last_refusal_.
// `prepared` may be half filled by then, with a notifier but no notification, so callers use it
// only after true.
bool WinRtToastService::prepare(const std::string& sender_id, const std::string& xml, Prepared& prepared) {
  auto refuse = [this](std::string why) {
    last_refusal_ = std::move(why);
    return false;
  };
  auto failed = [&](std::string_view step, HRESULT result) {
    // "0x", eight digits and the zero take 11 of the 16 characters. A LoadXml result of 0x80070005
    // reads "LoadXml failed (0x80070005)".
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
    return refuse(describe("{} failed ({})", step, code));
  };

  if (!runtime_) {
    auto runtime = std::make_unique<Runtime>();
    // Only the system directory is searched, so a file of the same name beside the program is not
    // picked up.
    runtime->combase.reset(::LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!runtime->combase) return refuse("combase.dll is not there");
    const HMODULE module = runtime->combase.get();
    if (!Runtime::find(module, "RoInitialize", runtime->ro_initialize) ||
        !Runtime::find(module, "RoGetActivationFactory", runtime->get_factory) ||
        !Runtime::find(module, "RoActivateInstance", runtime->activate) ||
        !Runtime::find(module, "WindowsCreateString", runtime->create_string) ||
        !Runtime::find(module, "WindowsDeleteString", runtime->delete_string) ||
        !Runtime::find(module, "WindowsGetStringRawBuffer", runtime->string_buffer))
      return refuse("combase.dll lacks the WinRT functions");
    // Stored only when complete: once runtime_ is set, every function pointer in it can be called.
    // After a failed load it stays empty and the next toast tries again.
    runtime_ = std::move(runtime);
  }
  Runtime& rt = *runtime_;
  if (!rt.initialised) {
    // Kept for the thread's life. A thread already in another apartment
    // (RPC_E_CHANGED_MODE) can use WinRT as it is.
    const HRESULT result = rt.ro_initialize(kRoInitSingleThreaded);
    // S_FALSE, for a thread already initialised in the same way, counts as success.
    // RPC_E_CHANGED_MODE is a failure code and has to be let through by name.
    if (FAILED(result) && result != RPC_E_CHANGED_MODE) return failed("RoInitialize", result);
    rt.initialised = true;
  }

  // The strings live to the end of the function, past every call that takes them, and one check
  // covers all five.
  const Runtime::String manager_class(rt, L"Windows.UI.Notifications.ToastNotificationManager");
  const Runtime::String toast_class(rt, L"Windows.UI.Notifications.ToastNotification");
  const Runtime::String xml_class(rt, L"Windows.Data.Xml.Dom.XmlDocument");
  const Runtime::String sender(rt, to_wide(sender_id));
  const Runtime::String content(rt, to_wide(xml));
  if (!manager_class || !toast_class || !xml_class || !sender || !content)
    return refuse("cannot create the WinRT strings");

  ComRef<IToastNotificationManagerStatics> manager;
  HRESULT result = rt.get_factory(manager_class.get(), kIidManagerStatics, manager.put_void());
  if (FAILED(result)) return failed("activating ToastNotificationManager", result);

  result = manager->CreateToastNotifierWithId(sender.get(), prepared.notifier.put());
  if (FAILED(result)) return failed("CreateToastNotifierWithId", result);
  // Read before the document is built, so a sender whose notifications are off ends as a refusal
  // with the setting's number in the reason.
  int setting = -1;
  result = prepared.notifier->get_Setting(&setting);
  if (FAILED(result)) return failed("reading the sender's notification setting", result);
  if (setting != kNotificationSettingEnabled)
    return refuse(describe("notifications are off for the sender (setting {})", setting));

  // One document object is used through two interfaces: IXmlDocumentIO parses the text into it,
  // and IXmlDocument is what the notification factory accepts.
  ComRef<IInspectable> document;
  result = rt.activate(xml_class.get(), document.put());
  if (FAILED(result)) return failed("activating XmlDocument", result);
  ComRef<IXmlDocumentIO> document_io;
  result = document->QueryInterface(kIidXmlDocumentIO, document_io.put_void());
  if (FAILED(result)) return failed("XmlDocument as IXmlDocumentIO", result);
  // Text that is not well-formed XML fails here and becomes a refusal.
  result = document_io->LoadXml(content.get());
  if (FAILED(result)) return failed("LoadXml", result);
  ComRef<IInspectable> xml_document;
  result = document->QueryInterface(kIidXmlDocument, xml_document.put_void());
  if (FAILED(result)) return failed("XmlDocument as IXmlDocument", result);

  ComRef<IToastNotificationFactory> factory;
  result = rt.get_factory(toast_class.get(), kIidToastFactory, factory.put_void());
  if (FAILED(result)) return failed("activating ToastNotification", result);
  result = factory->CreateToastNotification(xml_document.get(), prepared.notification.put());
  if (FAILED(result)) return failed("CreateToastNotification", result);
  return true;
}

// Shown means that the system accepted the toast, not that the user saw it. Only a click is
// followed afterwards; dismissal and later failure are not reported on this path.
ports::ToastOutcome WinRtToastService::show(const ports::Toast& toast, ports::Notifier::ClickHandler on_click) {
  auto failed = [this](std::string_view step, HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
    last_refusal_ = describe("{} failed ({})", step, code);
    return ports::ToastOutcome::Refused;
  };
  Prepared prepared;
  if (!prepare(toast.sender_id, toast_xml(toast), prepared)) return ports::ToastOutcome::Refused;

  // The click handler as a WinRT delegate. Agile: the system may call it
  // from any thread. It runs the shell's handler once at most.
  auto clicked = std::make_shared<std::atomic<bool>>(false);
  ComRef<IToastActivatedHandler> handler = Handler<IToastActivatedHandler>::make(
      kIidActivatedHandler, "notification click",
      [clicked, on_click = std::move(on_click)](IInspectable*, IInspectable*) {
        // exchange() returns the old value: the first click gets false and runs the handler, a
        // later one gets true and does nothing. As the step is atomic, two threads cannot both get
        // false.
        if (!clicked->exchange(true) && on_click) on_click();
        return S_OK;
      },
      Apartment::Any);
  // Not kept after this call, since the click handler is never removed from the toast.
  EventToken token{};
  // The toast holds the handler now, or nobody does.
  HRESULT result = prepared.notification->add_Activated(handler.get(), &token);
  if (FAILED(result)) return failed("add_Activated", result);

  // The handler is registered before this, because a click can come as soon as the toast is up.
  result = prepared.notifier->Show(prepared.notification.get());
  if (FAILED(result)) return failed("Show", result);

  runtime_->kept.push_back(std::move(prepared.notification));
  // The new toast is added first and the oldest then leaves, so the queue returns to kKeptToasts
  // at most. The toast just shown is not the one dropped as long as that limit is above zero.
  if (runtime_->kept.size() > kKeptToasts) runtime_->kept.pop_front();
  last_refusal_.clear();
  return ports::ToastOutcome::Shown;
}

// Follows a toast under the caller's id through click, dismissal and failure. The entry joins
// pages_ only after Show() succeeds; on an earlier return it is destroyed, which takes its
// handlers off the notification again.
ports::ToastOutcome WinRtToastService::show_page(std::uint32_t id, const PageToast& toast,
                                                 PageToastHandlers handlers) {
  auto failed = [this](std::string_view step, HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
    last_refusal_ = describe("{} failed ({})", step, code);
    return ports::ToastOutcome::Refused;
  };
  // Checked before anything is built, so the toast already followed is left as it is. A hidden
  // toast still holds its id until forget_page().
  if (pages_.contains(id)) {
    last_refusal_ = "a page's toast with that id is followed already";
    return ports::ToastOutcome::Refused;
  }
  Prepared prepared;
  if (!prepare(toast.sender_id, page_toast_xml(toast), prepared)) return ports::ToastOutcome::Refused;

  // The arguments are read here, on the system's thread, with the
  // runtime's string functions (combase stays loaded while WinRT is in use).
  const auto string_buffer = runtime_->string_buffer;
  // Copied as plain function pointers, so the handler does not reach back into this object from
  // another thread.
  const auto delete_string = runtime_->delete_string;
  auto on_activated = std::move(handlers.on_activated);
  // Captured by two handlers below, dismissal and failure, so each takes a copy.
  auto on_dismissed = std::move(handlers.on_dismissed);
  ComRef<IToastActivatedHandler> activated = Handler<IToastActivatedHandler>::make(
      kIidActivatedHandler, "page notification click",
      [on_activated, string_buffer, delete_string](IInspectable*, IInspectable* args) {
        // Stays empty when the event has another type or carries no text; the click is reported
        // all the same.
        std::string arguments;
        if (auto event = query<IToastActivatedEventArgs>(args, kIidActivatedArgs)) {
          HSTRING text = nullptr;
          // A null HSTRING is the empty string and needs neither reading nor deleting.
          if (SUCCEEDED(event->get_Arguments(&text)) && text != nullptr) {
            UINT32 length = 0;
            const wchar_t* buffer = string_buffer(text, &length);
            // The buffer belongs to the HSTRING, so the text is converted before the string is
            // deleted.
            if (buffer != nullptr) arguments = to_utf8(std::wstring_view(buffer, length));
            delete_string(text);
          }
        }
        if (on_activated) on_activated(std::move(arguments));
        return S_OK;
      },
      Apartment::Any);
  ComRef<IToastDismissedHandler> dismissed = Handler<IToastDismissedHandler>::make(
      kIidDismissedHandler, "page notification dismissed",
      [on_dismissed](IInspectable*, IInspectable* args) {
        // Remains -1 if the reason cannot be read. So 0 gives UserCanceled, 1 gives
        // ApplicationHidden, and 2 or -1 gives TimedOut.
        int reason = -1;
        if (auto event = query<IToastDismissedEventArgs>(args, kIidDismissedArgs)) event->get_Reason(&reason);
        const ToastDismissal dismissal = reason == kDismissedByUser          ? ToastDismissal::UserCanceled
                                         : reason == kDismissedByApplication ? ToastDismissal::ApplicationHidden
                                                                             : ToastDismissal::TimedOut;
        if (on_dismissed) on_dismissed(dismissal);
        return S_OK;
      },
      Apartment::Any);
  // The system may accept a toast in Show() and fail to display it later. That reaches the page
  // through on_dismissed as Failed, so no separate handler is needed.
  ComRef<IToastFailedHandler> failed_handler = Handler<IToastFailedHandler>::make(
      kIidFailedHandler, "page notification failed",
      [on_dismissed](IInspectable*, IInspectable*) {
        if (on_dismissed) on_dismissed(ToastDismissal::Failed);
        return S_OK;
      },
      Apartment::Any);

  auto entry = std::make_unique<PageEntry>();
  entry->notifier = std::move(prepared.notifier);
  entry->notification = std::move(prepared.notification);
  // Each registration the entry makes is undone by the entry's end.
  HRESULT result = entry->notification->add_Activated(activated.get(), &entry->activated);
  if (FAILED(result)) {
    // Nothing is registered yet, so the entry is emptied to keep its destructor from removing
    // handlers that were never added.
    entry->notification.reset();
    return failed("add_Activated", result);
  }
  result = entry->notification->add_Dismissed(dismissed.get(), &entry->dismissed);
  // Runs only if the dismissal handler was accepted, so `result` holds the first failure of the
  // two.
  if (SUCCEEDED(result)) result = entry->notification->add_Failed(failed_handler.get(), &entry->failed);
  if (FAILED(result)) return failed("add_Dismissed", result);

  result = entry->notifier->Show(entry->notification.get());
  if (FAILED(result)) return failed("Show", result);
  // Handlers use only what they captured and never look into pages_, so an event that arrives
  // before this line misses nothing.
  pages_.emplace(id, std::move(entry));
  last_refusal_.clear();
  return ports::ToastOutcome::Shown;
}

// Takes the toast off the screen but keeps its entry, so the dismissal that follows can still be
// reported. An unknown id is ignored.
void WinRtToastService::hide_page(std::uint32_t id) {
  const auto it = pages_.find(id);
  if (it == pages_.end()) return;
  it->second->notifier->Hide(it->second->notification.get());
}

// Erasing the entry removes its three handlers and frees the id for another toast. It does not
// hide the toast, so a caller that wants it gone calls hide_page() first.
void WinRtToastService::forget_page(std::uint32_t id) { pages_.erase(id); }

}  // namespace velquor::platform::win32
