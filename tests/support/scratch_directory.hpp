#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kolvenbrisander::test_support {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the test ends: where the real program is run.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  void write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;

  // Every entry below the directory: kind, permissions and, for files, the
  // size and a digest of the bytes. Equal descriptions mean nothing was
  // added, removed or changed.
  std::string describe() const;
  // The names directly in the directory, hidden ones (a temporary document)
  // included, sorted.
  std::vector<std::string> names() const;

 private:
  std::filesystem::path path_;
};

}  // namespace kolvenbrisander::test_support
