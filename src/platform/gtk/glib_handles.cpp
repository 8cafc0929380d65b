/*
 * Moves the text to the heap, where the bytes' free function deletes it with the last reference.
 */
#include "platform/gtk/glib_handles.hpp"

namespace velquor::platform::gtk {

GBytesPtr bytes_from_string(std::string text) {
  auto* owner = new std::string(std::move(text));
  return GBytesPtr(g_bytes_new_with_free_func(
      owner->data(), owner->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      owner));
}

}  // namespace velquor::platform::gtk
