#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ports/menu_display.hpp"

namespace velquor::platform::freedesktop {

// The label a menu host shows as exactly `text`: menu hosts read a single
// '_' as the mnemonic marker, so each one is doubled.
std::string menu_label(std::string_view text);

// A menu of the one menu model exported over com.canonical.dbusmenu on the
// process's shared session bus connection at `object_path`: the shell's tray
// menu and every page tray icon's menu.
//
// Rows keep their kind, text, enabled state and check mark, submenus nest;
// accelerators and icons are not shown (tray hosts draw neither reliably).
// Choosing a row calls `on_choice` with the row's item, on the main thread
// (GLib default main context), inside the menu library's dispatch: the
// handler must not destroy this object (post the work to the loop if it may).
//
// The menu library exports the object from the main loop, after create()
// returns, and reports no failure of its own; create() and show() fail only
// for a menu they cannot represent, changing nothing then.
//
// Threads: main thread only.
class DbusMenu {
 public:
  using OnChoice = std::function<void(ports::Handle item)>;

  static std::expected<std::unique_ptr<DbusMenu>, std::string> create(std::string object_path,
                                                                       const ports::MenuSnapshot& menu,
                                                                       OnChoice on_choice);
  ~DbusMenu();  // unexports the menu
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  // Shows `menu` in place of the rows shown so far; hosts are told the
  // layout changed. Refused, with nothing changed, for a row that could be
  // chosen but has no item, or an item on two rows: a choice must name one
  // row.
  std::expected<void, std::string> show(const ports::MenuSnapshot& menu);

  const std::string& object_path() const;

 private:
  struct Impl;
  explicit DbusMenu(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velquor::platform::freedesktop
