// Notifications and images as pages call them: the arguments are read at
// the edge, with the wording pages see, and the answers and events carry
// the page's JSON back.

#include <gtest/gtest.h>

#include <map>

#include "app/context.hpp"
#include "app/shell.hpp"
#include "bridge/page_desktop.hpp"
#include "desktop/base64.hpp"
#include "fake/shell_fixture.hpp"
#include "ports/page_channel.hpp"
#include "ports/timers.hpp"

namespace velquor {
namespace {

using nlohmann::json;

// The page-desktop services, each as little as these operations need.
struct Platform final : desktop::ImageDecoder,
                        desktop::ImageFiles,
                        desktop::MenuDisplay,
                        desktop::TrayDisplay,
                        ports::PageNotifier,
                        ports::Timers,
                        ports::PageChannel {
  // A 1x1 image from any bytes.
  std::expected<desktop::RgbaImage, std::string> decode(std::span<const std::uint8_t>,
                                                        const desktop::ImageLimits&) override {
    // One RGBA pixel takes four bytes, so this image keeps the width * height * 4 rule that
    // image.from_pixels enforces.
    return desktop::RgbaImage{1, 1, {1, 2, 3, 4}};
  }
  std::expected<std::vector<std::uint8_t>, std::string> read(std::string_view, std::size_t) override {
    // The refusal of "../x.png" below expects a different message, so that case must be settled by
    // the path and not by this failed read.
    return std::unexpected("No such file or directory");
  }
  desktop::PopupResult popup(std::string_view, const desktop::MenuSnapshot&) override {
    return desktop::PopupResult::Shown;
  }
  void show_bar(std::string_view, const desktop::MenuSnapshot*) override {}
  bool show(const desktop::TrayIconState&, const desktop::MenuSnapshot*) override { return true; }
  void remove(desktop::Handle) override {}
  // A note is confirmed within the call itself, so the page's notification counts as shown as soon
  // as the operation returns. The id is read after the push, which makes the first one 1. The
  // Closed callback is dropped: no note here is ever reported closed.
  void show_page_note(const ports::PageNote& note, Shown on_shown, Action on_action, Closed) override {
    shown.push_back(note);
    on_shown(static_cast<std::uint32_t>(shown.size()));
    actions.push_back(std::move(on_action));
  }
  void close_page_note(std::uint32_t) override {}
  // The callback is dropped, so a delayed notification never comes due and stays in the pending
  // list for a test to read.
  TimerId start(std::uint64_t, std::function<void()>) override { return ++timers; }
  void cancel(TimerId) override {}
  // Parsing at once lets tests compare fields rather than text; a message that is not valid JSON
  // makes the parse throw.
  void push(std::string_view label, std::string_view message) override {
    pushed.emplace_back(std::string(label), json::parse(message));
  }

  // Entry i here and entry i of actions belong to the same note, whose platform id is i + 1.
  std::vector<ports::PageNote> shown;
  std::vector<Action> actions;
  TimerId timers = 0;
  std::vector<std::pair<std::string, json>> pushed;
};

class NotificationImageOps : public ::testing::Test {
 protected:
  NotificationImageOps() {
    // Set before the shell is built, since the shell is given this system and its startup hook
    // runs right after.
    system.dir = scratch.path();
    shell = std::make_unique<app::Shell>(
        *app::build_context(fake::kSite),
        app::Services{windows, notifier, exit, opener, system, nullptr, &platform, nullptr, "2.0.0", "deb",
                      &services});
    shell->run_startup_hook();
  }
  // Hands back the raw answer, so a test can look at either the value or the error. The window
  // name serves as both leading fields of the caller, and the page address lies within the site
  // the context was built for.
  bridge::Answer call(std::string_view name, const json& args, std::string window = "main") {
    return shell->invoke({window, window, std::string(fake::kSite) + "/dashboard?desktop=1"}, name, args);
  }
  // For calls that must succeed. A refusal is recorded with its message and yields a null json, so
  // the test goes on; an ASSERT could not be used in a function that returns a value.
  json ok(std::string_view name, const json& args, std::string window = "main") {
    auto answer = call(name, args, window);
    EXPECT_TRUE(answer) << name << ": " << (answer ? "" : answer.error().message);
    return answer ? *answer : json();
  }

  fake::ScratchDir scratch;
  fake::FakeWindowHost windows;
  fake::FakeNotifier notifier;
  fake::FakeExit exit;
  fake::FakeOpener opener;
  fake::FakeSystem system;
  Platform platform;
  // One object fills all six roles, so it must be declared before this member, which is built from
  // it.
  bridge::PageDesktopServices services{platform, platform, platform, platform, platform, platform};
  // Declared last and so destroyed first, while the fakes and services whose addresses it was
  // given still exist.
  std::unique_ptr<app::Shell> shell;
};

TEST_F(NotificationImageOps, ArgumentErrorsNameTheKeyAndTheOperationAsCalled) {
  // Refused as a title, a body, a channel description and inside extra; a channel's name is
  // already refused at 257 characters.
  const std::string big(4097, 'x');
  // Each row holds an operation, its arguments and the reason expected. The first bad key decides:
  // a width of "2" is reported although height is missing too. Seven days are 604800000 ms, and
  // the row one above that is refused. "AQIDBA==" decodes to the 4 bytes 1, 2, 3, 4, while a 2 by
  // 1 image needs 2 * 1 * 4 = 8. In nlohmann's brace syntax a list made up of pairs that start
  // with a string becomes an object, so json::array and json::object are spelled out where the
  // braces would leave doubt.
  const std::tuple<std::string_view, json, std::string> cases[] = {
      {"notification.notify", json::object(), "missing required key title"},
      {"notification.notify", {{"title", 1}}, "expected a string for key title"},
      {"notification.notify", {{"title", big}}, "text too long for key title"},
      {"notification.notify", {{"title", "t"}, {"body", big}}, "text too long for key body"},
      {"notification.notify", {{"title", "t"}, {"id", -1}}, "expected an integer in range for key id"},
      {"notification.notify", {{"title", "t"}, {"id", 1.5}}, "expected an integer for key id"},
      {"notification.notify", {{"title", "t"}, {"silent", "yes"}}, "expected a boolean for key silent"},
      {"notification.notify", {{"title", "t"}, {"extra", {{"k", big}}}}, "value too large for key extra"},
      {"notification.schedule", {{"title", "t"}}, "missing required key delay_ms"},
      {"notification.schedule", {{"title", "t"}, {"delay_ms", 0}}, "expected an integer in range for key delay_ms"},
      {"notification.schedule", {{"title", "t"}, {"delay_ms", 7LL * 24 * 3600 * 1000 + 1}},
       "expected an integer in range for key delay_ms"},
      {"notification.batch", json::object(), "missing required key notifications"},
      {"notification.batch", {{"notifications", "a"}}, "expected an array for key notifications"},
      {"notification.batch", {{"notifications", {{{"title", "a"}}, {{"body", "b"}}}}}, "missing required key title"},
      {"notification.batch", {{"notifications", {{{"title", "a"}}, 2}}}, "expected an object for key notification"},
      {"notification.batch", {{"notifications", {{{"title", "a"}, {"delay_ms", 0}}}}},
       "expected an integer in range for key delay_ms"},
      {"notification.cancel", {{"ids", {1, "2"}}}, "expected an array of integers for key ids"},
      {"notification.remove_active", json::object(), "missing required key ids"},
      {"notification.remove_active", {{"ids", json::array({-1})}}, "expected an array of integers for key ids"},
      {"notification.create_channel", {{"id", "a b"}, {"name", "x"}},
       "expected 1 to 64 letters, digits, '.', '_' or '-' for key id"},
      {"notification.create_channel", {{"id", "a"}, {"name", "x"}, {"importance", 9}},
       "expected an integer in range for key importance"},
      {"notification.create_channel", {{"id", "a"}, {"name", std::string(257, 'n')}}, "text too long for key name"},
      {"notification.create_channel", {{"id", "a"}, {"name", "x"}, {"description", big}},
       "text too long for key description"},
      {"notification.delete_channel", json::object(), "missing required key id"},
      {"notification.register_action_types", {{"types", {{{"id", "t"}, {"actions", {{{"id", "default"}, {"title", "x"}}}}}}}},
       "expected actions with an id and a title for key types"},
      {"notification.register_action_types", {{"types", {{{"id", "t"}}}}},
       "expected objects with an id and at most 8 actions for key types"},
      {"notification.register_action_types", {{"types", {{{"actions", json::array()}}}}},
       "expected objects with an id and actions for key types"},
      {"image.from_pixels", json::object(), "missing required key width"},
      {"image.from_pixels", {{"width", "2"}}, "expected an integer for key width"},
      {"image.from_pixels", {{"width", 0}, {"height", 1}}, "expected an integer in range for key width"},
      {"image.from_pixels", {{"width", 2.5}, {"height", 1}}, "expected an integer for key width"},
      {"image.from_pixels", {{"width", 4097}, {"height", 1}}, "expected an integer in range for key width"},
      {"image.from_pixels", {{"width", 1}, {"height", 1}}, "missing required key rgba"},
      {"image.from_pixels", {{"width", 1}, {"height", 1}, {"rgba", "!!!!"}}, "expected base64 text for key rgba"},
      {"image.from_pixels", {{"width", 2}, {"height", 1}, {"rgba", "AQIDBA=="}},
       "expected width * height * 4 bytes for key rgba"},
      {"image.from_bytes", {{"bytes", 5}}, "expected a string for key bytes"},
      {"image.from_file", json::object(), "missing required key path"},
      {"image.size", {{"rid", 0}}, "expected an integer in range for key rid"},
      {"image.pixels", json::object(), "missing required key rid"},
  };
  for (const auto& [name, args, why] : cases) {
    auto answer = call(name, args);
    // Stops at the first row that is accepted, because the checks below read error(), which only a
    // refused answer has.
    ASSERT_FALSE(answer) << name << " " << args;
    // The prefix names the operation called even when the fault lies in one entry: a batch item
    // without a title is reported under notification.batch.
    EXPECT_EQ(answer.error().message, "invalid args for command " + std::string(name) + ": " + why) << args;
    EXPECT_EQ(answer.error().kind, bridge::ErrorKind::BadArgument) << name << " " << args;
  }
  // A bad description fails its batch whole.
  EXPECT_TRUE(platform.shown.empty());
  // The same text that was too short for 2 by 1 fits 1 by 1, so the refusals above come from the
  // arguments and not from the operation.
  EXPECT_EQ(ok("image.from_pixels", {{"width", 1}, {"height", 1}, {"rgba", "AQIDBA=="}})["width"], 1);
}

// These arguments have the right types and ranges, but the work itself cannot be done. Such errors
// carry the kind Failed and no "invalid args" prefix.
TEST_F(NotificationImageOps, FailuresOfTheWorkKeepTheirWording) {
  // Some rows also fix the order of the checks. The 33 batch entries are numbers, not objects, yet
  // the count is what gets reported. 4096 is a permitted width, but 4096 * 4096 * 4 is 67108864
  // bytes, and the size is refused before the empty rgba is found too short.
  const std::tuple<std::string_view, json, std::string> cases[] = {
      {"notification.batch", {{"notifications", json::array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                                               17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                                               31, 32, 33})}},
       "too many notifications in one batch"},
      {"notification.notify", {{"title", "t"}, {"channel", "nowhere"}}, "no notification channel nowhere"},
      {"image.size", {{"rid", 99}}, "no image with handle 99"},
      {"image.from_file", {{"path", "../x.png"}}, "image files are named relative to the shell's image directory"},
      {"image.from_pixels", {{"width", 4096}, {"height", 4096}, {"rgba", ""}}, "image too large"},
      // Refused by its length, before it is decoded.
      {"image.from_bytes", {{"bytes", std::string(9 * 1024 * 1024, 'A')}}, "image too large"},
  };
  for (const auto& [name, args, message] : cases) {
    auto answer = call(name, args);
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error().message, message) << name;
    EXPECT_EQ(answer.error().kind, bridge::ErrorKind::Failed) << name;
  }
}

// The steps share one shell and build on each other: the channel must exist before a note names
// it, and the listener before the action is invoked.
TEST_F(NotificationImageOps, AnswersAndTheActionEventCarryThePagesValuesBack) {
  EXPECT_EQ(ok("notification.is_permission_granted", json::object()), true);
  for (std::string_view op : {"notification.request_permission", "notification.request_permissions",
                              "notification.permission_state", "notification.check_permissions"})
    EXPECT_EQ(ok(op, json::object()), "granted") << op;
  ok("notification.create_channel", {{"id", "alerts"}, {"name", "Alerts"}, {"importance", 5}});
  // A description left out comes back as an empty string, not as null.
  EXPECT_EQ(ok("notification.list_channels", json::object()),
            json::parse(R"([{"id":"alerts","name":"Alerts","description":"","importance":5}])"));
  // Nested values with a fraction, a null and a string, to show that extra returns unchanged both
  // in the active list and in the action event.
  const json extra = {{"sym", "AAPL"}, {"levels", {1.5, nullptr, "x"}}};
  EXPECT_EQ(ok("notification.notify", {{"title", "a"}, {"id", 4}, {"channel", "alerts"}, {"extra", extra}}),
            (json{{"id", 4}}));
  ok("notification.notify", {{"title", "b"}, {"id", 5}, {"extra", nullptr}});
  // Fields the page left out are filled in: body as an empty string, channel and action_type as
  // null. The ids are the page's own 4 and 5, although the platform numbered these notes 1 and 2.
  EXPECT_EQ(ok("notification.active", json::object()),
            (json{{{"id", 4}, {"title", "a"}, {"body", ""}, {"channel", "alerts"}, {"action_type", nullptr}, {"extra", extra}},
                  {{"id", 5}, {"title", "b"}, {"body", ""}, {"channel", nullptr}, {"action_type", nullptr}, {"extra", nullptr}}}));
  // The ids come back in the order given, for the note shown at once and the delayed one alike.
  EXPECT_EQ(ok("notification.batch", {{"notifications", {{{"title", "c"}, {"id", 8}}, {{"title", "d"}, {"id", 9}, {"delay_ms", 60000}, {"extra", "later"}}}}}),
            (json{8, 9}));
  // Only the delayed entry of the batch is listed, with the delay it was given.
  EXPECT_EQ(ok("notification.pending", json::object()),
            (json{{{"id", 9}, {"title", "d"}, {"body", ""}, {"channel", nullptr}, {"action_type", nullptr}, {"extra", "later"}, {"delay_ms", 60000}}}));
  EXPECT_EQ(ok("notification.delete_channel", {{"id", "alerts"}}), true);
  // Deleting a channel that is already gone is answered with false, not with an error.
  EXPECT_EQ(ok("notification.delete_channel", {{"id", "alerts"}}), false);

  const json listener = ok("notification.listen", {{"event", "action"}});
  // Entry 0 is the action callback of the first note shown, the page's id 4 with the extra value.
  platform.actions.at(0)("default");
  ASSERT_EQ(platform.pushed.size(), 1u);
  EXPECT_EQ(platform.pushed[0].first, "main");
  EXPECT_EQ(platform.pushed[0].second["payload"], (json{{"id", 4}, {"action", "default"}, {"extra", extra}}));
  // The event names the listener by the value that listen returned.
  EXPECT_EQ(platform.pushed[0].second["listeners"], json::array({listener}));

  const json made = ok("image.from_pixels", {{"width", 1}, {"height", 1}, {"rgba", "AQIDBA=="}});
  EXPECT_EQ(made["width"], 1);
  EXPECT_EQ(ok("image.size", {{"rid", made["rid"]}}), (json{{"width", 1}, {"height", 1}}));
  // The pixels return as the very text they came in as.
  EXPECT_EQ(ok("image.pixels", {{"rid", made["rid"]}}), "AQIDBA==");
  // "AAAA" is valid base64 for three zero bytes; the height of 1 comes from the decoder above.
  EXPECT_EQ(ok("image.from_bytes", {{"bytes", "AAAA"}})["height"], 1);
  // The call that succeeded from main fails from another window with the same handle.
  EXPECT_FALSE(call("image.size", {{"rid", made["rid"]}}, "aux-1"));
}

}  // namespace
}  // namespace velquor
