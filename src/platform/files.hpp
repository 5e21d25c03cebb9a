#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kolvenbrisander::platform {

// Tells whether two names lead to the same file: equal for a file and for
// every link, second name or other path to it, different for different files
// that exist at the same time. POSIX: device and inode; Windows: volume serial
// number and file index. A platform whose files have no such identity (a
// browser's picked files and downloads) gives every file an identity of its
// own, so that nothing compares equal by accident.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint64_t fileHigh = 0;  // for file numbers wider than 64 bits; else 0

  bool operator==(const FileIdentity&) const = default;
};

// A file opened for reading, read front to back. Destroying it closes it and
// never raises.
class InputFile {
 public:
  virtual ~InputFile() = default;

  // Fills the front of `buffer` with the next bytes of the file and returns
  // how many it delivered: at least 1 while the file has bytes left (it may
  // deliver fewer than `buffer` holds, as a pipe does), 0 only at the end of
  // the file, and 0 again for every later call.
  // Raises SystemError (Operation::read, the path it was opened with) or
  // UserBreak.
  virtual std::size_t read(std::span<std::uint8_t> buffer) = 0;

  // The identity of the file that was opened, taken when it was opened.
  virtual FileIdentity identity() const noexcept = 0;
};

// A document being written, that replaces the file at its path only when it
// is committed. Until then the file at the path is as it was: destroying an
// OutputFile that was not committed, also after a failed write or commit,
// drops what was written and leaves no trace. Destruction never raises.
class OutputFile {
 public:
  virtual ~OutputFile() = default;

  // Writes all of `bytes`, in order, after what was written before.
  // Raises SystemError (Operation::write, the path it was created with) or
  // UserBreak; a medium that takes fewer bytes than handed over is full
  // (SystemError::mediumFull()).
  virtual void write(std::string_view bytes) = 0;

  // Makes the written bytes durable and puts them in place of the file at
  // the path, in one step: afterwards the path names the new document, or,
  // when commit raises, the file it named before. Called at most once; no
  // write follows it. Raises SystemError (Operation::commit) or UserBreak.
  virtual void commit() = 0;
};

// The files of the system, named by paths as the user typed them. Paths are
// bytes and are passed to the system unchanged.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file for reading from its first byte; never returns
  // null. A path that names a directory or anything else that cannot be read
  // as a file fails here, not at the first read.
  // Raises SystemError (Operation::open, `path`).
  virtual std::unique_ptr<InputFile> openForReading(const std::string& path) = 0;

  // The identity of the file that `path` names, following links, or nullopt
  // when nothing can be found there (no file, or a path that cannot be
  // examined). Changes nothing and never raises.
  virtual std::optional<FileIdentity> identify(const std::string& path) = 0;

  // The identity of the pipe or file the program reads its standard input
  // from, to compare with identify()'s: a document written there would go
  // into the program's own input (or replace the file the name came from).
  // nullopt for a terminal or another device, which a document may go to
  // (through /dev/stdout, say), and where there is no such input. Changes
  // nothing and never raises.
  virtual std::optional<FileIdentity> standardInputIdentity() = 0;

  // Starts a document that will replace the file at `path` on commit; when
  // `path` is a link, the file it leads to is replaced and the link stays.
  // Checks at once that the replacement can be made, so that a refusal comes
  // before anything is written: the path names a directory, an existing file
  // is marked read-only (refused even where the system would let the user
  // write it), or the directory does not allow the new file.
  // Raises SystemError (Operation::create, `path`).
  virtual std::unique_ptr<OutputFile> create(const std::string& path) = 0;
};

}  // namespace kolvenbrisander::platform
