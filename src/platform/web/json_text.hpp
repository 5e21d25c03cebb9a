#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kolvenbrisander::platform {

// A JSON text built front to back: the entry hands the page large results
// (a list of every dive of many logbooks) as one text that JavaScript parses
// at once, many times faster than an object built field by field across the
// boundary. Numbers are whole; strings are UTF-8 and written as they are,
// with the characters JSON wants escaped.
//
// The text grows in a buffer that is written byte by byte with plain
// stores: in WebAssembly every call that may raise costs a trip through
// JavaScript, so only growing the buffer is a call.
class JsonText {
 public:
  JsonText& beginObject() { return open('{'); }
  JsonText& endObject() { return close('}'); }
  JsonText& beginArray() { return open('['); }
  JsonText& endArray() { return close(']'); }

  // The name of the next member of an object.
  JsonText& key(std::string_view name) {
    separate();
    putString(name);
    put(':');
    afterValue_ = false;
    return *this;
  }

  JsonText& value(std::string_view string) {
    separate();
    putString(string);
    afterValue_ = true;
    return *this;
  }
  JsonText& value(const char* string) { return value(std::string_view(string)); }

  JsonText& value(std::int64_t number) {
    separate();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    afterValue_ = true;
    return *this;
  }

  JsonText& value(bool truth) { return word(truth ? "true" : "false"); }
  JsonText& null() { return word("null"); }

  std::string_view text() const noexcept { return std::string_view(bytes_.data(), size_); }

 private:
  JsonText& open(char bracket) {
    separate();
    put(bracket);
    afterValue_ = false;
    return *this;
  }
  JsonText& close(char bracket) {
    put(bracket);
    afterValue_ = true;
    return *this;
  }
  JsonText& word(std::string_view literal) {
    separate();
    put(literal);
    afterValue_ = true;
    return *this;
  }
  void separate() {
    if (afterValue_) {
      put(',');
    }
  }

  // Room for `count` more bytes.
  void reserve(std::size_t count) {
    if (bytes_.size() - size_ >= count) {
      return;
    }
    std::size_t size = bytes_.size() < 4096 ? 4096 : bytes_.size();
    while (size - size_ < count) {
      size *= 2;
    }
    bytes_.resize(size);
  }

  void put(char c) {
    reserve(1);
    bytes_[size_++] = c;
  }
  void put(std::string_view text) {
    reserve(text.size());
    for (const char c : text) {
      bytes_[size_++] = c;
    }
  }

  // A string in quotes: at most six bytes for each of its own.
  void putString(std::string_view string) {
    reserve(string.size() * 6 + 2);
    char* out = bytes_.data() + size_;
    *out++ = '"';
    for (const char c : string) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        *out++ = '\\';
        *out++ = c;
      } else if (byte < 0x20) {
        constexpr std::string_view kHex = "0123456789abcdef";
        for (const char escape : {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0x0F]}) {
          *out++ = escape;
        }
      } else {
        *out++ = c;
      }
    }
    *out++ = '"';
    size_ = static_cast<std::size_t>(out - bytes_.data());
  }

  std::vector<char> bytes_;  // the text is its first size_ bytes
  std::size_t size_ = 0;
  bool afterValue_ = false;  // a value ended last: the next one needs a comma
};

}  // namespace kolvenbrisander::platform
