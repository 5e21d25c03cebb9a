/*
 * Creates a uniquely named directory for a test, fills and reads files in it, and takes it away
 * again on destruction. The directory's path is set once in the constructor, and the other methods
 * build on it. A test can take a textual snapshot of the whole tree before and after a run and
 * compare the two strings. Failures surface as exceptions, except during removal.
 */
#include "scratch_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace kolvenbrisander::test_support {

namespace {

// Reads errno, so call it before anything else can overwrite the failed call's number.
[[noreturn]] void failed(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::uint64_t digest(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char byte : bytes) {
    // Without the cast, a byte such as 0xFC would be sign-extended where char is signed, and would
    // flip the upper bits of the hash too.
    hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
  }
  return hash;
}

std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

ScratchDirectory::ScratchDirectory() {
  // mkdtemp overwrites the six X's in place, so the pattern must be a writable string, and path_
  // is taken from it only afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "kolven-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    failed("mkdtemp");
  }
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::write(std::string_view name, std::string_view bytes) const {
  std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) {
    throw std::runtime_error("cannot write " + (path_ / name).string());
  }
}

std::string ScratchDirectory::read(std::string_view name) const {
  return readWholeFile(path_ / name);
}

std::string ScratchDirectory::describe() const {
  // Keyed by relative path, so the text comes out sorted whatever order the directories are
  // iterated in.
  std::map<std::string, std::string> entries;
  // Links are never followed, not even to see whether they lead to a
  // directory, so that a link loop is described like any other link.
  std::vector<std::filesystem::path> directories = {path_};
  std::vector<std::filesystem::directory_entry> found;
  while (!directories.empty()) {
    const std::filesystem::path directory = directories.back();
    directories.pop_back();
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      found.push_back(entry);
      if (std::filesystem::is_directory(entry.symlink_status())) {
        directories.push_back(entry.path());
      }
    }
  }
  for (const auto& entry : found) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0) {
      failed("lstat " + entry.path().string());
    }
    std::ostringstream text;
    // The mask drops the file type bits: 0100644 prints as 644. Times and owners are not recorded,
    // so rewriting a file with the same bytes leaves the description equal.
    text << std::oct << (info.st_mode & 07777) << std::dec << ' ';
    if (S_ISREG(info.st_mode)) {
      text << "file, " << info.st_size << " bytes, digest " << std::hex
           << digest(readWholeFile(entry.path()));
    } else if (S_ISDIR(info.st_mode)) {
      text << "directory";
    } else if (S_ISLNK(info.st_mode)) {
      text << "link to " << std::filesystem::read_symlink(entry.path()).string();
    } else {
      text << "other";
    }
    // lexically: relative() would resolve a link and list it under its target
    entries[entry.path().lexically_relative(path_).string()] = text.str();
  }
  std::string all;
  for (const auto& [name, what] : entries) {
    all += name + ": " + what + "\n";
  }
  return all;
}

std::vector<std::string> ScratchDirectory::names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kolvenbrisander::test_support
