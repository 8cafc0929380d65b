#include "desktop/close_to_tray.hpp"

#include <string>

#include "ports/notifier.hpp"
#include "ports/window_host.hpp"
#include "windows/labels.hpp"
#include "windows/popout_pool.hpp"

namespace velquor::desktop {

CloseDecision CloseToTray::on_close_requested(std::string_view label_in) {
  const std::string label(label_in);
  // A pooled window is hidden and freed as one pool request, so that an
  // opening on the same window cannot come between the two.
  if (windows::is_pooled(label)) {
    pool_.close(label);
    return CloseDecision::Prevent;
  }
  windows_.apply(label, ports::Hide{});
  if (label == windows::kMain) {
    // Set before showing: a notice that fails is not tried again this run.
    // The notifier only queues it, behind the hide queued above.
    if (!notice_shown_.exchange(true)) {
      notifier_.show_plain(ports::PlainNotification{
          std::string(app_name_), std::string(kCloseNoticeTitle), std::string(kCloseNoticeBody)});
    }
  }
  return CloseDecision::Prevent;
}

}  // namespace velquor::desktop
