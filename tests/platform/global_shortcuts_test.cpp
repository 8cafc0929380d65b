// Global shortcuts against a real X server (run under xvfb-run): key presses
// are made with XTest on a second connection, as a user's keyboard would.

#include "platform/x11/global_shortcuts.hpp"

// GoogleTest comes before Xlib, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <cstdlib>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/shortcuts.hpp"
#include "main_loop.hpp"

namespace velquor::platform::x11 {
namespace {

using ports::KeyState;
using ports::Shortcut;
using testing::run_until;

struct Event {
  Shortcut shortcut;
  KeyState state;
  bool operator==(const Event&) const = default;
};

void PrintTo(const Event& e, std::ostream* out) {
  *out << e.shortcut.code << '/' << int{e.shortcut.modifiers.bits}
       << (e.state == KeyState::Pressed ? " down" : " up");
}

std::string show(const std::vector<Event>& events) {
  std::string text;
  for (const Event& e : events) {
    text += std::string(e.shortcut.code) + "/" + std::to_string(e.shortcut.modifiers.bits) +
            (e.state == KeyState::Pressed ? " down; " : " up; ");
  }
  return text;
}

// A second client that types with XTest and can hold grabs of its own.
class Keyboard {
 public:
  Keyboard() : display_(XOpenDisplay(nullptr)) {}
  ~Keyboard() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Display* display() const { return display_; }

  KeyCode code(KeySym symbol) const { return XKeysymToKeycode(display_, symbol); }

  void press(KeySym symbol) { fake(symbol, True); }
  void release(KeySym symbol) { fake(symbol, False); }

  // Presses the modifiers in order, taps the key, and lets go in reverse.
  void tap(std::initializer_list<KeySym> modifiers, KeySym key) {
    for (KeySym m : modifiers) press(m);
    press(key);
    release(key);
    for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m) release(*m);
  }

  unsigned locked_modifiers() const {
    XkbStateRec state{};
    XkbGetState(display_, XkbUseCoreKbd, &state);
    return state.locked_mods;
  }

 private:
  void fake(KeySym symbol, Bool down) {
    XTestFakeKeyEvent(display_, code(symbol), down, CurrentTime);
    XSync(display_, False);
  }
  Display* display_;
};

// Sets the server's auto-repeat delay and interval (milliseconds) while it
// exists, and restores the previous ones.
class AutoRepeat {
 public:
  AutoRepeat(Display* display, unsigned delay, unsigned interval) : display_(display) {
    XkbGetAutoRepeatRate(display_, XkbUseCoreKbd, &delay_, &interval_);
    XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, delay, interval);
    XSync(display_, False);
  }
  ~AutoRepeat() {
    XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, delay_, interval_);
    XSync(display_, False);
  }

 private:
  Display* display_;
  unsigned delay_ = 0;
  unsigned interval_ = 0;
};

// Whether an XGrabKey of this client is refused, using the client's own
// error handler for the duration.
int g_grab_error = Success;
bool grab_refused(Display* display, KeyCode key, unsigned modifiers) {
  XSync(display, False);
  g_grab_error = Success;
  auto previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
    g_grab_error = e->error_code;
    return 0;
  });
  XGrabKey(display, key, modifiers, DefaultRootWindow(display), False, GrabModeAsync,
           GrabModeAsync);
  XSync(display, False);
  XSetErrorHandler(previous);
  return g_grab_error == BadAccess;
}

// Keeps one connection open for the whole run: an X server resets when its
// last client goes, and refuses connections while it does, which would make
// the next test's connection fail.
class KeepServerUp : public ::testing::Environment {
 public:
  void SetUp() override { display_ = XOpenDisplay(nullptr); }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

 private:
  Display* display_ = nullptr;
};
const auto* const kKeepServerUp = ::testing::AddGlobalTestEnvironment(new KeepServerUp);

class GlobalShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(keyboard_.display(), nullptr) << "run this test with an X display (run_with_xvfb.sh)";
  }

  std::unique_ptr<GlobalShortcuts> grab() {
    auto grabbed = GlobalShortcuts::grab(desktop::kShortcuts, [this](const Shortcut& s, KeyState k) {
      events_.push_back({s, k});
    });
    EXPECT_TRUE(grabbed.has_value()) << (grabbed ? "" : grabbed.error());
    return grabbed ? std::move(*grabbed) : nullptr;
  }

  bool wait_for(std::size_t count) {
    return run_until([&] { return events_.size() >= count; });
  }

  static std::vector<Event> press_and_release(const Shortcut& s) {
    return {{s, KeyState::Pressed}, {s, KeyState::Released}};
  }

  Keyboard keyboard_;
  std::vector<Event> events_;
};

struct Combination {
  std::initializer_list<KeySym> modifiers;
  KeySym key;
  std::size_t shortcut;  // index in desktop::kShortcuts
};

const std::array<Combination, 5> kCombinations{{
    {{XK_Control_L}, XK_k, 0},
    {{XK_Control_L, XK_Alt_L}, XK_1, 1},
    {{XK_Control_L, XK_Alt_L}, XK_2, 2},
    {{XK_Alt_L, XK_Control_L}, XK_3, 3},
    {{XK_Control_L, XK_Alt_L}, XK_4, 4},
}};

TEST_F(GlobalShortcutsTest, EachShortcutReportsAPressThenARelease) {
  auto shortcuts = grab();
  ASSERT_NE(shortcuts, nullptr);
  for (const Combination& c : kCombinations) {
    events_.clear();
    keyboard_.tap(c.modifiers, c.key);
    ASSERT_TRUE(wait_for(2)) << "shortcut " << c.shortcut << ": " << show(events_);
    EXPECT_EQ(events_, press_and_release(desktop::kShortcuts[c.shortcut])) << show(events_);
  }
}

TEST_F(GlobalShortcutsTest, AKeyHeldDownActsOnce) {
  auto shortcuts = grab();
  ASSERT_NE(shortcuts, nullptr);
  // The server repeats a held key quickly here, so that holding it for a
  // moment produces many repeats.
  const AutoRepeat fast(keyboard_.display(), 20, 10);
  keyboard_.press(XK_Control_L);
  keyboard_.press(XK_k);
  ASSERT_TRUE(wait_for(1));
  // Held for a while: the wait ends at its deadline, never early, unless a
  // second event arrives, which the next assertion then reports.
  run_until([&] { return events_.size() > 1; }, std::chrono::milliseconds(500));
  keyboard_.release(XK_k);
  keyboard_.release(XK_Control_L);
  ASSERT_TRUE(run_until([&] {
    return !events_.empty() && events_.back().state == KeyState::Released;
  })) << show(events_);
  EXPECT_EQ(events_, press_and_release(desktop::kShortcuts[0])) << show(events_);
}

TEST_F(GlobalShortcutsTest, ReleasingTheModifierFirstStillReportsTheRelease) {
  auto shortcuts = grab();
  ASSERT_NE(shortcuts, nullptr);
  keyboard_.press(XK_Control_L);
  keyboard_.press(XK_Alt_L);
  keyboard_.press(XK_3);
  keyboard_.release(XK_Control_L);
  keyboard_.release(XK_3);
  keyboard_.release(XK_Alt_L);
  ASSERT_TRUE(wait_for(2)) << show(events_);
  EXPECT_EQ(events_, press_and_release(desktop::kShortcuts[3])) << show(events_);
}

TEST_F(GlobalShortcutsTest, AHeldKeyIsLetGoWhenTheFocusOrTheKeymapChanges) {
  // While Control+K is held, something changes that may keep its release
  // from ever coming here. The shortcut counts as released at once, and
  // the next press of K acts instead of being taken for the same hold.
  struct Change {
    const char* what;
    void (*make)(Display*);
  };
  const std::array<Change, 2> changes{{
      {"the focus moves to no window",
       [](Display* d) { XSetInputFocus(d, None, RevertToPointerRoot, CurrentTime); }},
      {"the keymap is loaded again",
       [](Display* d) {
         // Writing one key's own symbols back is a keymap change all the same.
         const KeyCode code = XKeysymToKeycode(d, XK_z);
         int per_code = 0;
         KeySym* symbols = XGetKeyboardMapping(d, code, 1, &per_code);
         XChangeKeyboardMapping(d, code, per_code, symbols, 1);
         XFree(symbols);
       }},
  }};
  auto shortcuts = grab();
  ASSERT_NE(shortcuts, nullptr);
  const Shortcut& control_k = desktop::kShortcuts[0];
  for (const Change& change : changes) {
    events_.clear();
    keyboard_.press(XK_Control_L);
    keyboard_.press(XK_k);
    ASSERT_TRUE(wait_for(1)) << change.what;
    change.make(keyboard_.display());
    XSync(keyboard_.display(), False);
    ASSERT_TRUE(wait_for(2)) << change.what << ": " << show(events_);
    EXPECT_EQ(events_, press_and_release(control_k)) << change.what << ": " << show(events_);
    // K again without its release, as when the release was lost.
    keyboard_.press(XK_k);
    EXPECT_TRUE(wait_for(3)) << change.what << ": " << show(events_);
    keyboard_.release(XK_k);
    keyboard_.release(XK_Control_L);
    ASSERT_TRUE(wait_for(4)) << change.what << ": " << show(events_);
    EXPECT_EQ(events_, (std::vector<Event>{{control_k, KeyState::Pressed}, {control_k, KeyState::Released},
                                           {control_k, KeyState::Pressed}, {control_k, KeyState::Released}}))
        << change.what << ": " << show(events_);
    XSetInputFocus(keyboard_.display(), PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(keyboard_.display(), False);
  }
}

TEST_F(GlobalShortcutsTest, OtherKeysAndModifierSetsAreNotOurs) {
  auto shortcuts = grab();
  ASSERT_NE(shortcuts, nullptr);
  struct Foreign {
    const char* what;
    std::initializer_list<KeySym> modifiers;
    KeySym key;
  };
  const std::array<Foreign, 6> foreign{{
      {"Control+Alt+keypad 1", {XK_Control_L, XK_Alt_L}, XK_KP_1},
      {"Control+Alt+keypad End", {XK_Control_L, XK_Alt_L}, XK_KP_End},
      {"Control+Shift+K", {XK_Control_L, XK_Shift_L}, XK_k},
      {"Control+Alt+Shift+1", {XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_1},
      {"Alt+1", {XK_Alt_L}, XK_1},
      {"K alone", {}, XK_k},
  }};
  for (const Foreign& f : foreign) {
    events_.clear();
    keyboard_.tap(f.modifiers, f.key);
    // A shortcut of ours afterwards: once it arrives, anything the foreign
    // combination produced would have arrived before it.
    keyboard_.tap({XK_Control_L, XK_Alt_L}, XK_4);
    ASSERT_TRUE(wait_for(2)) << f.what;
    EXPECT_EQ(events_, press_and_release(desktop::kShortcuts[4])) << f.what << ": " << show(events_);
  }
}

TEST_F(GlobalShortcutsTest, ShortcutsWorkWithNumLockOrCapsLockOn) {
  auto shortcuts = grab();
  ASSERT_NE(shortcuts, nullptr);
  struct Lock {
    KeySym key;
    unsigned bit;
  };
  const std::array<Lock, 2> locks{{{XK_Num_Lock, Mod2Mask}, {XK_Caps_Lock, LockMask}}};
  for (const Lock& lock : locks) {
    keyboard_.tap({}, lock.key);
    ASSERT_TRUE(run_until([&] { return (keyboard_.locked_modifiers() & lock.bit) != 0; }));
    for (const Combination& c : {kCombinations[0], kCombinations[1]}) {
      events_.clear();
      keyboard_.tap(c.modifiers, c.key);
      ASSERT_TRUE(wait_for(2)) << show(events_);
      EXPECT_EQ(events_, press_and_release(desktop::kShortcuts[c.shortcut])) << show(events_);
    }
    keyboard_.tap({}, lock.key);
    ASSERT_TRUE(run_until([&] { return (keyboard_.locked_modifiers() & lock.bit) == 0; }));
  }
}

TEST_F(GlobalShortcutsTest, ACombinationHeldByAnotherClientFailsTheGrabAndNamesIt) {
  Keyboard other;
  const KeyCode two = other.code(XK_2);
  ASSERT_FALSE(grab_refused(other.display(), two, ControlMask | Mod1Mask));

  auto refused = GlobalShortcuts::grab(desktop::kShortcuts, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().find("Control+Alt+Digit2"), std::string::npos) << refused.error();

  // The failed attempt kept none of the grabs it made before the refusal.
  Keyboard third;
  EXPECT_FALSE(grab_refused(third.display(), third.code(XK_k), ControlMask));
  EXPECT_FALSE(grab_refused(third.display(), third.code(XK_1), ControlMask | Mod1Mask));
}

TEST_F(GlobalShortcutsTest, DestroyingReleasesTheGrabs) {
  auto shortcuts = grab();
  ASSERT_NE(shortcuts, nullptr);
  Keyboard other;
  EXPECT_TRUE(grab_refused(other.display(), other.code(XK_k), ControlMask));
  EXPECT_TRUE(grab_refused(other.display(), other.code(XK_k), ControlMask | Mod2Mask));
  shortcuts.reset();
  EXPECT_FALSE(grab_refused(other.display(), other.code(XK_k), ControlMask | Mod2Mask | LockMask));
}

TEST_F(GlobalShortcutsTest, NoDisplayIsAnError) {
  const std::string display = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  auto grabbed = GlobalShortcuts::grab(desktop::kShortcuts, {});
  setenv("DISPLAY", display.c_str(), 1);
  ASSERT_FALSE(grabbed.has_value());
  EXPECT_NE(grabbed.error().find("display"), std::string::npos) << grabbed.error();

  setenv("DISPLAY", ":1999", 1);
  auto unreachable = GlobalShortcuts::grab(desktop::kShortcuts, {});
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_FALSE(unreachable.has_value());
}

}  // namespace
}  // namespace velquor::platform::x11
