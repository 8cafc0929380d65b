// The Windows services' pure parts: the handover's wire form, the key
// bindings, the meaning of tray callbacks, the toast document, the opener's
// scope and the scheme's registry values.

#include <gtest/gtest.h>

#include "desktop/shortcuts.hpp"
#include "platform/win32/handover.hpp"
#include "platform/win32/hotkeys.hpp"
#include "platform/win32/installer_record.hpp"
#include "platform/win32/network_watch.hpp"
#include "platform/win32/scheme_registration.hpp"
#include "platform/win32/shell_opener.hpp"
#include "platform/win32/toast_xml.hpp"
#include "platform/win32/tray_events.hpp"
#include "platform/win32/wide_text.hpp"

#include <shellapi.h>
#include <netlistmgr.h>

namespace velquor::platform::win32 {
namespace {

// The span only borrows the vector's storage, so callers pass a named vector that outlives the
// decoding.
std::span<const std::byte> as_bytes(const std::vector<std::byte>& v) { return v; }

// Encodes each handover, decodes the bytes and compares the whole value, so argument count, order
// and directory must all survive. The cases include an empty directory, an empty argument between
// others, quotes beside multi-byte UTF-8, and no arguments at all.
TEST(HandoverTest, ArgumentsAndDirectoryComeBackAsSent) {
  const std::vector<Handover> cases{
      {{"C:\\Program Files\\Velquor\\velquor.exe"}, "C:\\Users\\me"},
      {{"velquor.exe", "velquor://quote/AAPL"}, ""},
      {{"velquor.exe", "velquor://quote/AAPL", "velquor://news", "", "\xE2\x80\x94 \"q\""}, "D:\\x y"},
      {{}, "C:\\"},
  };
  for (const auto& handover : cases) {
    const auto bytes = encode_handover(handover);
    EXPECT_EQ(decode_handover(as_bytes(bytes)), handover);
  }
}

TEST(HandoverTest, MalformedBytesAreRefused) {
  const auto good = encode_handover({{"velquor.exe", "velquor://news"}, "C:\\"});
  // Each entry damages a copy of one good encoding or is built by hand. The three texts hold 28
  // bytes together (11, 14 and 3), so a length byte of 0xF0, at least 240, points past the end.
  // Four zero bytes announce no arguments, which is valid only when a directory follows.
  std::vector<std::vector<std::byte>> cases{
      {},                                                   // nothing
      std::vector<std::byte>(good.begin(), good.end() - 1),  // cut short
      [&] { auto b = good; b.push_back(std::byte{0}); return b; }(),  // trailing byte
      [&] { auto b = good; b[0] = std::byte{0xFF}; b[1] = std::byte{0xFF}; return b; }(),  // huge count
      [&] { auto b = good; b[4] = std::byte{0xF0}; return b; }(),  // text longer than the buffer
      {std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}},   // no directory
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_FALSE(decode_handover(as_bytes(cases[i]))) << "case " << i;
}

// MOD_NOREPEAT is part of every expected binding: it keeps a held key from sending further hot key
// messages.
TEST(HotKeyBindingTest, MainBlockKeysByPositionWithoutRepeat) {
  // US English: the layout's own letters and digits sit at those positions.
  const HKL us = ::LoadKeyboardLayoutW(L"00000409", KLF_NOTELLSHELL);
  ASSERT_NE(us, nullptr);
  // Matched to kShortcuts by index, so a shortcut added or moved there needs the same change here.
  const std::array<HotKeyBinding, 5> expected{{
      {MOD_CONTROL | MOD_NOREPEAT, 'K'},
      {MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, '1'},
      {MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, '2'},
      {MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, '3'},
      {MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, '4'},
  }};
  // The last check pairs each digit with its keypad twin: index 1 is compared with VK_NUMPAD1,
  // index 4 with VK_NUMPAD4. Index 0, the letter K, has no twin and is compared with VK_NUMPAD1
  // too.
  for (std::size_t i = 0; i < desktop::kShortcuts.size(); ++i) {
    const auto binding = binding_for(desktop::kShortcuts[i], us);
    ASSERT_TRUE(binding) << desktop::kShortcuts[i].code;
    EXPECT_EQ(*binding, expected[i]) << desktop::kShortcuts[i].code;
    // Never the keypad's keys, whatever NumLock says.
    EXPECT_NE(binding->virtual_key, static_cast<UINT>(VK_NUMPAD1 + (i == 0 ? 0 : i - 1)));
  }
}

TEST(HotKeyBindingTest, ScanCodesAreTheMainBlocksAndUnknownCodesHaveNone) {
  EXPECT_EQ(scan_code_of("KeyK"), 0x25u);
  EXPECT_EQ(scan_code_of("Digit1"), 0x02u);
  EXPECT_EQ(scan_code_of("Digit4"), 0x05u);
  EXPECT_FALSE(scan_code_of("Numpad1"));
  // Valid modifiers are not enough: a code without a scan code gives no binding.
  EXPECT_FALSE(binding_for({ports::only(ports::Modifier::Control), "Numpad1"}, nullptr));
  EXPECT_EQ(shortcut_name(desktop::kShortcuts[1]), "Control+Alt+Digit1");
}

// The event and the menu request are separate answers to one message, and a message may give both,
// one or neither. A left release reports a click and opens the menu, while a right release only
// reports the click, because the shell's WM_CONTEXTMENU asks for the menu. Keyboard selection
// opens the menu without a mouse event.
TEST(TrayCallbackTest, EachEventHasItsMeaning) {
  using ports::ButtonState;
  using ports::MouseButton;
  using ports::TrayEventKind;
  struct Case {
    UINT message;
    std::optional<ports::TrayIconEvent> event;
    bool menu;
  };
  // Wrapped in an optional so that rows with an event and rows with std::nullopt fill the same
  // field.
  auto ev = [](TrayEventKind k, MouseButton b, ButtonState s) {
    return std::optional(ports::TrayIconEvent{k, b, s});
  };
  const std::vector<Case> cases{
      {WM_LBUTTONDOWN, ev(TrayEventKind::Click, MouseButton::Left, ButtonState::Pressed), false},
      {WM_LBUTTONUP, ev(TrayEventKind::Click, MouseButton::Left, ButtonState::Released), true},
      {WM_RBUTTONDOWN, ev(TrayEventKind::Click, MouseButton::Right, ButtonState::Pressed), false},
      {WM_RBUTTONUP, ev(TrayEventKind::Click, MouseButton::Right, ButtonState::Released), false},
      {WM_CONTEXTMENU, std::nullopt, true},
      {WM_MBUTTONUP, ev(TrayEventKind::Click, MouseButton::Middle, ButtonState::Released), false},
      {WM_LBUTTONDBLCLK, ev(TrayEventKind::DoubleClick, MouseButton::Left, ButtonState::Pressed), false},
      {WM_MOUSEMOVE, ev(TrayEventKind::Move, MouseButton::Left, ButtonState::Released), false},
      {NIN_SELECT, std::nullopt, false},
      {NIN_KEYSELECT, std::nullopt, true},
      {NIN_BALLOONUSERCLICK, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto got = interpret_tray_callback(c.message);
    EXPECT_EQ(got.open_menu, c.menu) << std::hex << c.message;
    // Must stop the test on a mismatch, since the comparisons below dereference both optionals.
    ASSERT_EQ(got.event.has_value(), c.event.has_value()) << std::hex << c.message;
    if (c.event) {
      EXPECT_EQ(got.event->kind, c.event->kind) << std::hex << c.message;
      EXPECT_EQ(got.event->button, c.event->button) << std::hex << c.message;
      EXPECT_EQ(got.event->state, c.event->state) << std::hex << c.message;
    }
  }
}

// Markup characters must be escaped exactly once: "<b>" becomes "&lt;b&gt;", and escaping the
// ampersand last would give "&amp;lt;". The \x01 is dropped, since XML 1.0 cannot carry that
// character even as a reference. The toast's first two fields do not appear in the document.
TEST(ToastXmlTest, TwoLinesLongDurationAndEscapedTexts) {
  ports::Toast toast{"ai.velquor.desktop", "Velquor", "AAPL > 200 & <b>", "it's \"up\"\x01", ports::ToastDuration::Long};
  EXPECT_EQ(toast_xml(toast),
            "<toast duration=\"long\"><visual><binding template=\"ToastGeneric\">"
            "<text>AAPL &gt; 200 &amp; &lt;b&gt;</text><text>it&apos;s &quot;up&quot;</text>"
            "</binding></visual></toast>");
}

// Scheme case does not matter, and a space or line break anywhere refuses the address, though a
// quote does not. A drive path is refused like an unlisted scheme, and so is the program's own
// velquor scheme.
TEST(OpenerScopeTest, OnlyTheFourSchemesInOnePiece) {
  const std::vector<std::pair<std::string_view, bool>> cases{
      {"https://www.velquor.ai/x", true}, {"HTTP://example.test/", true},
      {"mailto:a@b.test", true},          {"tel:+15550100", true},
      {"file:///C:/Windows/notepad.exe", false}, {"velquor://quote/AAPL", false},
      {"ms-settings:", false},            {"C:\\Windows\\notepad.exe", false},
      {"javascript:alert(1)", false},     {"https://a.test/ b", false},
      {"https://a.test/\"x", true},       {"https://a.test/\n", false},
      {"", false},
  };
  for (const auto& [address, allowed] : cases) EXPECT_EQ(opener_may_open(address), allowed) << address;
}

TEST(ShellOpenerTest, HandsOnlyInScopeAddressesToTheLauncherInOrder) {
  // The launcher captures these three by reference, so they are declared outside the block and
  // outlive the opener.
  std::mutex mutex;
  std::condition_variable done;
  std::vector<std::wstring> launched;
  {
    ShellOpener opener([&](const std::wstring& address) {
      std::lock_guard lock(mutex);
      launched.push_back(address);
      done.notify_all();
    });
    EXPECT_TRUE(opener.open("https://www.velquor.ai/news"));
    EXPECT_FALSE(opener.open("file:///C:/x"));
    EXPECT_TRUE(opener.open("mailto:desk@velquor.test"));
    // Taken only after the last open call, so the launcher can lock the mutex meanwhile. Declared
    // after the opener, it is released before the opener is destroyed.
    std::unique_lock lock(mutex);
    // A timeout is not checked here; it shows as a missing address in the final comparison.
    done.wait_for(lock, std::chrono::seconds(10), [&] { return launched.size() == 2; });
  }
  EXPECT_EQ(launched, (std::vector<std::wstring>{L"https://www.velquor.ai/news", L"mailto:desk@velquor.test"}));
}

TEST(SchemeRegistrationTest, UrlProtocolClassWithQuotedProgramAndLink) {
  const auto values = scheme_registration(L"velquor", L"C:\\Program Files\\Velquor\\velquor.exe");
  // Each row is key, value name and data, and an empty name means the key's default value. The
  // program path contains a space, so it is quoted in the command, as is %1, which the shell
  // replaces with the link. The icon index stays outside the quotes.
  const std::vector<RegistryValue> expected{
      {L"velquor", L"", L"URL:Velquor link"},
      {L"velquor", L"URL Protocol", L""},
      {L"velquor\\DefaultIcon", L"", L"\"C:\\Program Files\\Velquor\\velquor.exe\",0"},
      {L"velquor\\shell\\open\\command", L"", L"\"C:\\Program Files\\Velquor\\velquor.exe\" \"%1\""},
  };
  EXPECT_EQ(values, expected);
}

// A wchar_t is 16 bits on Windows, so the emoji takes two units. With "ab" and the terminator in a
// field of four, one unit is left, and half a pair must not fill it. "abc" plus its terminator
// fits exactly.
TEST(WideTextTest, TruncationKeepsSurrogatePairsWhole) {
  wchar_t field[4];
  copy_truncated(L"ab\U0001F600", field, 4);  // a, b, then a pair that does not fit
  EXPECT_EQ(std::wstring(field), L"ab");
  copy_truncated(L"abc", field, 4);
  EXPECT_EQ(std::wstring(field), L"abc");
  EXPECT_EQ(to_utf8(to_wide("Velquor \xE2\x80\x94 Markets")), "Velquor \xE2\x80\x94 Markets");
  // A byte that is not valid UTF-8 becomes the replacement character instead of failing the
  // conversion.
  EXPECT_EQ(to_wide("a\xFF"), L"a\uFFFD");
}

// The package type: the installer's record of the program's component
// against the running program's path.
TEST(InstallerRecordTest, OnlyTheFileTheInstallerPutThereIsTheInstalledProgram) {
  const std::wstring installed = L"C:\\Users\\me\\AppData\\Local\\Programs\\Velquor\\velquor.exe";
  const struct {
    const wchar_t* running;
    const wchar_t* component;
    const char* type;
  } cases[] = {
      {installed.c_str(), installed.c_str(), "msi"},
      {L"c:\\users\\ME\\appdata\\local\\programs\\velquor\\VELQUOR.EXE", installed.c_str(), "msi"},
      {L"C:/Users/me/AppData/Local/Programs/Velquor/velquor.exe", installed.c_str(), "msi"},
      {L"\\\\?\\C:\\Users\\me\\AppData\\Local\\Programs\\Velquor\\velquor.exe", installed.c_str(), "msi"},
      // A copy beside it, elsewhere, or with any other name.
      {L"C:\\Users\\me\\AppData\\Local\\Programs\\Velquor\\velquor-copy.exe", installed.c_str(), "unpackaged"},
      {L"C:\\Users\\me\\Downloads\\velquor.exe", installed.c_str(), "unpackaged"},
      {L"C:\\Users\\me\\AppData\\Local\\Programs\\Velquor\\velquor.ex", installed.c_str(), "unpackaged"},
      // Not installed for this user.
      {installed.c_str(), L"", "unpackaged"},
      {L"", L"", "unpackaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.running));
    EXPECT_EQ(package_type_of(c.running, c.component), c.type);
  }
}

// Windows Installer is asked, and knows nothing of a component that no
// product installed; the test program is then no installed copy.
TEST(InstallerRecordTest, AComponentNoProductInstalledHasNoPath) {
  const auto path = installed_component_path(L"{6C1F6F52-0000-4D39-9A57-2F0B0E7C4A11}");
  // An unset result means the installer could not be asked, while an empty path means it answered
  // that nothing is installed. The two must stay distinct.
  ASSERT_TRUE(path) << "msi.dll cannot be asked";
  EXPECT_TRUE(path->empty());
  EXPECT_EQ(package_type_of_program(), "unpackaged");
}

// The value is a set of flags, and one family with traffic is enough: IPv4 internet counts even
// when IPv6 has no traffic. Subnet or local reach counts too, without internet access.
TEST(NetworkWatchTest, OnlyConnectivityWithTrafficIsANetwork) {
  const struct {
    unsigned connectivity;
    bool available;
  } cases[] = {
      {NLM_CONNECTIVITY_DISCONNECTED, false},
      {NLM_CONNECTIVITY_IPV4_NOTRAFFIC | NLM_CONNECTIVITY_IPV6_NOTRAFFIC, false},
      {NLM_CONNECTIVITY_IPV4_SUBNET, true},
      {NLM_CONNECTIVITY_IPV4_LOCALNETWORK, true},
      {NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_NOTRAFFIC, true},
      {NLM_CONNECTIVITY_IPV6_INTERNET, true},
  };
  for (const auto& c : cases) EXPECT_EQ(network_available(c.connectivity), c.available) << c.connectivity;
}

// The system's network list takes the listener and lets it go.
TEST(NetworkWatchTest, TheNetworkListTakesAListener) {
  // Another test may have started COM on this thread already.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    // The inner block destroys the watch before COM is closed on this thread.
    auto watch = NetworkWatch::start([](bool) {});
    EXPECT_TRUE(watch) << watch.error();
  }
  // Only a successful start is balanced. S_FALSE, for a thread already initialised, counts as
  // success and needs its own CoUninitialize; a failed call, such as one with a different
  // threading model, must not be undone.
  if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace
}  // namespace velquor::platform::win32
