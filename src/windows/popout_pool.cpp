/*
 * Hands content to a fixed set of reusable windows and records which label shows which key. An
 * opening looks for an entry with the same key, then for a label without an entry whose window
 * exists, and otherwise reports the full pool. Requests that change the table hold request_mutex_
 * from start to end and take table_mutex_ inside it; readers take table_mutex_ alone.
 */
#include "windows/popout_pool.hpp"

#include <algorithm>

#include "base/debug_log.hpp"
#include "ports/window_host.hpp"
#include "windows/labels.hpp"
#include "windows/main_window.hpp"

namespace velquor::windows {

PopoutPool::PopoutPool(ports::WindowHost& windows, const base::DebugLog& log)
    : windows_(windows), log_(log) {}

void PopoutPool::open(std::string_view key, std::string_view title, std::string_view url) {
  // The free-slot check and the append are separate locked steps, so the
  // whole request is serialised against other requests.
  std::lock_guard serial(request_mutex_);

  // A window that already shows the key is only raised: the title and url of this request go
  // unused, so its page is not loaded again.
  if (try_reuse(key)) return;

  for (std::string_view label : kPooledLabels) {
    if (is_busy(label)) continue;
    if (!windows_.exists(label)) continue;
    assign(label, key, title, url);
    return;
  }

  log_.write(base::log_text::kNoFreeSlots);
  eval_in_main(windows_, PageScripts::pool_full_notice());
}

bool PopoutPool::try_reuse(std::string_view key) {
  std::lock_guard lock(table_mutex_);
  auto it = std::ranges::find(table_, key, &Slot::key);
  if (it == table_.end()) return false;
  if (!windows_.exists(it->label)) return false;  // the entry stays; try a free slot
  // Both locks are held here, so the host must not call back into the pool from apply().
  windows_.apply(it->label, ports::Show{});
  windows_.apply(it->label, ports::Focus{});
  log_.write("aux reuse " + it->label + " -> " + it->key);
  return true;
}

bool PopoutPool::is_busy(std::string_view label) const {
  std::lock_guard lock(table_mutex_);
  return std::ranges::find(table_, label, &Slot::label) != table_.end();
}

// Relies on the caller holding request_mutex_, which keeps the label free between the is_busy()
// check and the push_back.
void PopoutPool::assign(std::string_view label, std::string_view key, std::string_view title,
                        std::string_view url) {
  windows_.apply(label, ports::SetTitle{std::string(title)});
  windows_.apply(label, ports::EvalScript{PageScripts::replace_location(url)});
  windows_.apply(label, ports::Show{});
  windows_.apply(label, ports::Focus{});
  {
    std::lock_guard lock(table_mutex_);
    table_.push_back(Slot{std::string(label), std::string(key)});
  }
  log_.write("aux assign " + std::string(label) + " -> " + std::string(key) + " (" +
             std::string(url) + ")");
}

void PopoutPool::release(std::string_view label) {
  std::lock_guard serial(request_mutex_);
  release_locked(label);
}

// Needs request_mutex_ held and table_mutex_ free, since it locks the latter itself. A label
// without an entry changes nothing.
void PopoutPool::release_locked(std::string_view label) {
  std::lock_guard lock(table_mutex_);
  std::erase_if(table_, [&](const Slot& s) { return s.label == label; });
}

void PopoutPool::close(std::string_view label) {
  std::lock_guard serial(request_mutex_);
  windows_.apply(label, ports::Hide{});
  release_locked(label);
}

std::vector<std::string> PopoutPool::chart_symbols() const {
  std::lock_guard lock(table_mutex_);
  std::vector<std::string> symbols;
  for (const auto& slot : table_)
    if (slot.key.starts_with(kChartKeyPrefix))
      symbols.push_back(slot.key.substr(kChartKeyPrefix.size()));
  return symbols;
}

void PopoutPool::close_charts() {
  // Whole, so that an opening under way finishes first (its chart then goes
  // too) or starts after (and assigns its window anew).
  std::lock_guard serial(request_mutex_);
  // The labels are copied out first because release_locked() takes table_mutex_ and erases from
  // table_, which must not happen during the loop over it.
  std::vector<std::string> labels;
  {
    std::lock_guard lock(table_mutex_);
    for (const auto& slot : table_)
      if (slot.key.starts_with(kChartKeyPrefix)) labels.push_back(slot.label);
  }
  for (const auto& label : labels) {
    windows_.apply(label, ports::Hide{});
    release_locked(label);
  }
}

std::vector<Slot> PopoutPool::slots() const {
  std::lock_guard lock(table_mutex_);
  return table_;
}

}  // namespace velquor::windows
