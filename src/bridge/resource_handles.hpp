#pragma once

#include "bridge/page_resources.hpp"
#include "desktop/page_handles.hpp"

namespace velquor::bridge {

// The desktop operations' handles are the page's resource ids: made and
// released through PageResources, so resource.close closes any of them and
// a page that goes releases them all.
class ResourceHandles final : public desktop::HandleIssuer {
 public:
  explicit ResourceHandles(PageResources& resources) : resources_(resources) {}

  desktop::Handle issue(const desktop::PageId& page, std::string_view kind,
                        std::function<void()> release) override;
  void retire(const desktop::PageId& page, desktop::Handle handle) override;

 private:
  PageResources& resources_;
};

}  // namespace velquor::bridge
