#pragma once

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/platform.hpp"

namespace kolvenbrisander::platform {

// An in-memory console: the keyboard is a string, the screen and standard
// error are transcripts. Standard input behaves like a pipe: the line read is
// echoed with a line end.
class MemoryConsole final : public Console {
 public:
  std::string input;                        // what the keyboard delivers
  std::string screen;                       // everything written to standard output
  std::string diagnostics;                  // everything written to standard error
  bool terminalOutput = false;              // clearScreen writes the escape sequence
  std::optional<std::size_t> breakAtWrite;  // Ctrl-C noticed at this write (0 = first)
  bool breakAtRead = false;                 // Ctrl-C noticed at the prompt
  std::optional<int> writeError;            // every write fails with this error number

  void clearScreen() override;
  void write(std::string_view text) override;
  std::string readLine() override;
  void writeReport(std::string_view text) noexcept override;
  void writeDiagnostic(std::string_view text) noexcept override;

 private:
  std::size_t writes_ = 0;
};

// In-memory files, one entry per path (no directories, no links). A document
// replaces its entry only when committed. Failures carry errno numbers.
class MemoryFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> readOnly;  // existing entries that may not be replaced
  // Entries that create refuses on the platform's own account, with the
  // error number it gives, as the Linux files refuse a block device.
  struct Refused {
    int number;
    Refusal refusal;
    std::string subject = {};  // the link or ".." on the way, for untrustedLinkOnTheWay and
                               // untrustedParent
  };
  std::map<std::string, Refused> refused;
  std::optional<std::size_t> documentCapacity;  // bytes a document may take before a write fails
  int documentWriteError = ENOSPC;              // the error number that write fails with
  std::uint64_t bytesDelivered = 0;             // bytes handed to readers, over all files
  std::optional<std::size_t> readChunk;         // at most this many bytes per read, as a pipe gives
  int commits = 0;

  std::unique_ptr<InputFile> openForReading(const std::string& path) override;
  std::optional<FileIdentity> identify(const std::string& path) override;
  std::optional<FileIdentity> standardInputIdentity() override;
  std::unique_ptr<OutputFile> create(const std::string& path) override;

 private:
  // One identity per path, handed out when a path is first asked about.
  FileIdentity identityOf(const std::string& path);
  std::map<std::string, std::uint64_t> identities_;
};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(LocalDateTime time) : time_(time) {}
  LocalDateTime now() override { return time_; }

 private:
  LocalDateTime time_;
};

}  // namespace kolvenbrisander::platform
