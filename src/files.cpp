// SPDX-License-Identifier: MIT
#include "files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#ifdef __linux__
#include <sched.h>
#endif
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32
namespace {

// A path in UTF-16 for the wide-character calls, in a buffer of its own; empty when the bytes
// are no UTF-8.
class wide_path {
 public:
  // Asks first for the number of UTF-16 units the path needs, its ending zero included since the
  // length is -1, then converts into a buffer of that size. With MB_ERR_INVALID_CHARS, bytes that
  // are not UTF-8 make the first call return 0, so valid_ stays false and the buffer is never
  // extended.
  explicit wide_path(const char* path) {
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (units <= 0) {
      return;
    }
    auto* wide =
        reinterpret_cast<wchar_t*>(text_.extend(static_cast<std::size_t>(units) * sizeof(wchar_t)));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, units);
    valid_ = true;
  }
  [[nodiscard]] bool valid() const { return valid_; }
  // Only meaningful while valid() is true: an invalid path never fills the buffer.
  [[nodiscard]] const wchar_t* get() const {
    return reinterpret_cast<const wchar_t*>(text_.data());
  }

 private:
  out_buffer text_;
  bool valid_ = false;
};

// Turns a Win32 error code into an errno value: not-found and bad-name codes become ENOENT, access
// and sharing refusals EACCES, ERROR_DIRECTORY becomes ENOTDIR, and every other code EIO.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    default:
      return EIO;
  }
}

}  // namespace
#endif

// Returns 0 with file filled in, or an error number, with what naming the step that failed for the
// message. The type is taken from the descriptor just opened, not from the path, so the file
// checked is the one that will be read.
int open_regular_file(const char* path, opened_file& file, const char*& what) {
  what = "cannot open";
#ifdef _WIN32
  const wide_path wide(path);
  if (!wide.valid()) {
    return EILSEQ;
  }
  // _SH_DENYNO lets other processes keep the file open for reading and writing while it is
  // inspected.
  const int fd = _wsopen(wide.get(), _O_RDONLY | _O_BINARY, _SH_DENYNO);
  if (fd < 0) {
    return errno;
  }
  struct _stati64 status {};
  if (_fstati64(fd, &status) != 0) {
    const int error = errno;
    _close(fd);
    return error;
  }
  const bool regular = (status.st_mode & _S_IFREG) != 0;
  const bool directory = (status.st_mode & _S_IFDIR) != 0;
#else
  // Without O_NONBLOCK, opening a FIFO waits for a writer; with it, the open returns at once and
  // the FIFO is refused below. A regular file reads the same either way.
  const int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return errno;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    close(fd);
    return error;
  }
  const bool regular = S_ISREG(status.st_mode);
  const bool directory = S_ISDIR(status.st_mode);
#endif
  // Anything but a regular file is closed here. A directory gives EISDIR with "cannot read"; a
  // FIFO, device or socket gives not_regular with "not a regular file".
  if (!regular) {
    close_file(fd);
    if (directory) {
      what = "cannot read";
      return EISDIR;
    }
    what = "not a regular file";
    return not_regular;
  }
  file.fd = fd;
  file.size = static_cast<std::int64_t>(status.st_size);
  // The probe reads from offset 0 in pieces of 4096 bytes until a read returns 0. For example, a
  // file that reads out 6000 bytes gives 4096, then 1904, then 0, so its size becomes 6000. A
  // failed read closes the descriptor and returns its errno.
  if (file.size == 0) {
    // Some files say they are empty and are not (those of /proc): their size is what reads out.
    unsigned char probe[4096];
    std::int64_t size = 0;
    for (;;) {
      const int got = read_file_at(fd, size, probe, static_cast<int>(sizeof probe));
      if (got < 0) {
        const int error = errno;
        close_file(fd);
        what = "cannot read";
        return error;
      }
      if (got == 0) {
        break;
      }
      size += got;
    }
    file.size = size;
  }
  return 0;
}

int read_file_at(int fd, std::int64_t offset, unsigned char* into, int size) {
  return read_input_at(fd, offset, into, size);
}

std::int64_t data_from(int fd, std::int64_t offset, std::int64_t size) {
  return input_data_from(fd, offset, size);
}

void close_file(int fd) { close_input(fd); }

// kind is set to missing first, so any failure leaves it missing. follow chooses stat over lstat,
// and on Windows decides whether a reparse point is reported as a link. On POSIX the device and
// inode are filled for every kind; on Windows they are filled only for a directory whose handle
// opens.
int kind_of(const char* path, bool follow, path_kind& kind, directory_id& id) {
  kind = path_kind::missing;
#ifdef _WIN32
  const wide_path wide(path);
  if (!wide.valid()) {
    return EILSEQ;
  }
  const DWORD attributes = GetFileAttributesW(wide.get());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return errno_of(GetLastError());
  }
  // Without follow, a reparse point is reported as a link before the directory bit is looked at,
  // so a linked directory is not entered.
  if (!follow && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    kind = path_kind::symbolic_link;
    return 0;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    kind = path_kind::directory;
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. An access mask of 0 asks
    // only for its information, not for its contents.
    const HANDLE handle =
        CreateFileW(wide.get(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      BY_HANDLE_FILE_INFORMATION information{};
      if (GetFileInformationByHandle(handle, &information) != 0) {
        id.device = information.dwVolumeSerialNumber;
        // The 64-bit file index is assembled from its two 32-bit halves, the high half shifted up
        // by 32.
        id.inode = static_cast<std::uint64_t>(information.nFileIndexHigh) << 32U |
                   information.nFileIndexLow;
      }
      CloseHandle(handle);
    }
    return 0;
  }
  // A device path counts as other; every other non-directory counts as regular.
  kind = (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? path_kind::other : path_kind::regular;
  return 0;
#else
  struct stat status {};
  if ((follow ? stat(path, &status) : lstat(path, &status)) != 0) {
    return errno;
  }
  id.device = static_cast<std::uint64_t>(status.st_dev);
  id.inode = static_cast<std::uint64_t>(status.st_ino);
  kind = S_ISREG(status.st_mode)   ? path_kind::regular
         : S_ISDIR(status.st_mode) ? path_kind::directory
         : S_ISLNK(status.st_mode) ? path_kind::symbolic_link
                                   : path_kind::other;
  return 0;
#endif
}

name_list::~name_list() {
  std::free(starts_);  // NOLINT(cppcoreguidelines-no-malloc, cppcoreguidelines-owning-memory)
}

// Each entry is stored in names_ as one kind byte, the name's bytes and a zero, and starts_ keeps
// the offset of its kind byte. Capacity grows 0, 64, 128, 256, and so on. A failed realloc aborts
// rather than losing names.
void name_list::add(const char* name, std::size_t length, path_kind kind) {
  if (count_ == capacity_) {
    capacity_ = capacity_ == 0 ? 64 : capacity_ * 2;
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc, cppcoreguidelines-owning-memory)
    auto* grown = static_cast<std::size_t*>(std::realloc(starts_, capacity_ * sizeof *starts_));
    if (grown == nullptr) {
      std::abort();
    }
    starts_ = grown;
  }
  starts_[count_++] = names_.size();
  names_.add(static_cast<char>(kind));
  names_.add(name, length);
  names_.add('\0');
}

// Collects every entry except "." and "..", each with the kind the listing itself gives, then
// sorts them by name.
int name_list::read(const char* path) {
#ifdef _WIN32
  out_buffer pattern;
  pattern.add(path);
  if (pattern.size() > 0 && pattern.data()[pattern.size() - 1] != '\\' &&
      pattern.data()[pattern.size() - 1] != '/') {
    pattern.add('\\');
  }
  // The length 2 copies the star and its ending zero, so data() is a C string for wide_path.
  pattern.add("*", 2);  // and the zero that ends it
  const wide_path wide(pattern.data());
  if (!wide.valid()) {
    return EILSEQ;
  }
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      FindFirstFileExW(wide.get(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // ERROR_FILE_NOT_FOUND here means nothing matched, which is an empty listing and not a
    // failure.
    return error == ERROR_FILE_NOT_FOUND ? 0 : errno_of(error);
  }
  do {
    const wchar_t* entry_name = found.cFileName;
    if (std::wcscmp(entry_name, L".") == 0 || std::wcscmp(entry_name, L"..") == 0) {
      continue;
    }
    // A UTF-16 unit needs at most 3 UTF-8 bytes. A name that does not fit makes the conversion
    // return 0, and the entry is skipped. bytes counts the ending zero, so bytes - 1 is the name's
    // length.
    char utf8[MAX_PATH * 3 + 1];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, entry_name, -1, utf8,
                                          static_cast<int>(sizeof utf8), nullptr, nullptr);
    if (bytes > 1) {
      const DWORD attributes = found.dwFileAttributes;
      const path_kind entry_kind =
          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? path_kind::missing
          : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? path_kind::directory
                                                           : path_kind::regular;
      add(utf8, static_cast<std::size_t>(bytes - 1), entry_kind);
    }
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
#else
  DIR* directory = opendir(path);
  if (directory == nullptr) {
    return errno;
  }
  // readdir returns null both at the end and on failure; errno, cleared first, tells the two
  // apart.
  errno = 0;
  while (const dirent* entry = readdir(directory)) {
    const char* entry_name = entry->d_name;
    if (std::strcmp(entry_name, ".") != 0 && std::strcmp(entry_name, "..") != 0) {
      // A d_type the listing leaves unknown is stored as missing, as a reparse point is on
      // Windows.
      const path_kind entry_kind = entry->d_type == DT_REG   ? path_kind::regular
                                   : entry->d_type == DT_DIR ? path_kind::directory
                                   : entry->d_type == DT_LNK ? path_kind::symbolic_link
                                                             : path_kind::missing;
      add(entry_name, std::strlen(entry_name), entry_kind);
    }
  }
  const int error = errno;
  closedir(directory);
  if (error != 0) {
    return error;
  }
#endif
  if (count_ == 0) {
    return 0;  // an empty folder: no names, not even their buffer
  }
  // The offsets point at each entry's kind byte, so base is one past it and the comparison sees
  // only names. Only starts_ is reordered, into strcmp byte order; names_ stays as it was read.
  const char* base = names_.data() + 1;  // past each entry's kind
  std::sort(starts_, starts_ + count_, [base](std::size_t left, std::size_t right) {
    return std::strcmp(base + left, base + right) < 0;
  });
  return 0;
}

bool stderr_is_terminal() {
#ifdef _WIN32
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console handle, so a file or pipe reads as false.
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

int processor_count() {
#ifdef _WIN32
  SYSTEM_INFO information{};
  GetSystemInfo(&information);
  return static_cast<int>(information.dwNumberOfProcessors);
#else
  // A failing or zero answer from sysconf counts as 1 processor.
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<int>(count) : 1;
#endif
}

void own_file_table() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  // Linux only and not under Emscripten. CLONE_FILES gives this process its own copy of the
  // descriptor table instead of one shared with others.
  unshare(CLONE_FILES);  // a failure leaves the shared table, which works as well, if slower
#endif
}
