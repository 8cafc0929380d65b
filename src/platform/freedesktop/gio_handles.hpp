#pragma once

// Owning handles for the GLib, GIO and GObject values the tray keeps. Every
// reference, registration, name watch and signal connection is released by a
// destructor; nothing in this folder releases one by hand.

#include <gio/gio.h>

#include <memory>
#include <utility>

namespace velquor::platform::freedesktop {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// A strong reference to a GObject that the holder already owns.
template <typename T>
using GObjectRef = std::unique_ptr<T, GObjectUnref>;

// Adds a reference and wraps it, for objects owned by someone else.
template <typename T>
GObjectRef<T> retain(T* object) {
  if (object != nullptr) g_object_ref(object);
  return GObjectRef<T>(object);
}

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
// The error a failing GLib call reports through a GError** argument.
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
// A GVariant reference the holder owns (floating references are sunk first).
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;
inline GVariantPtr own_variant(GVariant* value) {
  return GVariantPtr(value != nullptr ? g_variant_ref_sink(value) : nullptr);
}

struct GDBusNodeInfoUnref {
  void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};
using GDBusNodeInfoPtr = std::unique_ptr<GDBusNodeInfo, GDBusNodeInfoUnref>;

// An object exported with g_dbus_connection_register_object; unexported when
// this handle goes.
class ExportedObject {
 public:
  ExportedObject() = default;
  ExportedObject(GDBusConnection* connection, guint id) : connection_(retain(connection)), id_(id) {}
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
  GObjectRef<GDBusConnection> connection_;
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

// A GObject signal connection; disconnected when this handle goes.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(retain(G_OBJECT(instance))), id_(id) {}
  SignalConnection(SignalConnection&& other) noexcept
      : instance_(std::move(other.instance_)), id_(std::exchange(other.id_, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      reset();
      instance_ = std::move(other.instance_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~SignalConnection() { reset(); }
  void reset() {
    if (id_ != 0) g_signal_handler_disconnect(instance_.get(), std::exchange(id_, 0));
    instance_.reset();
  }

 private:
  GObjectRef<GObject> instance_;
  gulong id_ = 0;
};

// A GCancellable that is cancelled when this handle goes, so that a pending
// asynchronous call never reaches an owner that no longer exists.
class CancelOnDestroy {
 public:
  CancelOnDestroy() : cancellable_(g_cancellable_new()) {}
  CancelOnDestroy(const CancelOnDestroy&) = delete;
  CancelOnDestroy& operator=(const CancelOnDestroy&) = delete;
  ~CancelOnDestroy() { g_cancellable_cancel(cancellable_.get()); }
  GCancellable* get() const { return cancellable_.get(); }

 private:
  GObjectRef<GCancellable> cancellable_;
};

}  // namespace velquor::platform::freedesktop
