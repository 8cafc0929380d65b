// Images of pages: argument checks, the file-name rule, base64, and
// ownership by page.

#include <gtest/gtest.h>

#include "desktop/base64.hpp"
#include "desktop/images.hpp"

namespace velquor::desktop {
namespace {

std::string b64(std::vector<std::uint8_t> bytes) { return base64_encode(bytes); }

// Decodes a "PNG" whose content is its size and colour: "w,h" -> w*h pixels.
class FakeDecoder final : public ImageDecoder {
 public:
  // Reads the bytes as text, so a test can ask for any size without a real image file: "2,3"
  // becomes 2 by 3 pixels, or 24 bytes of RGBA. Only the side limit is checked here.
  std::expected<RgbaImage, std::string> decode(std::span<const std::uint8_t> bytes,
                                               const ImageLimits& limits) override {
    // Copied into a string because sscanf needs a terminating null, which the span does not
    // promise.
    const std::string text(bytes.begin(), bytes.end());
    int w = 0, h = 0;
    if (std::sscanf(text.c_str(), "%d,%d", &w, &h) != 2) return std::unexpected("not an image");
    if (w > limits.max_side || h > limits.max_side) return std::unexpected("image too large");
    // Widening the width first makes the whole product a size_t calculation instead of an int one.
    return RgbaImage{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 7)};
  }
};

// Knows a single file and notes each path it is asked for, so a test can tell a name refused
// beforehand from a read that failed. The size limit passed to read is ignored.
class FakeFiles final : public ImageFiles {
 public:
  std::expected<std::vector<std::uint8_t>, std::string> read(std::string_view path, std::size_t) override {
    asked.emplace_back(path);
    // These bytes are the text "2,3", which FakeDecoder turns into an image 2 wide and 3 high.
    if (path == "chart/up.png") return std::vector<std::uint8_t>{'2', ',', '3'};
    return std::unexpected("No such file or directory");
  }
  std::vector<std::string> asked;
};

// Members are built in the order declared, so images has to stay last: its initialiser uses the
// four above it.
struct Images : ::testing::Test {
  HandleCounter handles;
  FakeDecoder decoder;
  FakeFiles files;
  // The page's memory budget is 64 * 64 * 4 = 16384 bytes, exactly one image of the largest size,
  // so a test can reach the count limit with tiny images and the memory limit with a single big
  // one.
  ImageLimits limits{.max_encoded_bytes = 1024, .max_side = 64, .max_pixels = 64 * 64,
                     .max_images_per_page = 3, .max_bytes_per_page = 64 * 64 * 4};
  PageImages images{handles, decoder, files, limits};
};

TEST(Base64, RoundTripsAndRefusesWhatAtobWouldNotMake) {
  // Lengths 0 to 6 cover no padding, one "=" and two, each more than once, along with the empty
  // input.
  for (std::string_view text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    auto back = base64_decode(base64_encode(bytes));
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, bytes) << text;
  }
  // Four bytes split into 3 + 1: "foo" gives Zm9v, and the lone "b" gives Yg followed by two
  // padding signs.
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{'f', 'o', 'o', 'b'}), "Zm9vYg==");
  // In turn: a length that is no multiple of four, padding inside a group, too much padding, a
  // line break, a character outside the alphabet, data after a padded group, and padding followed
  // by a letter.
  for (std::string_view bad : {"Zm9", "Zm=v", "Z===", "Zm9v\n", "Zm9v!A==", "Zg==Zg==", "Zm9vYg=A"})
    EXPECT_FALSE(base64_decode(bad)) << bad;
}

TEST(PageImagePath, OnlyPlainRelativeNamesInsideTheDirectory) {
  // "chart/../../x" shows that dot segments are refused anywhere and not just at the start;
  // "a/./b" is refused too, although it would stay inside the directory.
  const std::pair<std::string, bool> cases[] = {
      {"up.png", true},           {"chart/up.png", true},   {"a-b_c.1.jpeg", true},
      {"", false},                {"/etc/passwd", false},   {"../secret.png", false},
      {"chart/../../x", false},   {"chart//up.png", false}, {"chart/", false},
      {".", false},               {"a/./b", false},         {"up png", false},
      {"~/.ssh/id_rsa", false},   {"up.png\n", false},      {std::string(256, 'a'), false},
  };
  for (const auto& [path, ok] : cases) EXPECT_EQ(is_page_image_path(path), ok) << path;
}

TEST_F(Images, PixelsOutsideTheBoundsAreRefused) {
  // The 65-pixel row brings a buffer of the right length, so only the side limit of 64 can refuse
  // it. The last row needs 2 * 1 * 4 = 8 bytes and has 4.
  const std::pair<RgbaImage, std::string> cases[] = {
      {{0, 1, {}}, "an image has at least one pixel"},
      {{65, 1, std::vector<std::uint8_t>(65 * 4)}, "image too large"},
      {{2, 1, {1, 2, 3, 4}}, "the pixels do not match the image's size"},
  };
  for (const auto& [image, message] : cases) {
    auto refused = images.from_pixels("main", image);
    ASSERT_FALSE(refused) << message;
    EXPECT_EQ(refused.error().message, message);
  }
  // One byte over the limit. FakeDecoder would call this text "not an image", so the message
  // expected below shows that the length is checked before decoding.
  const std::vector<std::uint8_t> too_long(limits.max_encoded_bytes + 1, '1');
  auto refused = images.from_bytes("main", too_long);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "image too large");
  EXPECT_EQ(images.count("main"), 0u);
}

TEST_F(Images, PixelsComeBackAsGivenAndOnlyToTheirPage) {
  const std::vector<std::uint8_t> pixels{1, 2, 3, 4, 5, 6, 7, 8};
  // One pixel wide and two high at four bytes each matches the eight bytes given.
  auto rid = images.from_pixels("main", {1, 2, pixels});
  ASSERT_TRUE(rid) << rid.error().message;
  auto image = images.image("main", *rid);
  ASSERT_TRUE(image);
  EXPECT_EQ((*image)->width, 1);
  EXPECT_EQ((*image)->height, 2);
  EXPECT_EQ((*image)->rgba, pixels);
  // Another page holds no such image, and cannot close it either.
  auto foreign = images.image("aux-1", *rid);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().message, "no image with handle " + std::to_string(*rid));
  // The refused close must leave the image in place, or the owner's own close on the next line
  // would fail.
  EXPECT_FALSE(images.close("aux-1", *rid));
  EXPECT_TRUE(images.close("main", *rid));
  EXPECT_FALSE(images.image("main", *rid));
}

TEST_F(Images, APageIsBoundedAndReleasedAsAWhole) {
  // Each of these takes 4 bytes, so three of them use 12 of the 16384 allowed and the fourth is
  // refused for the count alone.
  const std::vector<std::uint8_t> one{'1', ',', '1'};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(images.from_bytes("main", one));
  auto refused = images.from_bytes("main", one);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "image.from_bytes: too many images; close some first");
  auto from_file = images.from_file("main", "chart/up.png");
  ASSERT_FALSE(from_file);
  EXPECT_EQ(from_file.error().message, "image.from_file: too many images; close some first");
  // Another page has its own allowance.
  EXPECT_TRUE(images.from_bytes("aux-1", one));
  images.release_page("main");
  EXPECT_EQ(images.count("main"), 0u);
  EXPECT_EQ(images.count("aux-1"), 1u);
  EXPECT_TRUE(images.from_bytes("main", one));
  // Memory counts too: one image as large as the page's whole budget fits,
  // a second does not.
  images.release_page("main");
  // Decodes to 64 * 64 * 4 = 16384 bytes, the page's whole budget.
  ASSERT_TRUE(images.from_bytes("main", std::vector<std::uint8_t>{'6', '4', ',', '6', '4'}));
  // Only the second of three allowed images, so the count would let it in; its 4 bytes go over the
  // memory budget.
  auto full = images.from_pixels("main", {1, 1, {1, 2, 3, 4}});
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message, "image.from_pixels: too much image memory; close some first");
}

TEST_F(Images, FilesAreOnlyAskedForUnderThePageImageRule) {
  auto made = images.from_file("main", "chart/up.png");
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(images.find("main", *made)->width, 2);
  // The last path would resolve to a place inside the directory and is refused all the same: the
  // rule looks at the name and does not resolve it.
  for (std::string_view path : {"/etc/passwd", "../../.ssh/id_rsa", "chart/../x.png"}) {
    auto refused = images.from_file("main", path);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "image files are named relative to the shell's image directory");
  }
  auto missing = images.from_file("main", "gone.png");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "cannot read the image file: No such file or directory");
  // Only the two well-formed names reached the reader, so the rule is applied before any file
  // access.
  EXPECT_EQ(files.asked, (std::vector<std::string>{"chart/up.png", "gone.png"}));
}

}  // namespace
}  // namespace velquor::desktop
