/*
 * Keeps a table from page to its numbered resources and runs each one's release function when it
 * is taken out. Entries come in through add() and leave through close() or page_gone(); both
 * remove them under the lock and release them after it. Lookups need the right page, and find()
 * the right kind too, and a mismatch looks the same as an unknown id.
 */
#include "bridge/page_resources.hpp"

namespace velquor::bridge {

PageResources::Id PageResources::add(std::string_view page, std::string_view kind,
                                     std::shared_ptr<void> object, std::function<void()> release) {
  std::lock_guard lock(mutex_);
  // One counter serves all pages, so an id is unique across the table and not just within its
  // page.
  const Id id = next_++;
  auto it = pages_.find(page);
  if (it == pages_.end()) it = pages_.emplace(std::string(page), std::map<Id, Entry>{}).first;
  it->second.emplace(id, Entry{std::string(kind), std::move(object), std::move(release)});
  return id;
}

std::shared_ptr<void> PageResources::find(std::string_view page, Id id, std::string_view kind) const {
  std::lock_guard lock(mutex_);
  auto it = pages_.find(page);
  if (it == pages_.end()) return nullptr;
  auto entry = it->second.find(id);
  // The kind check is what makes the static cast in get() valid: a caller asking for "menu" with
  // an image's id gets null, not a pointer to the wrong type.
  if (entry == it->second.end() || entry->second.kind != kind) return nullptr;
  return entry->second.object;
}

std::string PageResources::kind_of(std::string_view page, Id id) const {
  std::lock_guard lock(mutex_);
  auto it = pages_.find(page);
  if (it == pages_.end()) return {};
  auto entry = it->second.find(id);
  return entry == it->second.end() ? std::string() : entry->second.kind;
}

std::vector<PageResources::Id> PageResources::ids(std::string_view page, std::string_view kind) const {
  std::lock_guard lock(mutex_);
  std::vector<Id> found;
  auto it = pages_.find(page);
  if (it == pages_.end()) return found;
  // Ids only grow and the map is sorted by id, so walking it gives oldest first.
  for (const auto& [id, entry] : it->second)
    if (entry.kind == kind) found.push_back(id);
  return found;
}

bool PageResources::close(std::string_view page, Id id) {
  // Declared outside the locked block so that the entry outlives the lock. The mutex is not
  // recursive: a release function that called back into this table with the lock held would
  // deadlock.
  Entry taken;
  {
    std::lock_guard lock(mutex_);
    auto it = pages_.find(page);
    if (it == pages_.end()) return false;
    auto entry = it->second.find(id);
    if (entry == it->second.end()) return false;
    taken = std::move(entry->second);
    it->second.erase(entry);
    // A page without resources has no row, so labels do not pile up in the table.
    if (it->second.empty()) pages_.erase(it);
  }
  if (taken.release) taken.release();
  return true;
}

void PageResources::page_gone(std::string_view page) {
  std::map<Id, Entry> taken;
  {
    std::lock_guard lock(mutex_);
    auto it = pages_.find(page);
    if (it == pages_.end()) return;
    // The whole row goes before the first release runs, so a release function that closes another
    // of these ids gets false and nothing is released twice.
    taken = std::move(it->second);
    pages_.erase(it);
  }
  // Later resources may build on earlier ones, as a tray icon does on its menu, so ids are walked
  // from highest to lowest.
  for (auto it = taken.rbegin(); it != taken.rend(); ++it)
    if (it->second.release) it->second.release();
}

std::size_t PageResources::count(std::string_view page) const {
  std::lock_guard lock(mutex_);
  auto it = pages_.find(page);
  return it == pages_.end() ? 0 : it->second.size();
}

}  // namespace velquor::bridge
