// Writes SIZE bytes to OUTPUT from memory, in blocks of the converter's block
// size, and closes it: what writing the document costs when its text is free.
// The benchmark times it beside the converter and cat.
//
//   kolven_write_floor SIZE OUTPUT
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "udcf/document_writer.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kolven_write_floor SIZE OUTPUT\n");
    return 2;
  }
  const long long size = std::atoll(argv[1]);
  const std::vector<char> block(kolvenbrisander::udcf::DocumentWriter::kBlockSize, 'x');
  const int file = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0 || size < 0) {
    std::perror("kolven_write_floor");
    return 1;
  }
  for (long long left = size; left > 0;) {
    const std::size_t part =
        left < static_cast<long long>(block.size()) ? static_cast<std::size_t>(left) : block.size();
    const ssize_t written = write(file, block.data(), part);
    if (written <= 0) {
      std::perror("kolven_write_floor");
      return 1;
    }
    left -= written;
  }
  return close(file) == 0 ? 0 : 1;
}
