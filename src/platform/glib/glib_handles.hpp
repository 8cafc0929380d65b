#pragma once

// Owning handles for the GLib, GIO and GObject values the platform folders
// keep. Every reference, error, registration, name watch and signal
// connection is released by a destructor; no platform code releases one by
// hand.

#include <gio/gio.h>
#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

namespace velquor::platform {


// A strong reference to a GObject. adopt() takes over a reference the caller
// already owns (a "transfer full" return value); retain() adds one.
template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  ~GObjectPtr() { reset(); }

  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  // Also sinks a floating reference, so a freshly made widget is owned here
  // rather than by whichever container it is put into first.
  static GObjectPtr retain(T* object) {
    if (object != nullptr) g_object_ref_sink(object);
    return GObjectPtr(object);
  }

  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  void reset() {
    if (object_ != nullptr) g_object_unref(std::exchange(object_, nullptr));
  }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// Owns the error a failing GLib call reports through a GError** argument:
// `ErrorSlot error; call(..., error.out());`.
class ErrorSlot {
 public:
  ErrorSlot() = default;
  ~ErrorSlot() {
    if (error_ != nullptr) g_error_free(error_);
  }
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;

  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  std::string message() const { return error_ != nullptr ? error_->message : std::string{}; }
  bool matches(GQuark domain, int code) const { return g_error_matches(error_, domain, code); }
  const GError* get() const { return error_; }

 private:
  GError* error_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* memory) const { g_free(memory); }
};
// Owns a string or buffer allocated by GLib.
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GStrvDeleter {
  void operator()(char** strings) const { g_strfreev(strings); }
};
// Owns a NULL-terminated string array allocated by GLib.
using GStrvPtr = std::unique_ptr<char*, GStrvDeleter>;

struct GListFree {
  void operator()(GList* list) const { g_list_free(list); }
};
// Owns a list's links (not what they point to), such as a container's
// children from gtk_container_get_children.
using GListPtr = std::unique_ptr<GList, GListFree>;

struct GVariantDeleter {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
// Owns a (non-floating) GVariant reference, such as a D-Bus reply.
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

struct GBytesDeleter {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

// One signal connection, disconnected when this object goes away. The
// connection does not keep the instance alive; the owner of the connection
// must be destroyed before the instance, or the instance must outlive it.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, const char* signal, GCallback handler, gpointer data,
                   GConnectFlags flags = static_cast<GConnectFlags>(0))
      : instance_(instance), id_(g_signal_connect_data(instance, signal, handler, data, nullptr, flags)) {}
  ~SignalConnection() { disconnect(); }

  SignalConnection(SignalConnection&& other) noexcept
      : instance_(std::exchange(other.instance_, nullptr)), id_(std::exchange(other.id_, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      instance_ = std::exchange(other.instance_, nullptr);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;

  void disconnect() {
    if (instance_ != nullptr && id_ != 0) g_signal_handler_disconnect(instance_, id_);
    instance_ = nullptr;
    id_ = 0;
  }

 private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

// A subscription made with g_dbus_connection_signal_subscribe; unsubscribed
// when this handle goes or is reset. Keeps the connection alive until then.
class SignalSubscription {
 public:
  SignalSubscription() = default;
  SignalSubscription(GDBusConnection* connection, guint id)
      : connection_(GObjectPtr<GDBusConnection>::retain(connection)), id_(id) {}
  SignalSubscription(SignalSubscription&& other) noexcept
      : connection_(std::move(other.connection_)), id_(std::exchange(other.id_, 0)) {}
  SignalSubscription& operator=(SignalSubscription&& other) noexcept {
    if (this != &other) {
      reset();
      connection_ = std::move(other.connection_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  SignalSubscription(const SignalSubscription&) = delete;
  SignalSubscription& operator=(const SignalSubscription&) = delete;
  ~SignalSubscription() { reset(); }

  explicit operator bool() const { return id_ != 0; }
  void reset() {
    if (id_ != 0) g_dbus_connection_signal_unsubscribe(connection_.get(), std::exchange(id_, 0));
    connection_.reset();
  }

 private:
  GObjectPtr<GDBusConnection> connection_;
  guint id_ = 0;
};

// A source attached to the default main context by id (g_timeout_add_full,
// g_idle_add_full); removed when this handle goes or is reset. A source that
// ends itself by returning G_SOURCE_REMOVE calls fired() from its callback:
// its id is gone then and may be given to another source.
class SourceId {
 public:
  SourceId() = default;
  explicit SourceId(guint id) : id_(id) {}
  SourceId(SourceId&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  SourceId& operator=(SourceId&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  SourceId(const SourceId&) = delete;
  SourceId& operator=(const SourceId&) = delete;
  ~SourceId() { reset(); }

  explicit operator bool() const { return id_ != 0; }
  void reset() {
    if (id_ != 0) g_source_remove(std::exchange(id_, 0));
  }
  void fired() { id_ = 0; }

 private:
  guint id_ = 0;
};

// A source object (g_source_new, g_idle_source_new) attached to a main
// context: detached and released when this handle goes. Taking it over from
// inside its own dispatch, after the callback returned G_SOURCE_REMOVE, is
// safe: destroying a source twice is harmless.
struct AttachedSourceRelease {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using AttachedSource = std::unique_ptr<GSource, AttachedSourceRelease>;

struct GVariantIterFree {
  void operator()(GVariantIter* iter) const { g_variant_iter_free(iter); }
};
// Owns an iterator that g_variant_get made for an array ("as" and the like).
using GVariantIterPtr = std::unique_ptr<GVariantIter, GVariantIterFree>;



// User data for a C callback: a heap copy of T handed over to GLib. Where
// the call takes a destroy notify, GLib frees it with destroy() (or
// destroy_closure() for a signal handler); a one-shot callback without one
// (an asynchronous call's reply) takes it back with take(), which frees it
// when the callback returns. Nothing else news or deletes callback data.
template <typename T>
struct CallbackData {
  template <typename... Args>
  static gpointer make(Args&&... args) {
    return new T{std::forward<Args>(args)...};
  }
  static T& of(gpointer data) { return *static_cast<T*>(data); }
  static std::unique_ptr<T> take(gpointer data) { return std::unique_ptr<T>(static_cast<T*>(data)); }
  static void destroy(gpointer data) { delete static_cast<T*>(data); }
  static void destroy_closure(gpointer data, GClosure*) { destroy(data); }
};

struct GDBusNodeInfoUnref {
  void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};
using GDBusNodeInfoPtr = std::unique_ptr<GDBusNodeInfo, GDBusNodeInfoUnref>;

// An object exported with g_dbus_connection_register_object; unexported when
// this handle goes.
class ExportedObject {
 public:
  ExportedObject() = default;
  ExportedObject(GDBusConnection* connection, guint id)
      : connection_(GObjectPtr<GDBusConnection>::retain(connection)), id_(id) {}
  ExportedObject(ExportedObject&& other) noexcept
      : connection_(std::move(other.connection_)), id_(std::exchange(other.id_, 0)) {}
  ExportedObject& operator=(ExportedObject&& other) noexcept {
    if (this != &other) {
      reset();
      connection_ = std::move(other.connection_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~ExportedObject() { reset(); }

  void reset() {
    if (id_ != 0) g_dbus_connection_unregister_object(connection_.get(), std::exchange(id_, 0));
    connection_.reset();
  }

 private:
  GObjectPtr<GDBusConnection> connection_;
  guint id_ = 0;
};

// A watch made with g_bus_watch_name*; no callback runs once this handle is
// gone.
class NameWatch {
 public:
  NameWatch() = default;
  explicit NameWatch(guint id) : id_(id) {}
  NameWatch(NameWatch&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  NameWatch& operator=(NameWatch&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~NameWatch() { reset(); }
  void reset() {
    if (id_ != 0) g_bus_unwatch_name(std::exchange(id_, 0));
  }

 private:
  guint id_ = 0;
};

// A GCancellable that is cancelled when this handle goes, so that a pending
// asynchronous call never reaches an owner that no longer exists.
class CancelOnDestroy {
 public:
  CancelOnDestroy() : cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}
  CancelOnDestroy(const CancelOnDestroy&) = delete;
  CancelOnDestroy& operator=(const CancelOnDestroy&) = delete;
  ~CancelOnDestroy() { g_cancellable_cancel(cancellable_.get()); }
  GCancellable* get() const { return cancellable_.get(); }

 private:
  GObjectPtr<GCancellable> cancellable_;
};

}  // namespace velquor::platform
