#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "ports/tray.hpp"

namespace velquor::platform::freedesktop {

// The label a menu host shows as exactly `text`: menu hosts read a single
// '_' as the mnemonic marker, so each one is doubled.
std::string menu_label(std::string_view text);

// The tray's context menu, exported over com.canonical.dbusmenu on the
// process's shared session bus connection at `object_path`.
//
// The menu is built once from the rows, in order; it never changes. Every
// item is a plain, enabled text item. Choosing an item calls `on_choice` with
// the row's id, on the main thread (GLib default main context).
//
// The menu library exports the object from the main loop, after build()
// returns, and reports no failure of its own; build() fails only for rows it
// cannot represent.
class TrayMenu {
 public:
  using OnChoice = std::function<void(std::string_view id)>;

  static std::expected<std::unique_ptr<TrayMenu>, std::string> build(
      std::string object_path, std::span<const ports::MenuEntry> rows, OnChoice on_choice);
  ~TrayMenu();  // unexports the menu
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;

  const std::string& object_path() const;

 private:
  struct Impl;
  explicit TrayMenu(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velquor::platform::freedesktop
