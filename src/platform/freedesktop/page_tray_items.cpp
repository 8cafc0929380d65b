/*
 * Puts pages' tray icons on the bus and hands the clicks on them to the two callbacks given at
 * construction. show() updates the item already kept for a handle or creates and stores one, and
 * remove() drops it. An item's click callbacks hold a watch of the owner instead of a pointer and
 * go through later(), which looks the owner up again once the loop gets there.
 */
#include "platform/freedesktop/page_tray_items.hpp"

#include <vector>

#include "base/exception_barrier.hpp"
#include "platform/freedesktop/status_notifier_item.hpp"
#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::freedesktop {
namespace {

using Watch = base::Lifeline<PageTrayItems>::Watch;

// Runs `task` from the loop, if the owner is still there.
void later(Watch owner, std::function<void(PageTrayItems&)> task) {
  struct Posted {
    Watch owner;
    std::function<void(PageTrayItems&)> task;
  };
  // The source owns the posted record: the destroy function frees it after the single run, and
  // also if the loop drops the source before running it.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* posted = &CallbackData<Posted>::of(data);
        if (PageTrayItems* owner = posted->owner.get())
          base::guarded("page tray click", [&] { posted->task(*owner); });
        return G_SOURCE_REMOVE;
      },
      CallbackData<Posted>::make(std::move(owner), std::move(task)), &CallbackData<Posted>::destroy);
}

// A grey disc on a clear ground, 22 pixels a side (the usual tray size).
Argb32Image plain_icon() {
  constexpr int kSide = 22;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kSide) * kSide * 4, 0);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // Measured from pixel centres, which keeps the disc symmetric: columns 0 and 21 lie at -10.5
      // and 10.5. The radius is 11 - 2 = 9, so in row 10 column 2 (dx -8.5) is inside and column 1
      // (dx -9.5) stays clear.
      const double dx = x + 0.5 - kSide / 2.0, dy = y + 0.5 - kSide / 2.0;
      if (dx * dx + dy * dy > (kSide / 2.0 - 2) * (kSide / 2.0 - 2)) continue;
      std::uint8_t* pixel = &rgba[(static_cast<std::size_t>(y) * kSide + x) * 4];
      pixel[0] = pixel[1] = pixel[2] = 0x80;
      pixel[3] = 0xff;
    }
  auto converted = to_argb32(base::Icon{kSide, kSide, rgba});
  return converted ? std::move(*converted) : Argb32Image{};
}

Argb32Image argb_of(const ports::RgbaImage& image) {
  auto converted = to_argb32(base::Icon{image.width, image.height, image.rgba});
  return converted ? std::move(*converted) : Argb32Image{};
}

ItemProperties properties_of(const ports::TrayIconState& state) {
  ItemProperties properties;
  properties.id = state.id;
  properties.title = state.title;
  properties.tooltip_title = state.tooltip;
  properties.icon = state.icon ? argb_of(*state.icon) : plain_icon();
  properties.passive = !state.visible;
  return properties;
}

}  // namespace

std::string PageTrayItems::object_path(ports::Handle rid) {
  return "/ai/velquor/PageTray/" + std::to_string(rid);
}

// The connection is kept without a reference, so the caller must keep it alive while show() may be
// called. Null is allowed and makes show() return false.
PageTrayItems::PageTrayItems(GDBusConnection* connection, OnActivate on_activate, OnMenuItem on_menu_item)
    : connection_(connection), on_activate_(std::move(on_activate)),
      on_menu_item_(std::move(on_menu_item)) {}

PageTrayItems::~PageTrayItems() {
  // Ended before the items go, so that a click still queued finds no owner.
  lifeline_.end();
  items_.clear();
}

bool PageTrayItems::show(const ports::TrayIconState& state, const ports::MenuSnapshot* menu) {
  if (connection_ == nullptr || g_dbus_connection_is_closed(connection_)) return false;
  if (auto it = items_.find(state.rid); it != items_.end()) {
    if (auto updated = it->second->update(properties_of(state), menu); !updated) {
      base::diagnose("cannot show a page tray icon's menu: " + updated.error());
      return false;
    }
    return true;
  }
  // Both run from the loop, not the bus dispatch: the page may remove the
  // icon. The host's activation token has done its part by then (see the
  // class comment).
  ItemCallbacks callbacks{
      [watch = lifeline_.watch(), rid = state.rid](std::string_view /*activation_token*/) {
        later(watch, [rid](PageTrayItems& owner) {
          if (owner.on_activate_) owner.on_activate_(rid);
        });
      },
      [watch = lifeline_.watch()](ports::Handle item, std::string_view /*activation_token*/) {
        later(watch, [item](PageTrayItems& owner) {
          if (owner.on_menu_item_) owner.on_menu_item_(item);
        });
      }};
  const std::string path = object_path(state.rid);
  auto item = StatusNotifierItem::create(connection_, ItemPlace{path, path + "/Menu", WatcherService::ObjectPath},
                                         properties_of(state), menu, std::move(callbacks));
  if (!item) {
    base::diagnose("cannot export a page tray icon: " + item.error());
    return false;
  }
  items_.emplace(state.rid, std::move(*item));
  return true;
}

// An unknown handle is ignored. A click posted before the removal still arrives with this handle,
// because later() checks for the owner and not for the item.
void PageTrayItems::remove(ports::Handle rid) { items_.erase(rid); }

}  // namespace velquor::platform::freedesktop
