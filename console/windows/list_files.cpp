// The Windows word lists: opened as disk files only, read as raw bytes.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>
#include <string>

#include "list_files.h"
#include "win.h"

namespace console::platform {

int open_list(const char* path) {
  const std::wstring name = console::windows::wide(path);
  const int fd = _wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (errno == EACCES && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      errno = EISDIR;  // the C runtime says EACCES for a folder
    return -1;
  }
  // A device (CON, NUL, a serial port) or a pipe is no list to read.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    (void)_close(fd);
    errno = not_regular;
    return -1;
  }
  return fd;
}

long read_list(int fd, void* data, std::size_t size) {
  return _read(fd, data, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX));
}

void close_list(int fd) { (void)_close(fd); }

// word.txt in the folder of the running program.
// GetModuleFileNameW knows the program's path whatever it was started as.
void started_as(const char*) {}

std::string sample_list() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) return {};
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    if (self.size() >= 32768) return {};
    self.resize(self.size() * 2);
  }
  const std::size_t folder = self.find_last_of(L"\\/");
  if (folder == std::wstring::npos) return {};
  return console::windows::utf8(self.substr(0, folder + 1) + L"word.txt");
}

bool is_word_txt_here(const std::string& path) {
  // Both made whole as the system makes a path whole, and compared as its
  // file names are, whatever their case.
  const auto whole = [](const std::wstring& name) {
    std::wstring full(GetFullPathNameW(name.c_str(), 0, nullptr, nullptr), L'\0');
    const DWORD n = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(),
                                     nullptr);
    full.resize(n < full.size() ? n : 0);
    return full;
  };
  const std::wstring here = whole(L"word.txt");
  const std::wstring there = whole(console::windows::wide(path));
  return !here.empty() && !there.empty() &&
         CompareStringOrdinal(here.c_str(), static_cast<int>(here.size()), there.c_str(),
                              static_cast<int>(there.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace console::platform
