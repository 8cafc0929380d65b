// The debug log in a temporary directory shared with other users: whatever
// someone else put at the log's name gets no line, holds nobody up, and is
// left as it was. POSIX only; the Windows rules have their own tests.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include "base/debug_log.hpp"
#include "fake/fake_platform.hpp"

namespace velquor::base {
namespace {

constexpr uid_t kOtherUser = 65534;  // nobody

// Uses lstat so that a symbolic link reports its own mode and not its target's. The mask drops the
// file type and keeps the permission bits; a failed lookup gives 0, which none of the expected
// modes equals.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

// A file that cannot be opened reads as an empty string, so comparing with known text also proves
// that the file is still there.
std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DebugLogSharedDirTest : public ::testing::Test {
 public:
  // The log member is already built when this body runs, which works because the directory is
  // asked for at each write. The members in this section are public since the lambdas in the case
  // table reach them through a reference to this base class, where protected access is not
  // allowed.
  DebugLogSharedDirTest() { system.dir = scratch.path(); }
  std::filesystem::path file() const { return scratch.path() / "velquor-debug.log"; }
  std::filesystem::path elsewhere() const { return scratch.path() / "victim"; }

 protected:
  fake::ScratchDir scratch;
  fake::FakeSystem system;
  DebugLog log{system};
};

TEST_F(DebugLogSharedDirTest, ANewLogIsTheUsersAlone) {
  // The umask belongs to the whole process, so it is put back right after the write. At 0 it
  // removes no bits, and the 0600 below must come from the log itself.
  const mode_t saved = ::umask(0);  // even with no umask to help
  log.write("first");
  ::umask(saved);
  EXPECT_EQ(mode_of(file()), 0600);
  EXPECT_EQ(fake::read_lines(file()), (std::vector<std::string>{"[1704164645] first"}));
}

TEST_F(DebugLogSharedDirTest, AnOwnLogLeftReadableIsTightenedAndAppendedTo) {
  // The temporary stream closes at the end of the statement, so the old line is on disk before the
  // mode changes and the log appends.
  std::ofstream(file()) << "[1] old\n";
  ::chmod(file().c_str(), 0644);
  log.write("new");
  EXPECT_EQ(mode_of(file()), 0600);
  EXPECT_EQ(fake::read_lines(file()), (std::vector<std::string>{"[1] old", "[1704164645] new"}));
}

// What another user may have put at the name. Each must get no line and
// stay as it was; the write must return promptly.
TEST_F(DebugLogSharedDirTest, NothingButAnOwnRegularFileGetsTheLine) {
  // One kind of obstacle: plant puts it at the log's name, check looks at it after the write. Both
  // get the fixture as an argument, so the table holds no state of its own.
  struct Case {
    const char* name;
    std::function<bool(const DebugLogSharedDirTest&)> plant;  // false: cannot set up here
    std::function<void(const DebugLogSharedDirTest&)> check;
  };
  const Case cases[] = {
      {"symbolic link to another file",
       [](const auto& t) {
         std::ofstream(t.elsewhere()) << "untouched\n";
         std::filesystem::create_symlink(t.elsewhere(), t.file());
         return true;
       },
       [](const auto& t) {
         EXPECT_EQ(contents(t.elsewhere()), "untouched\n");
         // The link must survive as a link; replacing it with a fresh file would also leave the
         // target untouched.
         EXPECT_TRUE(std::filesystem::is_symlink(t.file()));
       }},
      {"dangling symbolic link",
       [](const auto& t) {
         // Opening with creation through a dangling link would make the target file, so the check
         // is that the target still does not exist.
         std::filesystem::create_symlink(t.elsewhere(), t.file());
         return true;
       },
       [](const auto& t) { EXPECT_FALSE(std::filesystem::exists(t.elsewhere())); }},
      {"FIFO without a reader",
       [](const auto& t) { return ::mkfifo(t.file().c_str(), 0666) == 0; },
       [](const auto& t) { EXPECT_TRUE(std::filesystem::is_fifo(t.file())); }},
      {"directory",
       [](const auto& t) { return std::filesystem::create_directory(t.file()); },
       [](const auto& t) { EXPECT_TRUE(std::filesystem::is_empty(t.file())); }},
      {"file of another user",
       [](const auto& t) {
         std::ofstream(t.file()) << "theirs\n";
         ::chmod(t.file().c_str(), 0666);
         // Giving a file away takes root, hence the test of the user id first. Root may write to
         // any file, so permissions cannot stop the log here and it has to compare the owner.
         return ::geteuid() == 0 && ::chown(t.file().c_str(), kOtherUser, kOtherUser) == 0;
       },
       [](const auto& t) {
         EXPECT_EQ(contents(t.file()), "theirs\n");
         // The log tightens its own file to 0600, but must not do so to a file it does not own.
         EXPECT_EQ(mode_of(t.file()), 0666u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left, including one that could not be fully planted. remove_all
    // handles directories as well and removes a link without following it.
    std::filesystem::remove_all(file());
    std::filesystem::remove_all(elsewhere());
    // Lets the planted objects have the wide modes asked for, such as 0666 on the FIFO.
    const mode_t saved = ::umask(0);
    const bool planted = c.plant(*this);
    ::umask(saved);
    if (!planted) {
      std::cout << "skipped (needs root here): " << c.name << "\n";
      continue;
    }
    const auto began = std::chrono::steady_clock::now();
    log.write("secret symbol");
    // Opening a FIFO for writing normally waits for a reader. The generous limit allows for a slow
    // machine and still tells a prompt return from a wait.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
    c.check(*this);
  }
}

TEST_F(DebugLogSharedDirTest, AFifoWithAReaderGetsNothingEither) {
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  // Non-blocking, since opening for reading would otherwise wait for a writer. With a reader
  // present even a non-blocking open for writing succeeds, so the log must look at the file type
  // to hold its line back.
  const int reader = ::open(file().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  log.write("secret symbol");
  char buffer[64];
  // Without data the read gives 0 when no writer has the FIFO open, or -1 when one does; a
  // positive count means that a line got through.
  EXPECT_LE(::read(reader, buffer, sizeof buffer), 0) << "a line went into the FIFO";
  ::close(reader);
}

}  // namespace
}  // namespace velquor::base
#endif  // _WIN32
