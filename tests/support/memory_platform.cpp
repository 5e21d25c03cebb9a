/*
 * Stands in for the console and file system with strings and maps, so a test can set the input and
 * failures and read back the result. Readers take a snapshot of an entry, while writers gather
 * bytes privately and move them into the shared map on commit. Both hold references into the file
 * system object, which must therefore outlive them. Injected failures are thrown as SystemError,
 * and a simulated Ctrl-C as UserBreak.
 */
#include "memory_platform.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/linux/error.hpp"

namespace kolvenbrisander::platform {

namespace {

SystemError memoryError(Operation operation, std::string path, int number,
                        Refusal refusal = Refusal::none, std::string subject = {}) {
  return SystemError(operation, std::move(path), number, std::strerror(number),
                     number == ENOSPC || number == EDQUOT, refusal, std::move(subject),
                     causeOf(number));
}

class MemoryInputFile final : public InputFile {
 public:
  MemoryInputFile(const std::string& bytes, FileIdentity identity, std::uint64_t& delivered,
                  std::optional<std::size_t> chunk)
      : bytes_(bytes), identity_(identity), delivered_(delivered), chunk_(chunk) {}

  std::size_t read(std::span<std::uint8_t> buffer) override {
    // With a chunk of 3, a 7-byte entry arrives as 3, 3 and 1 bytes, then 0 at the end.
    const std::size_t wanted = chunk_ ? std::min(buffer.size(), *chunk_) : buffer.size();
    const std::size_t count = std::min(wanted, bytes_.size() - position_);
    std::memcpy(buffer.data(), bytes_.data() + position_, count);
    position_ += count;
    delivered_ += count;
    return count;
  }

  FileIdentity identity() const noexcept override { return identity_; }

 private:
  std::string bytes_;  // a copy: the entry may be replaced while it is read
  FileIdentity identity_;
  std::uint64_t& delivered_;
  std::optional<std::size_t> chunk_;
  std::size_t position_ = 0;
};

class MemoryOutputFile final : public OutputFile {
 public:
  MemoryOutputFile(MemoryFileSystem& files, std::string path)
      : files_(files), path_(std::move(path)) {}

  void write(std::string_view bytes) override {
    // The part that still fits is kept before the throw: with a capacity of 10 and 8 bytes held, a
    // write of 5 keeps 2. Content thus never exceeds a capacity that stays unchanged, and the
    // subtraction cannot wrap.
    if (files_.documentCapacity && content_.size() + bytes.size() > *files_.documentCapacity) {
      content_.append(bytes.substr(0, *files_.documentCapacity - content_.size()));
      throw memoryError(Operation::write, path_, files_.documentWriteError);
    }
    content_.append(bytes);
  }

  void commit() override {
    // The content is moved out, so a second commit without further writes would not store the same
    // document again.
    files_.files[path_] = std::move(content_);
    ++files_.commits;
  }

 private:
  MemoryFileSystem& files_;
  std::string path_;
  std::string content_;
};

}  // namespace

void MemoryConsole::clearScreen() {
  if (terminalOutput) {
    write("\x1b[H\x1b[2J");
  }
}

void MemoryConsole::write(std::string_view text) {
  if (writeError) {
    throw memoryError(Operation::consoleWrite, {}, *writeError);
  }
  // A break leaves the counter where it is, so later writes break too until breakAtWrite is
  // changed.
  if (breakAtWrite && writes_ == *breakAtWrite) {
    throw UserBreak{};
  }
  ++writes_;
  screen.append(text);
}

std::string MemoryConsole::readLine() {
  if (breakAtRead) {
    throw UserBreak{};
  }
  const std::size_t end = input.find('\n');
  std::string line = input.substr(0, end);
  // Without a line end, the rest of the input is the line; once the input is empty, each call
  // returns an empty line.
  input.erase(0, end == std::string::npos ? input.size() : end + 1);
  dropCarriageReturn(line);
  // The echo counts as a write and can throw, by which time the line has already left the input.
  write(line + "\n");
  return line;
}

void MemoryConsole::writeReport(std::string_view text) noexcept { screen.append(text); }

void MemoryConsole::writeDiagnostic(std::string_view text) noexcept { diagnostics.append(text); }

FileIdentity MemoryFileSystem::identityOf(const std::string& path) {
  // The size is taken before insertion, so new paths get 1, 2, 3 and so on, while a known path
  // keeps its number.
  return {0, identities_.try_emplace(path, identities_.size() + 1).first->second, 0};
}

std::unique_ptr<InputFile> MemoryFileSystem::openForReading(const std::string& path) {
  const auto entry = files.find(path);
  if (entry == files.end()) {
    throw memoryError(Operation::open, path, ENOENT);
  }
  return std::make_unique<MemoryInputFile>(entry->second, identityOf(path), bytesDelivered,
                                           readChunk);
}

std::optional<FileIdentity> MemoryFileSystem::identify(const std::string& path) {
  if (!files.contains(path)) {
    return std::nullopt;
  }
  return identityOf(path);
}

// The in-memory console's input is no file.
std::optional<FileIdentity> MemoryFileSystem::standardInputIdentity() { return std::nullopt; }

std::unique_ptr<OutputFile> MemoryFileSystem::create(const std::string& path) {
  if (readOnly.contains(path)) {
    throw memoryError(Operation::create, path, EACCES);
  }
  if (const auto entry = refused.find(path); entry != refused.end()) {
    throw memoryError(Operation::create, path, entry->second.number, entry->second.refusal,
                      entry->second.subject);
  }
  return std::make_unique<MemoryOutputFile>(*this, path);
}

}  // namespace kolvenbrisander::platform
