#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::bridge {

// The things a page made through the operations (image handles, menus, tray
// icons, scheduled notifications, ...), owned by that page.
//
// A page is named by the label of the window showing it: each window shows
// one page at a time. When the page goes (the window loads another document,
// reloads, its web process dies, or the window is destroyed) the platform
// calls page_gone(), and everything the page made is released, newest first,
// so that a page cannot leave things behind on the desktop. A page reaches
// only its own resources: an id of another page's resource is unknown to it.
//
// Threads: any; one lock guards the table. Release functions run outside
// the lock, on the thread that closed the resource or reported the page gone.
class PageResources {
 public:
  using Id = std::uint64_t;

  // Records a resource of the page. `kind` names what it is ("image",
  // "menu", ...); `release` undoes it on the desktop and may be empty.
  // Ids are never reused while the process runs, and are never 0.
  Id add(std::string_view page, std::string_view kind, std::shared_ptr<void> object,
         std::function<void()> release = {});

  // The page's resource of that kind, or null (another page's, another
  // kind, or closed).
  template <class T>
  std::shared_ptr<T> get(std::string_view page, Id id, std::string_view kind) const {
    return std::static_pointer_cast<T>(find(page, id, kind));
  }

  // The page's resource's kind, or empty when the page has no such id.
  std::string kind_of(std::string_view page, Id id) const;
  // The ids of the page's resources of one kind, oldest first.
  std::vector<Id> ids(std::string_view page, std::string_view kind) const;

  // Releases one of the page's resources. False when the page has none with
  // this id.
  bool close(std::string_view page, Id id);
  // Releases everything the page made, newest first.
  void page_gone(std::string_view page);

  std::size_t count(std::string_view page) const;

 private:
  struct Entry {
    std::string kind;
    std::shared_ptr<void> object;
    std::function<void()> release;
  };
  std::shared_ptr<void> find(std::string_view page, Id id, std::string_view kind) const;

  mutable std::mutex mutex_;
  Id next_ = 1;
  std::map<std::string, std::map<Id, Entry>, std::less<>> pages_;
};

}  // namespace velquor::bridge
