/*
 * Answers a host's property reads from a table that pairs each D-Bus property name with a function
 * building its value. item_property() finds the row, and the row's function reads what it needs
 * from the ItemProperties passed in, so a read reflects the values of that moment. Nothing is
 * cached; each successful lookup builds a new variant.
 */
#include "platform/freedesktop/sni_properties.hpp"

#include <array>

namespace velquor::platform::freedesktop {

namespace {

// With no children to infer it from, the element type must be given explicitly.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// GLib copies the pixel bytes into the variant, so the result stays valid after the image is
// replaced.
GVariant* pixmaps(const Argb32Image& image) {
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, image.argb.data(),
                                              image.argb.size(), sizeof(std::uint8_t));
  // The "@" takes a ready-made variant and its floating reference, so `bytes` needs no unref here.
  GVariant* one = g_variant_new("(ii@ay)", image.width, image.height, bytes);
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &one, 1);
}

// A plain function pointer is enough because the functions below capture nothing.
struct PropertyRow {
  std::string_view name;
  GVariant* (*value)(const ItemProperties&);
};

// Every property a host may read. The item is a plain application status item
// that is always active, shows its own pixels, and opens its menu only on a
// context click (a left click is the Activate method).
constexpr std::array<PropertyRow, 16> kProperties{{
    {"Category", [](const ItemProperties&) { return g_variant_new_string("ApplicationStatus"); }},
    {"Id", [](const ItemProperties& p) { return g_variant_new_string(p.id.c_str()); }},
    {"Title", [](const ItemProperties& p) { return g_variant_new_string(p.title.c_str()); }},
    {"Status", [](const ItemProperties& p) { return g_variant_new_string(p.passive ? "Passive" : "Active"); }},
    {"WindowId", [](const ItemProperties&) { return g_variant_new_int32(0); }},
    {"IconName", [](const ItemProperties&) { return g_variant_new_string(""); }},
    {"IconThemePath", [](const ItemProperties&) { return g_variant_new_string(""); }},
    {"IconPixmap", [](const ItemProperties& p) { return pixmaps(p.icon); }},
    {"OverlayIconName", [](const ItemProperties&) { return g_variant_new_string(""); }},
    {"OverlayIconPixmap", [](const ItemProperties&) { return empty_pixmaps(); }},
    {"AttentionIconName", [](const ItemProperties&) { return g_variant_new_string(""); }},
    {"AttentionIconPixmap", [](const ItemProperties&) { return empty_pixmaps(); }},
    {"AttentionMovieName", [](const ItemProperties&) { return g_variant_new_string(""); }},
    {"ToolTip",
     [](const ItemProperties& p) {
       // The four parts are icon name, icon pixmaps, title and text; just the title is filled.
       return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), p.tooltip_title.c_str(), "");
     }},
    {"ItemIsMenu", [](const ItemProperties&) { return g_variant_new_boolean(FALSE); }},
    {"Menu", [](const ItemProperties& p) { return g_variant_new_object_path(p.menu_path.c_str()); }},
}};

}  // namespace

// Names are compared exactly, including case, so "title" finds no row and gives nullptr.
GVariant* item_property(const ItemProperties& item, std::string_view name) {
  for (const PropertyRow& row : kProperties) {
    if (row.name == name) return row.value(item);
  }
  return nullptr;
}

}  // namespace velquor::platform::freedesktop
