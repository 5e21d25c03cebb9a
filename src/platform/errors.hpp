#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace kolvenbrisander::platform {

// The generic operations of the platform layer. A failure names the one that
// failed; what the failure means for the run (the logbook, the document, the
// console) is for the caller to say.
enum class Operation {
  open,          // FileSystem::openForReading
  read,          // InputFile::read
  create,        // FileSystem::create
  write,         // OutputFile::write
  commit,        // OutputFile::commit
  consoleRead,   // Console::readLine
  consoleWrite,  // Console::clearScreen, Console::write, Console::readLine's echo
};

// Why a platform refused an operation that the system itself might have
// allowed, or would only have failed late: the caller words the refusal, the
// error number is one the system would give for it. `none` for a failure of
// the system's own.
enum class Refusal {
  none,
  untrustedLink,                // a symbolic link owned by neither the caller nor root, met
                                // after a directory that someone else owns or may write in:
                                // not followed
  blockDevice,                  // the path is a block device, which is never written
  othersFileInStickyDirectory,  // another user's file in a sticky directory: cannot be renamed over
  immutable,                    // the file is marked immutable: cannot be replaced
  appendOnly,                   // the file is marked append-only: cannot be replaced
  untrustedSpecialFile,         // a FIFO or device owned by neither the caller nor root, met
                                // after such a directory: not written
  immutableDirectory,           // the directory is marked immutable: nothing can be created in it
  appendOnlyDirectory,          // the directory is marked append-only: nothing can be renamed in it
  untrustedLinkOnTheWay,  // like untrustedLink, for a link met on the way (subject() names it)
  nameTooLong,            // the line typed at the prompt is longer than a path may be
  documentNameTooLong,    // the document's name (the last part of its path) is longer than
                          // its file system takes
  untrustedParent,        // a ".." out of a directory that someone else owns or may write in,
                          // into another such: they may move the first one elsewhere, so
                          // where it leads is theirs to choose (subject() names it)
};

// The system errors a user meets, by what they mean, whatever number the
// platform's system gives them: the run says each in words of its own, in its
// language. `other` for the rest, which keep the system's words and number.
enum class Cause {
  other,
  noSuchFile,          // no such file or directory (ENOENT; Windows: file or path not found)
  noPermission,        // permission denied (EACCES; Windows: access denied)
  readOnlyFileSystem,  // the file system is mounted read-only (EROFS; Windows: write-protected)
  mediumFull,          // no space left on the medium (ENOSPC; Windows: disk full)
  quotaExceeded,       // the user's disk quota is used up (EDQUOT; Windows: quota exceeded)
  nameTooLong,         // a name or path longer than the system takes (ENAMETOOLONG)
  isDirectory,         // a directory where a file is needed (EISDIR)
  notDirectory,        // a part of the path that should be a directory is not (ENOTDIR)
  tooManyLinks,        // a file with as many hard links as its file system takes (EMLINK)
  linkLoop,            // too many symbolic links on the way, a loop as a rule (ELOOP)
  inputOutput,         // the medium or device failed (EIO; Windows: device, read or write fault)
  tooManyOpenFiles,    // the process or the system has no file handle left (EMFILE, ENFILE)
  fileTooLarge,        // the file would exceed its size limit (EFBIG)
  busy,                // the file or device is in use (EBUSY; Windows: sharing violation)
  brokenPipe,          // nobody reads the pipe any more (EPIPE; Windows: the pipe is closed)
  outOfMemory,         // the page: the browser gives no memory for the document's next block
};

// The one way a platform operation fails: the operation, the path it was
// given (empty for the console), the system's error number and the system's
// own words for it, and, where the platform refused on its own account, why.
//
// The number is whatever the platform's system calls its errors (errno on
// POSIX); a run that fails this way ends with it as its exit code, so it is
// never 0. mediumFull is true when the number means that the medium (or the
// user's quota) has no room left; such a run ends with its own exit code
// instead of the number. A refusal other than `none` is for the caller to
// word in place of the reason, which stays the system's words for the number;
// `subject` names what the refusal is about where that is not the path itself
// (a link on the way to it). `cause` says what the system's error means, for
// words in the run's language; for Cause::other the reason is shown with
// `systemNumber`, the system's own number for the error, which is the number
// above unless the platform ends such a run with another (0 gives the number).
class SystemError : public std::runtime_error {
 public:
  SystemError(Operation operation, std::string path, int number, std::string reason,
              bool mediumFull = false, Refusal refusal = Refusal::none, std::string subject = {},
              Cause cause = Cause::other, int systemNumber = 0)
      : std::runtime_error(path.empty() ? reason : path + ": " + reason),
        operation_(operation),
        path_(std::move(path)),
        number_(number),
        reason_(std::move(reason)),
        mediumFull_(mediumFull),
        refusal_(refusal),
        subject_(std::move(subject)),
        cause_(cause),
        systemNumber_(systemNumber == 0 ? number : systemNumber) {}

  Operation operation() const noexcept { return operation_; }
  const std::string& path() const noexcept { return path_; }
  int number() const noexcept { return number_; }
  const std::string& reason() const noexcept { return reason_; }
  bool mediumFull() const noexcept { return mediumFull_; }
  Refusal refusal() const noexcept { return refusal_; }
  const std::string& subject() const noexcept { return subject_; }
  Cause cause() const noexcept { return cause_; }
  int systemNumber() const noexcept { return systemNumber_; }

  // The same failure, refused on the platform's own account.
  SystemError refusedAs(Refusal refusal) const {
    return SystemError(operation_, path_, number_, reason_, mediumFull_, refusal, subject_, cause_,
                       systemNumber_);
  }

 private:
  Operation operation_;
  std::string path_;
  int number_;
  std::string reason_;
  bool mediumFull_;
  Refusal refusal_;
  std::string subject_;
  Cause cause_;
  int systemNumber_;
};

// The user pressed Ctrl-C (Ctrl-Break), or the process was asked to end (on
// Linux by SIGTERM, SIGHUP or SIGQUIT). Raised by the platform layer at its
// next console operation, file read or file write after the request arrived,
// and by OutputFile::commit when it arrived before the document was put in
// place; operations that never raise (the Console's writeReport and
// writeDiagnostic, destructors) ignore it.
class UserBreak : public std::exception {
 public:
  explicit UserBreak(bool fromKeyboard = true) noexcept : fromKeyboard_(fromKeyboard) {}
  const char* what() const noexcept override { return "user break"; }
  // True for Ctrl-C, which the console acknowledges with "^C"; a request to
  // end from elsewhere ends the run without a word.
  bool fromKeyboard() const noexcept { return fromKeyboard_; }

 private:
  bool fromKeyboard_;
};

}  // namespace kolvenbrisander::platform
