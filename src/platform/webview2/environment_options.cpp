/*
 * Implements by hand the COM objects that describe the web view environment to the engine.
 * make_environment_options() creates an Options, which owns one SchemeRegistration for the local
 * scheme and hands it out through GetCustomSchemeRegistrations(). Both classes carry their own
 * reference count and delete themselves when it reaches zero. What they report is settled at
 * construction: the getters answer with constants or fresh copies, and the setters refuse with
 * E_NOTIMPL.
 */
#include "platform/webview2/environment_options.hpp"

#include <cstring>

namespace velquor::platform::webview2 {
namespace {

// A copy of `text` in memory the caller frees with CoTaskMemFree.
HRESULT task_copy(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  // The size is in bytes and includes the terminator: with the two-byte wchar_t of Windows, three
  // characters take (3 + 1) * 2 = 8. An empty text still gets an allocation holding its
  // terminator, so the caller receives an empty string and not null.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::memcpy(copy, text.c_str(), bytes);
  *out = copy;
  return S_OK;
}

// The reference count and QueryInterface of one object that answers for
// one or two interfaces.
class Counted {
 protected:
  ULONG add() { return ++references_; }
  ULONG drop() { return --references_; }

 private:
  // Starts at one, the creator's reference, so a new object can be stored straight into a ComRef
  // through put() without an AddRef.
  std::atomic<ULONG> references_{1};
};

class SchemeRegistration final : public ICoreWebView2CustomSchemeRegistration, private Counted {
 public:
  explicit SchemeRegistration(std::wstring scheme) : scheme_(std::move(scheme)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (asked == IID_IUnknown || asked == IID_ICoreWebView2CustomSchemeRegistration) {
      *object = static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return add(); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is taken into a local because the member no longer exists after the delete.
    const ULONG left = drop();
    // The class is final and deletes itself through its own type, so the interfaces need no
    // virtual destructor.
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return task_copy(scheme_, name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return E_NOTIMPL; }
  // No other origin is allowed to reach the scheme's pages.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (count == nullptr || origins == nullptr) return E_POINTER;
    *count = 0;
    *origins = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return E_NOTIMPL; }

 private:
  std::wstring scheme_;
};

class Options final : public ICoreWebView2EnvironmentOptions,
                      public ICoreWebView2EnvironmentOptions4,
                      private Counted {
 public:
  explicit Options(std::wstring scheme) { *scheme_.put() = new SchemeRegistration(std::move(scheme)); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** object) override {
    if (object == nullptr) return E_POINTER;
    // Options has two interface bases, each with its own IUnknown part at its own address. COM
    // tells objects apart by their IUnknown pointer, so a request for IUnknown must give the same
    // base each time. The casts matter for the same reason: object is untyped, and the pointer
    // stored in it must be the one for the interface asked for.
    if (asked == IID_IUnknown || asked == IID_ICoreWebView2EnvironmentOptions) {
      *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (asked == IID_ICoreWebView2EnvironmentOptions4) {
      *object = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // This one override serves both interface bases, so a reference taken through either lands in
  // the same count and must be dropped from it.
  ULONG STDMETHODCALLTYPE AddRef() override { return add(); }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = drop();
    if (left == 0) delete this;
    return left;
  }

  // The engine's defaults: no extra arguments, the system's language, any
  // runtime version, no single sign-on with the system's account.
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return task_copy(L"", value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return task_copy(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return task_copy(L"", value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
    return E_NOTIMPL;
  }

  // The array and its one reference are the caller's to free and release.
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (count == nullptr || registrations == nullptr) return E_POINTER;
    // Room for exactly one pointer. It is allocated before the reference is added, so running out
    // of memory leaves the registration's count unchanged.
    auto* array = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (array == nullptr) return E_OUTOFMEMORY;
    array[0] = scheme_.get();
    // This reference belongs to the array and is separate from the one in scheme_. Without it the
    // caller's Release would use up the reference the options still hold.
    array[0]->AddRef();
    *count = 1;
    *registrations = array;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
      UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }

 private:
  // Held as long as the options live, so repeated calls hand out the same registration object.
  ComRef<ICoreWebView2CustomSchemeRegistration> scheme_;
};

}  // namespace

ComRef<ICoreWebView2EnvironmentOptions> make_environment_options(const std::wstring& local_scheme) {
  // The new object's initial reference passes to the returned handle; adding another here would
  // keep the object from ever being deleted.
  ComRef<ICoreWebView2EnvironmentOptions> options;
  *options.put() = static_cast<ICoreWebView2EnvironmentOptions*>(new Options(local_scheme));
  return options;
}

}  // namespace velquor::platform::webview2
