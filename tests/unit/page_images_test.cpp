// Images of pages: argument checks, the file-name rule, base64, and
// ownership by page.

#include <gtest/gtest.h>

#include "desktop/base64.hpp"
#include "desktop/page_images.hpp"

namespace velquor::desktop {
namespace {

using nlohmann::json;

// Takes a vector by value so that tests can pass a plain list of bytes in braces.
std::string b64(std::vector<std::uint8_t> bytes) { return base64_encode(bytes); }

// Decodes a "PNG" whose content is its size and colour: "w,h" -> w*h pixels.
class FakeDecoder final : public ImageDecoder {
 public:
  std::expected<RgbaImage, std::string> decode(std::span<const std::uint8_t> bytes,
                                               const ImageLimits& limits) override {
    const std::string text(bytes.begin(), bytes.end());
    int w = 0, h = 0;
    if (std::sscanf(text.c_str(), "%d,%d", &w, &h) != 2) return std::unexpected("not an image");
    // Only the side is checked here. The limits on count and memory per page are left to the code
    // under test.
    if (w > limits.max_side || h > limits.max_side) return std::unexpected("image too large");
    return RgbaImage{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 7)};
  }
};

// Knows a single file, whose content "2,3" the fake decoder turns into an image 2 wide and 3 high.
class FakeFiles final : public ImageFiles {
 public:
  std::expected<std::vector<std::uint8_t>, std::string> read(std::string_view path, std::size_t) override {
    // Noted before the answer, so the list also shows paths that were asked for and not found.
    asked.emplace_back(path);
    if (path == "chart/up.png") return std::vector<std::uint8_t>{'2', ',', '3'};
    return std::unexpected("No such file or directory");
  }
  std::vector<std::string> asked;
};

struct Images : ::testing::Test {
  HandleCounter handles;
  FakeDecoder decoder;
  FakeFiles files;
  // The memory allowed per page, 64 * 64 * 4 = 16384 bytes, is exactly one image of the largest
  // size.
  ImageLimits limits{.max_encoded_bytes = 1024, .max_side = 64, .max_pixels = 64 * 64,
                     .max_images_per_page = 3, .max_bytes_per_page = 64 * 64 * 4};
  PageImages images{handles, decoder, files, limits};
};

TEST(Base64, RoundTripsAndRefusesWhatAtobWouldNotMake) {
  // The lengths 0 to 6 go through each case of padding: none, one sign and two signs.
  for (std::string_view text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    auto back = base64_decode(base64_encode(bytes));
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, bytes) << text;
  }
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{'f', 'o', 'o', 'b'}), "Zm9vYg==");
  // In order: a length that is no multiple of four, padding before data, too much padding, a
  // newline, a foreign character, data after the padding, and a character after a padding sign.
  for (std::string_view bad : {"Zm9", "Zm=v", "Z===", "Zm9v\n", "Zm9v!A==", "Zg==Zg==", "Zm9vYg=A"})
    EXPECT_FALSE(base64_decode(bad)) << bad;
}

TEST(PageImagePath, OnlyPlainRelativeNamesInsideTheDirectory) {
  // Refused are empty names, absolute paths, empty, "." or ".." parts, a slash at the end,
  // characters such as a space, "~" or a newline, and a name of 256 characters.
  const std::pair<std::string, bool> cases[] = {
      {"up.png", true},           {"chart/up.png", true},   {"a-b_c.1.jpeg", true},
      {"", false},                {"/etc/passwd", false},   {"../secret.png", false},
      {"chart/../../x", false},   {"chart//up.png", false}, {"chart/", false},
      {".", false},               {"a/./b", false},         {"up png", false},
      {"~/.ssh/id_rsa", false},   {"up.png\n", false},      {std::string(256, 'a'), false},
  };
  for (const auto& [path, ok] : cases) EXPECT_EQ(is_page_image_path(path), ok) << path;
}

TEST_F(Images, ArgumentErrorsNameTheKeyAndTheOperation) {
  // The keys are checked in the order width, height, rgba, and the first bad one is reported: the
  // second row has no height either, yet the message names width. A string is no integer at all,
  // while 0, 2.5 and 65, one above the largest side, are out of range. In the last row 2 * 1 * 4
  // asks for 8 bytes and 4 are given.
  const std::pair<json, std::string> cases[] = {
      {json::object(), "invalid args for command from_pixels: missing required key width"},
      {{{"width", "2"}}, "invalid args for command from_pixels: expected an integer for key width"},
      {{{"width", 0}, {"height", 1}}, "invalid args for command from_pixels: expected an integer in range for key width"},
      {{{"width", 2.5}, {"height", 1}}, "invalid args for command from_pixels: expected an integer in range for key width"},
      {{{"width", 65}, {"height", 1}}, "invalid args for command from_pixels: expected an integer in range for key width"},
      {{{"width", 1}, {"height", 1}}, "invalid args for command from_pixels: missing required key rgba"},
      {{{"width", 1}, {"height", 1}, {"rgba", "!!!!"}}, "invalid args for command from_pixels: expected base64 text for key rgba"},
      {{{"width", 2}, {"height", 1}, {"rgba", b64({1, 2, 3, 4})}},
       "invalid args for command from_pixels: expected width * height * 4 bytes for key rgba"},
  };
  for (const auto& [args, message] : cases) {
    auto answer = images.call("from_pixels", "main", args);
    ASSERT_FALSE(answer) << args;
    EXPECT_EQ(answer.error().message, message) << args;
    EXPECT_EQ(answer.error().kind, bridge::ErrorKind::BadArgument);
  }
  // None of the refused calls may leave an image behind.
  EXPECT_EQ(images.count("main"), 0u);
}

TEST_F(Images, PixelsComeBackAsGivenAndOnlyToTheirPage) {
  // 1 * 2 * 4 = 8 bytes, each different, so a swap of channels or rows would show.
  const std::vector<std::uint8_t> pixels{1, 2, 3, 4, 5, 6, 7, 8};
  auto made = images.call("from_pixels", "main", {{"width", 1}, {"height", 2}, {"rgba", b64(pixels)}});
  ASSERT_TRUE(made) << made.error().message;
  const json rid = (*made)["rid"];
  EXPECT_EQ(images.call("size", "main", {{"rid", rid}}).value(), (json{{"width", 1}, {"height", 2}}));
  EXPECT_EQ(images.call("pixels", "main", {{"rid", rid}}).value(), b64(pixels));
  // Another page holds no such image, and cannot close it either.
  auto foreign = images.call("pixels", "aux-1", {{"rid", rid}});
  ASSERT_FALSE(foreign);
  // The message is the same plain "no image", without telling that another page holds one under
  // this handle.
  EXPECT_EQ(foreign.error().message, "no image with handle " + rid.dump());
  EXPECT_FALSE(images.close("aux-1", rid.get<Handle>()));
  EXPECT_TRUE(images.close("main", rid.get<Handle>()));
  EXPECT_FALSE(images.call("size", "main", {{"rid", rid}}));
}

TEST_F(Images, APageIsBoundedAndReleasedAsAWhole) {
  const json one = {{"bytes", b64({'1', ',', '1'})}};
  // Each image is one pixel of 4 bytes, so it is the limit of three images that refuses the
  // fourth, not the memory.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(images.call("from_bytes", "main", one));
  auto refused = images.call("from_bytes", "main", one);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "from_bytes: too many images; close some first");
  // Another page has its own allowance.
  EXPECT_TRUE(images.call("from_bytes", "aux-1", one));
  images.release_page("main");
  EXPECT_EQ(images.count("main"), 0u);
  EXPECT_EQ(images.count("aux-1"), 1u);
  // The release gives the allowance back as well; otherwise this call would still be refused.
  EXPECT_TRUE(images.call("from_bytes", "main", one));
  // Memory counts too: one image as large as the page's whole budget fits,
  // a second does not.
  images.release_page("main");
  ASSERT_TRUE(images.call("from_bytes", "main", {{"bytes", b64({'6', '4', ',', '6', '4'})}}));
  // The first image used up all 16384 bytes, so even the 4 bytes of one more pixel are too many,
  // though only one of three places is taken.
  EXPECT_FALSE(images.call("from_bytes", "main", one));
}

TEST_F(Images, FilesAreOnlyAskedForUnderThePageImageRule) {
  auto made = images.call("from_file", "main", {{"path", "chart/up.png"}});
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ((*made)["width"], 2);
  // The last path would stay inside the directory once resolved, but a ".." part is refused
  // wherever it leads.
  for (std::string_view path : {"/etc/passwd", "../../.ssh/id_rsa", "chart/../x.png"}) {
    auto refused = images.call("from_file", "main", {{"path", path}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "image files are named relative to the shell's image directory");
  }
  auto missing = images.call("from_file", "main", {{"path", "gone.png"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "cannot read the image file: No such file or directory");
  // The three refused paths are not in the list: the rule is applied before the file source is
  // asked. The missing file did get through, and its read error became part of the message.
  EXPECT_EQ(files.asked, (std::vector<std::string>{"chart/up.png", "gone.png"}));
}

}  // namespace
}  // namespace velquor::desktop
