/*
 * Turns the desktop side's handle requests into entries of the page's resource table and back.
 */
#include "bridge/resource_handles.hpp"

namespace velquor::bridge {

desktop::Handle ResourceHandles::issue(const desktop::PageId& page, std::string_view kind,
                                       std::function<void()> release) {
  // No object is stored, so the entry serves as an id with a release function, and
  // PageResources::get() yields null for it.
  return static_cast<desktop::Handle>(resources_.add(page, kind, nullptr, std::move(release)));
}

void ResourceHandles::retire(const desktop::PageId& page, desktop::Handle handle) {
  // The test comes before the cast, since a negative handle would turn into a huge unsigned id.
  if (handle > 0) resources_.close(page, static_cast<PageResources::Id>(handle));
}

}  // namespace velquor::bridge
