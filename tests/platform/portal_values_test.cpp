/*
 * Checks the pure functions that turn shortcuts, bus names and environment settings into trigger
 * strings, portal object paths and the expected display kind. They take plain values, so the tests
 * need no bus or display and compare results directly. The last test walks the binding table
 * itself, whose entries must line up with kShortcuts index by index.
 */
#include <gtest/gtest.h>

#include "desktop/shortcuts.hpp"
#include "platform/freedesktop/portal_values.hpp"

namespace velquor::platform::freedesktop {
namespace {

using ports::Modifier;

TEST(PreferredTrigger, TheFiveShortcutsInTheShortcutsNotation) {
  const char* expected[] = {"CTRL+k", "CTRL+ALT+1", "CTRL+ALT+2", "CTRL+ALT+3", "CTRL+ALT+4"};
  for (std::size_t i = 0; i < desktop::kShortcuts.size(); ++i)
    EXPECT_EQ(preferred_trigger(desktop::kShortcuts[i]), expected[i]) << i;
}

TEST(PreferredTrigger, ModifiersInFixedOrderAndUnknownKeysHaveNone) {
  // Sets all four modifier bits, so the expected string fixes the order in which they are written.
  const ports::Modifiers all{static_cast<std::uint8_t>(0x0F)};
  EXPECT_EQ(preferred_trigger({all, "KeyZ"}), "CTRL+ALT+SHIFT+LOGO+z");
  EXPECT_EQ(preferred_trigger({{}, "Digit0"}), "0");
  // A code needs its prefix and exactly one fitting character: "Key" has none, "Keyk" has a
  // lower-case one and "Digit12" has two. Holding Control does not rescue an unknown key.
  for (const char* code : {"Numpad1", "Key", "Keyk", "Digit", "Digit12", "F1", ""})
    EXPECT_EQ(preferred_trigger({ports::only(Modifier::Control), code}), std::nullopt) << code;
}

TEST(PortalObjectPath, SenderWithoutColonAndDotsAsUnderscores) {
  EXPECT_EQ(portal_object_path("request", ":1.42", "velquor1"),
            "/org/freedesktop/portal/desktop/request/1_42/velquor1");
  EXPECT_EQ(portal_object_path("session", ":12.3.4", "s"),
            "/org/freedesktop/portal/desktop/session/12_3_4/s");
}

TEST(ExpectedDisplay, FollowsTheToolkitsOrderOfBackends) {
  struct Case {
    const char* gdk_backend;
    const char* wayland_display;
    const char* session_type;
    DisplayKind expected;
  };
  // A backend list is read from the left. "broadway,x11,wayland" passes over its first entry and
  // settles on X11 although a Wayland display is set, while "*" leaves the choice to the session.
  // With no list, a Wayland display or a Wayland session type is enough by itself.
  const Case cases[] = {
      {"", "wayland-0", "wayland", DisplayKind::Wayland},
      {"", "wayland-0", "", DisplayKind::Wayland},
      {"", "", "wayland", DisplayKind::Wayland},
      {"", "", "x11", DisplayKind::X11},
      {"", "", "", DisplayKind::X11},
      {"x11", "wayland-0", "wayland", DisplayKind::X11},
      {"wayland", "wayland-0", "", DisplayKind::Wayland},
      {"wayland,x11", "", "x11", DisplayKind::X11},
      {"*", "wayland-0", "", DisplayKind::Wayland},
      {"broadway,x11,wayland", "wayland-0", "", DisplayKind::X11},
  };
  for (const Case& c : cases)
    EXPECT_EQ(expected_display({c.gdk_backend, c.wayland_display, c.session_type}), c.expected)
        << c.gdk_backend << " / " << c.wayland_display << " / " << c.session_type;
}

TEST(ShortcutNames, EveryShortcutHasAUniqueIdAndADescriptionInRegistrationOrder) {
  for (std::size_t i = 0; i < desktop::kShortcutBindings.size(); ++i) {
    EXPECT_EQ(desktop::kShortcutBindings[i].shortcut, desktop::kShortcuts[i]);
    EXPECT_FALSE(desktop::kShortcutBindings[i].description.empty());
    // Starting at i + 1 compares each pair once and never an id with itself.
    for (std::size_t j = i + 1; j < desktop::kShortcutBindings.size(); ++j)
      EXPECT_NE(desktop::kShortcutBindings[i].id, desktop::kShortcutBindings[j].id);
  }
}

}  // namespace
}  // namespace velquor::platform::freedesktop
