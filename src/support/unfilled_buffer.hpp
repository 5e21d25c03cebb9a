#pragma once

#include <cstddef>
#include <memory>

namespace kolvenbrisander::support {

// Gives the memory of an UnfilledBuffer back to the allocator it came from.
template <typename T>
class UnfilledRelease {
 public:
  explicit UnfilledRelease(std::size_t size = 0) noexcept : size_(size) {}
  void operator()(T* elements) const noexcept { std::allocator<T>().deallocate(elements, size_); }

 private:
  std::size_t size_;
};

// A buffer whose elements are left as the allocator gives them, not filled
// first: its owner reads only what it has written, and a short run touches
// only the pages it fills. (std::make_unique_for_overwrite does the same, but
// not every standard library the program is built with has it yet.)
template <typename T>
using UnfilledBuffer = std::unique_ptr<T[], UnfilledRelease<T>>;

// Raises std::bad_alloc when the memory cannot be had.
template <typename T>
UnfilledBuffer<T> makeUnfilledBuffer(std::size_t size) {
  return UnfilledBuffer<T>(std::allocator<T>().allocate(size), UnfilledRelease<T>(size));
}

}  // namespace kolvenbrisander::support
