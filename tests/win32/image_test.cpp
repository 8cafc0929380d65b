// Pages' images on Windows against the system's imaging component and file
// system (Wine's): decoding PNG and JPEG with the bounds checked from the
// header, and reading image files from the one directory pages may use.

#include <gtest/gtest.h>

#include <windows.h>
#include <wincodec.h>

#include <fstream>
#include <functional>

#include "fake/fake_platform.hpp"
#include "platform/win32/com_objects.hpp"
#include "platform/win32/image_decoder.hpp"
#include "platform/win32/wic_ids.hpp"
#include "platform/win32/image_files.hpp"
#include "platform/win32/wide_text.hpp"

namespace velquor::platform::win32 {
namespace {

using namespace wic;

using Bytes = std::vector<std::uint8_t>;

struct ComApartment {
  ComApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComApartment() { CoUninitialize(); }
};

// Encodes an RGBA image with the system's own encoder: PNG keeps the alpha
// exactly, JPEG drops it.
Bytes encode(const GUID& container, const ports::RgbaImage& image) {
  ComApartment com;
  const bool jpeg = IsEqualGUID(container, kContainerJpeg);
  ComRef<IWICImagingFactory> factory;
  EXPECT_HRESULT_SUCCEEDED(CoCreateInstance(kClsidImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                            kIidImagingFactory, factory.put_void()));
  ComRef<IStream> memory;
  EXPECT_HRESULT_SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, memory.put()));
  ComRef<IWICBitmapEncoder> encoder;
  EXPECT_HRESULT_SUCCEEDED(factory->CreateEncoder(container, nullptr, encoder.put()));
  EXPECT_HRESULT_SUCCEEDED(encoder->Initialize(memory.get(), WICBitmapEncoderNoCache));
  ComRef<IWICBitmapFrameEncode> frame;
  ComRef<IPropertyBag2> options;
  EXPECT_HRESULT_SUCCEEDED(encoder->CreateNewFrame(frame.put(), options.put()));
  EXPECT_HRESULT_SUCCEEDED(frame->Initialize(options.get()));
  EXPECT_HRESULT_SUCCEEDED(frame->SetSize(image.width, image.height));
  GUID format = jpeg ? kFormatBgr : kFormatBgra;
  EXPECT_HRESULT_SUCCEEDED(frame->SetPixelFormat(&format));
  EXPECT_TRUE(IsEqualGUID(format, jpeg ? kFormatBgr : kFormatBgra));
  const std::size_t channels = jpeg ? 3 : 4;
  Bytes pixels;
  for (std::size_t at = 0; at < image.rgba.size(); at += 4) {
    pixels.insert(pixels.end(), {image.rgba[at + 2], image.rgba[at + 1], image.rgba[at]});
    if (!jpeg) pixels.push_back(image.rgba[at + 3]);
  }
  const UINT stride = static_cast<UINT>(image.width * channels);
  // Rows of 3-byte pixels are padded to four bytes.
  const UINT padded = (stride + 3) & ~3u;
  Bytes rows(padded * image.height);
  for (int y = 0; y < image.height; ++y)
    std::copy_n(pixels.begin() + y * stride, stride, rows.begin() + y * padded);
  EXPECT_HRESULT_SUCCEEDED(frame->WritePixels(image.height, padded, static_cast<UINT>(rows.size()), rows.data()));
  EXPECT_HRESULT_SUCCEEDED(frame->Commit());
  EXPECT_HRESULT_SUCCEEDED(encoder->Commit());
  HGLOBAL global = nullptr;
  EXPECT_HRESULT_SUCCEEDED(GetHGlobalFromStream(memory.get(), &global));
  STATSTG stat{};
  EXPECT_HRESULT_SUCCEEDED(memory->Stat(&stat, STATFLAG_NONAME));
  const auto* data = static_cast<const std::uint8_t*>(GlobalLock(global));
  Bytes bytes(data, data + stat.cbSize.QuadPart);
  GlobalUnlock(global);
  return bytes;
}

ports::RgbaImage solid(int width, int height, std::array<std::uint8_t, 4> rgba) {
  ports::RgbaImage image{width, height, {}};
  for (int i = 0; i < width * height; ++i) image.rgba.insert(image.rgba.end(), rgba.begin(), rgba.end());
  return image;
}

// A PNG of nothing but its signature and an IHDR declaring the size: no
// pixel data at all.
Bytes png_header(std::uint32_t width, std::uint32_t height) {
  Bytes bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
  bytes.insert(bytes.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});  // depth, RGBA, methods, a CRC not checked first
  return bytes;
}

// A JPEG start, an application segment, and a baseline frame header
// declaring the size, and nothing after it.
Bytes jpeg_header(std::uint16_t width, std::uint16_t height) {
  return Bytes{0xff, 0xd8, 0xff, 0xe0, 0, 4, 'J', 'F', 0xff, 0xc0, 0, 17, 8,
               static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
               static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 3,
               1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
}

TEST(WicImageDecoderTest, PngDecodesToStraightRgbaTopRowFirst) {
  // Half-transparent and fully transparent pixels keep their colour (not
  // premultiplied), and the rows come in order.
  const ports::RgbaImage image{3, 2, {200, 100, 50, 128,  10, 20, 30, 0,    255, 255, 255, 255,
                                      0, 0, 0, 255,       1, 2, 3, 4,       90, 180, 240, 64}};
  WicImageDecoder decoder;
  const auto decoded = decoder.decode(encode(kContainerPng, image), {});
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->width, 3);
  EXPECT_EQ(decoded->height, 2);
  EXPECT_EQ(decoded->rgba, image.rgba);
}

TEST(WicImageDecoderTest, JpegDecodesToOpaqueRgbaOfItsColours) {
  // Top half red, bottom half blue: lossy, so close rather than equal.
  // Halves of whole 16-row blocks, so that no block mixes the two colours.
  ports::RgbaImage image = solid(32, 32, {220, 30, 30, 255});
  for (std::size_t at = image.rgba.size() / 2; at < image.rgba.size(); at += 4)
    std::copy_n(std::array<std::uint8_t, 4>{30, 30, 220, 255}.begin(), 4, image.rgba.begin() + at);
  WicImageDecoder decoder;
  const auto decoded = decoder.decode(encode(kContainerJpeg, image), {});
  ASSERT_TRUE(decoded) << decoded.error();
  ASSERT_EQ(decoded->width, 32);
  ASSERT_EQ(decoded->height, 32);
  ASSERT_EQ(decoded->rgba.size(), image.rgba.size());
  for (std::size_t at = 0; at < image.rgba.size(); ++at) {
    if (at % 4 == 3) {
      ASSERT_EQ(decoded->rgba[at], 255) << at;
    } else {
      ASSERT_NEAR(decoded->rgba[at], image.rgba[at], 24) << at;
    }
  }
}

TEST(WicImageDecoderTest, ReadsTheDeclaredSizeFromEitherHeader) {
  EXPECT_EQ(declared_size(ImageFormat::Png, png_header(100000, 7)), (DeclaredSize{100000, 7}));
  EXPECT_EQ(declared_size(ImageFormat::Jpeg, jpeg_header(640, 480)), (DeclaredSize{640, 480}));
  EXPECT_EQ(declared_size(ImageFormat::Png, png_header(0xffffffff, 1)), (DeclaredSize{0x7fffffff, 1}));
  const Bytes png = encode(kContainerPng, solid(5, 9, {1, 2, 3, 4}));
  const Bytes jpeg = encode(kContainerJpeg, solid(5, 9, {1, 2, 3, 255}));
  EXPECT_EQ(declared_size(ImageFormat::Png, png), (DeclaredSize{5, 9}));
  EXPECT_EQ(declared_size(ImageFormat::Jpeg, jpeg), (DeclaredSize{5, 9}));
  // Cut before the size, or a segment that runs past the end.
  EXPECT_FALSE(declared_size(ImageFormat::Png, Bytes(png.begin(), png.begin() + 20)));
  EXPECT_FALSE(declared_size(ImageFormat::Jpeg, Bytes(jpeg.begin(), jpeg.begin() + 4)));
  EXPECT_FALSE(declared_size(ImageFormat::Jpeg, Bytes{0xff, 0xd8, 0xff, 0xe0, 0xff, 0xff}));
  EXPECT_FALSE(declared_size(ImageFormat::Jpeg, Bytes{0xff, 0xd8, 0xff, 0xda, 0, 2}));
}

TEST(WicImageDecoderTest, RefusesWhatItMustNotDecode) {
  const Bytes png = encode(kContainerPng, solid(10, 10, {9, 8, 7, 255}));
  const Bytes jpeg = encode(kContainerJpeg, solid(10, 10, {9, 8, 7, 255}));
  ports::ImageLimits narrow;
  narrow.max_side = 9;
  ports::ImageLimits few;
  few.max_pixels = 99;
  ports::ImageLimits short_input;
  short_input.max_encoded_bytes = png.size() - 1;
  const Bytes gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  const Bytes bmp{'B', 'M', 30, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 24, 0, 0, 0, 255, 0};
  struct Case {
    const char* name;
    Bytes bytes;
    ports::ImageLimits limits;
    std::string error;  // empty: any error
  };
  const std::vector<Case> cases{
      {"a PNG header of 100000x100000 and no pixels", png_header(100000, 100000), {}, "image too large"},
      {"a PNG header just past the side", png_header(4097, 1), {}, "image too large"},
      {"a PNG header past the pixel count", png_header(4096, 1025), {}, "image too large"},
      {"a PNG header of zero width", png_header(0, 10), {}, "image too large"},
      {"a JPEG header of 5000x5000 and no scan", jpeg_header(5000, 5000), {}, "image too large"},
      {"a real PNG wider than the side", png, narrow, "image too large"},
      {"a real JPEG past the pixel count", jpeg, few, "image too large"},
      {"more bytes than the bound", png, short_input, "image too large"},
      {"a GIF", gif, {}, "not a PNG or JPEG image"},
      {"a BMP", bmp, {}, "not a PNG or JPEG image"},
      {"nothing", {}, {}, "not a PNG or JPEG image"},
      {"a PNG signature alone", Bytes(png.begin(), png.begin() + 8), {}, "the image's header is not whole"},
      {"a PNG cut in its pixel data", Bytes(png.begin(), png.end() - 20), {}, ""},
      {"a PNG whose header lies about its size", [&] {
         Bytes lying = png;
         lying[19] = 12;  // the width's low byte: 10 becomes 12
         return lying;
       }(), {}, ""},
      {"a JPEG cut before its frame header", Bytes(jpeg.begin(), jpeg.begin() + 6), {}, "the image's header is not whole"},
  };
  WicImageDecoder decoder;
  for (const Case& c : cases) {
    const auto decoded = decoder.decode(c.bytes, c.limits);
    ASSERT_FALSE(decoded) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(decoded.error(), c.error) << c.name;
    }
  }
}

// A file of `size` bytes, each its offset's low byte.
void write_file(const std::filesystem::path& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(i & 0xff));
}

struct ImageDirectory {
  ImageDirectory() {
    std::filesystem::create_directories(root / "sub" / "deeper");
    write_file(root / "a.png", 100);
    write_file(root / "sub" / "b.png", 10);
    write_file(root / "sub" / "deeper" / "c.png", 1);
    write_file(root / "big.png", 4097);
    write_file(scratch.path() / "outside.png", 50);
  }
  fake::ScratchDir scratch;
  std::filesystem::path root = scratch.path() / "page-images";
};

TEST(PageImageFilesTest, ReadsOnlyNamedFilesInsideTheRoot) {
  ImageDirectory dir;
  PageImageFiles files(dir.root);
  struct Case {
    std::string path;
    std::size_t size;  // read in full when no error
    std::string error;
  };
  const std::vector<Case> cases{
      {"a.png", 100, ""},
      {"sub/b.png", 10, ""},
      {"sub/deeper/c.png", 1, ""},
      {"big.png", 0, "file too large"},
      {"../outside.png", 0, "not a page image name"},
      {"sub/../a.png", 0, "not a page image name"},
      {"./a.png", 0, "not a page image name"},
      {"sub//b.png", 0, "not a page image name"},
      {"/a.png", 0, "not a page image name"},
      {"C:/windows/win.ini", 0, "not a page image name"},
      {"sub\\b.png", 0, "not a page image name"},
      {"missing.png", 0, "no such file"},
      {"missing/a.png", 0, "no such file"},
      {"sub", 0, "not a regular file"},
      {"a.png/b.png", 0, "not a directory"},
      // Device names are files here, and there is no such file.
      {"NUL", 0, "no such file"},
      {"con.png", 0, "no such file"},
  };
  for (const Case& c : cases) {
    const auto read = files.read(c.path, 4096);
    if (c.error.empty()) {
      ASSERT_TRUE(read) << c.path << ": " << read.error();
      ASSERT_EQ(read->size(), c.size) << c.path;
      for (std::size_t i = 0; i < read->size(); ++i) ASSERT_EQ((*read)[i], i & 0xff) << c.path;
    } else {
      ASSERT_FALSE(read) << c.path;
      EXPECT_EQ(read.error(), c.error) << c.path;
    }
  }
}

TEST(PageImageFilesTest, NeedsAnAbsoluteRootThatIsADirectory) {
  ImageDirectory dir;
  for (const std::filesystem::path& root :
       {dir.scratch.path() / "none", dir.root / "a.png", std::filesystem::path("page-images"), std::filesystem::path()}) {
    const auto read = PageImageFiles(root).read("a.png", 4096);
    ASSERT_FALSE(read) << root.string();
    EXPECT_EQ(read.error(), "no image directory") << root.string();
  }
}

// Runs a program of the host under Wine, which hands back its handle before
// the program has run: `done` tells when it has.
bool run_host_program(const std::string& command, const std::function<bool()>& done) {
  std::wstring line = to_wide(command);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (int wait = 0; wait < 200; ++wait) {
    if (done()) return true;
    Sleep(25);
  }
  return false;
}

// The host's name of a path, under Wine; empty elsewhere.
std::string host_path(const std::filesystem::path& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  const auto unix_name = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) return {};
  char* name = unix_name(path.wstring().c_str());
  std::string text = name != nullptr ? name : "";
  HeapFree(GetProcessHeap(), 0, name);
  return text;
}

bool present(const std::filesystem::path& path) {
  return GetFileAttributesW(path.wstring().c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Symbolic links made for a test, and taken away before its directory is
// removed. Wine's CreateSymbolicLinkW reports success and makes nothing;
// there a link is one of the host's own file system, made with its ln,
// which Wine follows without showing a reparse point: what only the
// final-path check can catch. Wine shows it as the directory or file it
// leads to, so only the host's rm takes it away again.
struct Links {
  ~Links() {
    for (const auto& link : host_links)
      run_host_program("Z:\\bin\\rm -f \"" + host_path(link.parent_path()) + "/" + link.filename().string() + "\"",
                       [&] { return !present(link); });
  }
  bool make(const std::filesystem::path& link, const std::filesystem::path& target, bool directory) {
    const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    if (CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), flags) && present(link)) return true;
    const std::string from = host_path(target), parent = host_path(link.parent_path());
    if (from.empty() || parent.empty()) return false;
    host_links.push_back(link);
    return run_host_program(
        "Z:\\bin\\ln -s \"" + from + "\" \"" + parent + "/" + link.filename().string() + "\"",
        [&] { return present(link); });
  }
  std::vector<std::filesystem::path> host_links;
};

TEST(PageImageFilesTest, FollowsNoLinkOutOfTheRoot) {
  ImageDirectory dir;
  Links links;
  const bool made = links.make(dir.root / "out.png", dir.scratch.path() / "outside.png", false) &&
                    links.make(dir.root / "in.png", dir.root / "a.png", false) &&
                    links.make(dir.root / "up", dir.scratch.path(), true);
  if (!made) GTEST_SKIP() << "this system makes no symbolic links";
  PageImageFiles files(dir.root);
  // A reparse point is refused as it is opened; a link the system does not
  // show as one is caught by the final path.
  for (const char* path : {"out.png", "in.png", "up/outside.png", "up/page-images/a.png"}) {
    const auto read = files.read(path, 4096);
    ASSERT_FALSE(read) << path;
    EXPECT_TRUE(read.error() == "a link is not followed" || read.error() == "not inside the image directory")
        << path << ": " << read.error();
  }
  EXPECT_TRUE(files.read("a.png", 4096));
}

TEST(PageImageFilesTest, DefaultRootIsInTheUsersLocalApplicationData) {
  const std::filesystem::path root = PageImageFiles::default_root("ai.velquor.desktop");
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(root.filename(), "page-images");
  EXPECT_EQ(root.parent_path().filename(), "ai.velquor.desktop");
  wchar_t local[MAX_PATH] = {};
  ASSERT_TRUE(GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH));
  EXPECT_EQ(root.parent_path().parent_path(), std::filesystem::path(local));
}

}  // namespace
}  // namespace velquor::platform::win32
