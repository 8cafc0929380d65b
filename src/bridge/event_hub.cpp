/*
 * Keeps each page's listeners by id and turns an event into one JSON message per listening page.
 * listen() creates a page's entry on first use, and unlisten() and page_gone() remove it. All of
 * them share one table and one mutex, while deliver() works in two phases, building messages under
 * the lock and pushing them after.
 */
#include "bridge/event_hub.hpp"


namespace velquor::bridge {

bool EventHub::valid_name(std::string_view event) {
  if (event.empty() || event.size() > 128) return false;
  for (const char c : event) {
    // The ranges are plain ASCII, so any byte of a multi-byte UTF-8 character is refused.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == ':' || c == '/';
    if (!ok) return false;
  }
  return true;
}

std::expected<EventHub::Id, ports::Error> EventHub::listen(std::string_view page, Channel channel,
                                                          std::string_view event) {
  std::lock_guard lock(mutex_);
  auto it = pages_.find(page);
  // Tested before anything is added, so a refused call changes nothing: with the default bound,
  // the 257th listener fails.
  if (it != pages_.end() && it->second.size() >= max_per_page_)
    return std::unexpected(ports::Error{ports::ErrorKind::Failed, std::string(kTooManyListeners)});
  if (it == pages_.end()) it = pages_.emplace(std::string(page), std::map<Id, Listener>{}).first;
  // Ids count up from 1 across all pages and are not reused after unlisten().
  const Id id = next_++;
  it->second.emplace(id, Listener{channel, std::string(event)});
  return id;
}

bool EventHub::unlisten(std::string_view page, Id id) {
  std::lock_guard lock(mutex_);
  auto it = pages_.find(page);
  if (it == pages_.end() || it->second.erase(id) == 0) return false;
  // Dropping an empty entry keeps deliver() from walking pages that no longer listen.
  if (it->second.empty()) pages_.erase(it);
  return true;
}

void EventHub::page_gone(std::string_view page) {
  std::lock_guard lock(mutex_);
  if (auto it = pages_.find(page); it != pages_.end()) pages_.erase(it);
}

std::size_t EventHub::deliver(Channel channel, std::string_view event, const nlohmann::json& payload,
                              std::string_view source, std::optional<std::string_view> target) {
  // Owns copies of the page names and texts, because the table may change once the lock is
  // released.
  std::vector<std::pair<std::string, std::string>> pushes;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [page, listeners] : pages_) {
      if (target && page != *target) continue;
      nlohmann::json ids = nlohmann::json::array();
      for (const auto& [id, listener] : listeners)
        if (listener.channel == channel && listener.event == event) ids.push_back(id);
      if (ids.empty()) continue;
      nlohmann::json message = {{"listeners", std::move(ids)},
                                {"event", event},
                                {"payload", payload},
                                {"source", source}};
      // The replace handler substitutes invalid UTF-8; the default one would throw and abort the
      // delivery.
      pushes.emplace_back(page, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
  }
  if (channel_ != nullptr)
    for (const auto& [page, text] : pushes) channel_->push(page, text);
  return pushes.size();
}

std::size_t EventHub::count(std::string_view page) const {
  std::lock_guard lock(mutex_);
  auto it = pages_.find(page);
  return it == pages_.end() ? 0 : it->second.size();
}

}  // namespace velquor::bridge
