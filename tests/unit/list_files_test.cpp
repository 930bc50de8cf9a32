// The POSIX platform's word lists, through the seam's own calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "list_files.h"

namespace {

namespace fs = std::filesystem;

// Only a regular file opens; the rest fail at once with their own errno (a
// FIFO without a writer too: the open must not wait for one).
TEST(ListOpens, OnlyARegularFileOpens) {
  const fs::path dir = fs::temp_directory_path() / ("list_files_test_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "word.txt") << "w1\n";
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    int error;  // 0: opens
  };
  const Case cases[] = {
      {(dir / "word.txt").string(), 0},
      {(dir / "folder").string(), EISDIR},
      {(dir / "fifo").string(), console::platform::not_regular},
      {"/dev/null", console::platform::not_regular},
      {(dir / "missing").string(), ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    errno = 0;
    const int fd = console::platform::open_list(c.path.c_str());
    if (c.error == 0) {
      EXPECT_GE(fd, 0);
      if (fd >= 0) console::platform::close_list(fd);
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, c.error);
    }
  }
  fs::remove_all(dir);
}

// The list keeps the O_NONBLOCK of its open. A descriptor that honours it
// (a pipe here; for a "regular" file, one that stands for something else,
// such as /proc/kmsg) would make the game wait with nothing on the screen:
// its read fails as a FIFO's open does, and does not wait.
TEST(ListReads, AReadThatWouldWaitIsRefused) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);  // pipe2 is not everywhere (macOS)
  ASSERT_EQ(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
  char got[8] = {};
  errno = 0;
  const long n = console::platform::read_list(ends[0], got, sizeof got);
  const int error = errno;
  const bool still_not_blocking = (::fcntl(ends[0], F_GETFL) & O_NONBLOCK) != 0;
  ::close(ends[0]);
  ::close(ends[1]);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(error, console::platform::not_regular);
  EXPECT_TRUE(still_not_blocking);
}

// The current folder's word.txt however it is named, the folder's own files
// compared (no word.txt needs to exist); any other name or folder is not it.
TEST(ListPlaces, TheCurrentFoldersWordTxtIsToldByItsFolder) {
  const fs::path dir = fs::temp_directory_path() / ("list_places_test_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "other");
  fs::create_directory_symlink(dir, dir / "link");
  const fs::path was = fs::current_path();
  fs::current_path(dir);
  struct Case {
    std::string path;
    bool here;
  };
  const Case cases[] = {
      {"word.txt", true},
      {"./word.txt", true},
      {(dir / "word.txt").string(), true},
      {(dir / "link" / "word.txt").string(), true},
      {"other/../word.txt", true},
      {"other/word.txt", false},
      {(dir / "words.txt").string(), false},
      {"/word.txt", false},
      {(dir / "missing" / "word.txt").string(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(console::platform::is_word_txt_here(c.path), c.here);
  }
  fs::current_path(was);
  fs::remove_all(dir);
}

}  // namespace
