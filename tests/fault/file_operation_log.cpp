// A library preloaded into the program under test (LD_PRELOAD) that writes
// down, in the order they happen, the calls that create a file, that make its
// data durable and that give it a name: one line per call, naming the file
// by device and inode, so that a test can tell which file was synced before
// which took its final name, and with which permission bits a file came
// into being. The log is the file named by KOLVEN_FILE_OPERATION_LOG; each
// call is passed on to the C library.
//
//   create <device> <inode> <its permission bits, in octal>
//                                  (opened with O_CREAT or O_TMPFILE)
//   sync <device> <inode>
//   name <device> <inode> <new path as passed>
//   close <device> <inode>        (of a regular file)
//
// With KOLVEN_FAILED_SYNC_ERROR set to an error number, every sync of a
// regular file fails with that error instead (and is not logged), as on a
// disk that loses the data it was handed. With KOLVEN_MEDIUM_ROOM set to a
// count of bytes, writes to regular files take that many bytes in all and
// then nothing: a write() that would go beyond takes what is left, and the
// next returns 0, as on a medium that fills up. With KOLVEN_INTERRUPTED_WRITES
// set, every other write to a regular file is interrupted before it takes
// anything (-1, EINTR), as on a file system whose writes a signal can cut short.
// With KOLVEN_MOVE_BEFORE_PARENT set to "<count>\n<from>\n<to>", the
// count-th opening of ".." (1 for the first) is preceded by a rename of the
// directory <from> to <to>, as another user's process could move a
// directory of theirs while the program's path walk stands in it.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The C library's close, for the log's own file, which is not logged.
int closeUnlogged(int fd) {
  static const auto real = next<int (*)(int)>("close");
  return real(fd);
}

// The C library's write, for the log's own file, which never runs out of room.
ssize_t writeUnlimited(int fd, const void* bytes, std::size_t count) {
  static const auto real = next<ssize_t (*)(int, const void*, std::size_t)>("write");
  return real(fd, bytes, count);
}

void appendToLog(const char* text, std::size_t length) {
  const char* log = std::getenv("KOLVEN_FILE_OPERATION_LOG");
  if (log == nullptr) {
    return;
  }
  const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return;
  }
  [[maybe_unused]] const ssize_t ignored = writeUnlimited(fd, text, length);
  closeUnlogged(fd);
}

void logLine(const char* kind, const struct stat& file, const char* newPath) {
  char line[4096];
  const int length = std::snprintf(
      line, sizeof line, "%s %ju %ju%s%s\n", kind, static_cast<std::uintmax_t>(file.st_dev),
      static_cast<std::uintmax_t>(file.st_ino), newPath ? " " : "", newPath ? newPath : "");
  if (length > 0 && static_cast<std::size_t>(length) < sizeof line) {
    appendToLog(line, static_cast<std::size_t>(length));
  }
}

void logSync(int fd) {
  struct stat file {};
  if (::fstat(fd, &file) == 0) {
    logLine("sync", file, nullptr);
  }
}

// Logged before the call: afterwards the old name may be gone.
void logName(int directory, const char* oldPath, int statFlags, const char* newPath) {
  struct stat file {};
  if (::fstatat(directory, oldPath, &file, statFlags) == 0) {
    logLine("name", file, newPath);
  }
}

// True when a sync of `fd` is to fail: errno is then set.
bool syncFails(int fd) {
  const char* error = std::getenv("KOLVEN_FAILED_SYNC_ERROR");
  struct stat file {};
  if (error == nullptr || ::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
    return false;
  }
  errno = std::atoi(error);
  return true;
}

// One sync call: failed on request, else passed on and logged when it succeeded.
int syncLogged(int (*real)(int), int fd) {
  if (syncFails(fd)) {
    return -1;
  }
  const int result = real(fd);
  if (result == 0) {
    logSync(fd);
  }
  return result;
}

// The bytes a write to a regular file may still take: all of `count`
// unless KOLVEN_MEDIUM_ROOM is set.
std::size_t roomFor(int fd, std::size_t count) {
  static std::atomic<std::uintmax_t> taken{0};
  const char* room = std::getenv("KOLVEN_MEDIUM_ROOM");
  struct stat file {};
  if (room == nullptr || ::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
    return count;
  }
  const std::uintmax_t limit = std::strtoumax(room, nullptr, 10);
  std::uintmax_t before = taken.load();
  std::uintmax_t granted = 0;
  do {
    granted = before < limit ? std::min<std::uintmax_t>(count, limit - before) : 0;
  } while (!taken.compare_exchange_weak(before, before + granted));
  return static_cast<std::size_t>(granted);
}

void moveBeforeParent(const char* path) {
  static std::atomic<long> parentsOpened{0};
  const char* move = std::getenv("KOLVEN_MOVE_BEFORE_PARENT");
  if (move == nullptr || std::strcmp(path, "..") != 0) {
    return;
  }
  const long count = std::strtol(move, nullptr, 10);
  const char* from = std::strchr(move, '\n');
  const char* to = from != nullptr ? std::strchr(from + 1, '\n') : nullptr;
  if (++parentsOpened != count || to == nullptr) {
    return;
  }
  const std::string source(from + 1, to);
  [[maybe_unused]] const int moved = ::rename(source.c_str(), to + 1);
}

bool interrupted(int fd) {
  static std::atomic<unsigned> writes{0};
  struct stat file {};
  return std::getenv("KOLVEN_INTERRUPTED_WRITES") != nullptr && ::fstat(fd, &file) == 0 &&
         S_ISREG(file.st_mode) && writes++ % 2 == 0;
}

}  // namespace

extern "C" {

// A file created by name or unnamed (O_TMPFILE) is logged with the
// permission bits it was created with.
int openat(int directory, const char* path, int flags, ...) {
  static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
  moveBeforeParent(path);
  const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  mode_t mode = 0;
  if (creates) {
    std::va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, unsigned int));
    va_end(arguments);
  }
  const int fd = real(directory, path, flags, mode);
  struct stat file {};
  if (creates && fd >= 0 && ::fstat(fd, &file) == 0 && S_ISREG(file.st_mode)) {
    char bits[16];
    std::snprintf(bits, sizeof bits, "%04o", static_cast<unsigned int>(file.st_mode & 07777));
    logLine("create", file, bits);
  }
  return fd;
}

// The checked form that a build with _FORTIFY_SOURCE calls where the flags
// are not known when it is compiled; it never creates a file.
int __openat_2(int directory, const char* path, int flags) {
  static const auto real = next<int (*)(int, const char*, int)>("__openat_2");
  moveBeforeParent(path);
  return real(directory, path, flags);
}

ssize_t write(int fd, const void* bytes, std::size_t count) {
  if (interrupted(fd)) {
    errno = EINTR;
    return -1;
  }
  const std::size_t room = roomFor(fd, count);
  return room == 0 && count > 0 ? 0 : writeUnlimited(fd, bytes, room);
}

int close(int fd) {
  struct stat file {};
  if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode)) {
    logLine("close", file, nullptr);
  }
  return closeUnlogged(fd);
}

int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  return syncLogged(real, fd);
}

int fdatasync(int fd) {
  static const auto real = next<int (*)(int)>("fdatasync");
  return syncLogged(real, fd);
}

int rename(const char* oldPath, const char* newPath) {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  logName(AT_FDCWD, oldPath, AT_SYMLINK_NOFOLLOW, newPath);
  return real(oldPath, newPath);
}

int renameat(int oldDirectory, const char* oldPath, int newDirectory, const char* newPath) {
  static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  logName(oldDirectory, oldPath, AT_SYMLINK_NOFOLLOW, newPath);
  return real(oldDirectory, oldPath, newDirectory, newPath);
}

int renameat2(int oldDirectory, const char* oldPath, int newDirectory, const char* newPath,
              unsigned int flags) {
  static const auto real =
      next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  logName(oldDirectory, oldPath, AT_SYMLINK_NOFOLLOW, newPath);
  return real(oldDirectory, oldPath, newDirectory, newPath, flags);
}

int link(const char* oldPath, const char* newPath) {
  static const auto real = next<int (*)(const char*, const char*)>("link");
  logName(AT_FDCWD, oldPath, AT_SYMLINK_NOFOLLOW, newPath);
  return real(oldPath, newPath);
}

// Also names a file opened with O_TMPFILE, through AT_EMPTY_PATH or /proc/self/fd.
int linkat(int oldDirectory, const char* oldPath, int newDirectory, const char* newPath,
           int flags) {
  static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
  const int statFlags =
      (flags & AT_EMPTY_PATH) | ((flags & AT_SYMLINK_FOLLOW) != 0 ? 0 : AT_SYMLINK_NOFOLLOW);
  logName(oldDirectory, oldPath, statFlags, newPath);
  return real(oldDirectory, oldPath, newDirectory, newPath, flags);
}

}  // extern "C"
