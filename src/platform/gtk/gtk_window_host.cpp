/*
 * Keeps one slot per label and treats its window as existing only while the slot's present flag is
 * set. attach() stores the window and then raises the flag; forget() and close_all() lower it, and
 * view_of(), window_of() and label_of() answer only while it is up. apply() reads the flag on the
 * calling thread and posts the work to the main-thread queue, where the flag is read again before
 * the window is touched.
 */
#include "platform/gtk/gtk_window_host.hpp"

#include "platform/gtk/activation_scope.hpp"

namespace velquor::platform::gtk {

GtkWindowHost::GtkWindowHost(const std::vector<std::string>& labels, MainThreadQueue& main_thread)
    : main_thread_(main_thread) {
  slots_.reserve(labels.size());
  for (const std::string& label : labels) {
    auto slot = std::make_unique<Slot>();
    slot->label = label;
    slots_.push_back(std::move(slot));
  }
}

GtkWindowHost::~GtkWindowHost() { close_all(); }

// Scans in table order; if a label were listed twice, only its first slot would be found.
const GtkWindowHost::Slot* GtkWindowHost::find(std::string_view label) const {
  for (const auto& slot : slots_)
    if (slot->label == label) return slot.get();
  return nullptr;
}

GtkWindowHost::Slot* GtkWindowHost::find(std::string_view label) {
  return const_cast<Slot*>(std::as_const(*this).find(label));
}

bool GtkWindowHost::exists(std::string_view label) const {
  const Slot* slot = find(label);
  return slot != nullptr && slot->present.load(std::memory_order_acquire);
}

bool GtkWindowHost::apply(std::string_view label, ports::WindowOp op) {
  Slot* slot = find(label);
  if (slot == nullptr || !slot->present.load(std::memory_order_acquire)) return false;
  // A focus request carries the activation token of the request behind it,
  // if it came with one (see ActivationScope).
  std::string token = std::holds_alternative<ports::Focus>(op) ? ActivationScope::take() : std::string();
  // The raw slot pointer relies on each Slot being its own allocation that lives as long as the
  // host, so the task must not run after that. The true returned below means queued, not carried
  // out.
  main_thread_.post([slot, op = std::move(op), token = std::move(token)] {
    // The window may have gone between queueing and now; then the operation
    // is skipped, like any other failed window operation.
    if (slot->present.load(std::memory_order_relaxed) && slot->window) slot->window->apply(op, token);
  });
  return true;
}

// A refused window is destroyed, as ownership came in by value. A forgotten label still holds its
// old window, so it cannot be attached again before close_all().
bool GtkWindowHost::attach(std::unique_ptr<ShellWindow> window) {
  Slot* slot = find(window->label());
  if (slot == nullptr || slot->window) return false;
  slot->window = std::move(window);
  slot->present.store(true, std::memory_order_release);
  return true;
}

void GtkWindowHost::forget(std::string_view label) {
  if (Slot* slot = find(label)) slot->present.store(false, std::memory_order_release);
}

std::optional<std::string_view> GtkWindowHost::label_of(WebKitWebView* view) const {
  for (const auto& slot : slots_)
    if (slot->window && slot->window->view() == view && slot->present.load(std::memory_order_relaxed))
      return std::string_view(slot->label);
  return std::nullopt;
}

WebKitWebView* GtkWindowHost::view_of(std::string_view label) const {
  const Slot* slot = find(label);
  return slot != nullptr && slot->window && slot->present.load(std::memory_order_relaxed)
             ? slot->window->view()
             : nullptr;
}

const ShellWindow* GtkWindowHost::window_of(std::string_view label) const {
  const Slot* slot = find(label);
  return slot != nullptr && slot->present.load(std::memory_order_relaxed) ? slot->window.get() : nullptr;
}

const ShellWindow* GtkWindowHost::window_with_content(WebKitUserContentManager* content) const {
  for (const auto& slot : slots_)
    if (slot->window && slot->present.load(std::memory_order_relaxed) &&
        webkit_web_view_get_user_content_manager(slot->window->view()) == content)
      return slot->window.get();
  return nullptr;
}

void GtkWindowHost::load_start_pages() {
  for (auto& slot : slots_)
    if (slot->window) slot->window->load_start_page();
}

void GtkWindowHost::close_all() {
  for (auto& slot : slots_) {
    // Lowered before the window is destroyed, so that lookups made during its destruction already
    // find the label gone.
    slot->present.store(false, std::memory_order_release);
    slot->window.reset();
  }
}

}  // namespace velquor::platform::gtk
