#pragma once

#include <glib.h>

#include <string>
#include <string_view>

#include "platform/freedesktop/sni_pixmap.hpp"

namespace velquor::platform::freedesktop {

// The values behind the item's D-Bus properties. The shell's own item never
// changes them after it is built; a page's icon does, and says so.
struct ItemProperties {
  std::string id;
  std::string title;
  std::string tooltip_title;
  Argb32Image icon;
  std::string menu_path;
  bool passive = false;  // Status "Passive": hosts may hide the item
};

// The value of one property of org.kde.StatusNotifierItem as a new floating
// GVariant, or nullptr for a name the item does not have.
GVariant* item_property(const ItemProperties& item, std::string_view name);

}  // namespace velquor::platform::freedesktop
