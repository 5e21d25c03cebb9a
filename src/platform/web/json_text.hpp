#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace kolvenbrisander::platform {

// A JSON text built front to back: the entry hands the page large results
// (a list of every dive of many logbooks) as one text that JavaScript parses
// at once, many times faster than an object built field by field across the
// boundary. Numbers are whole; strings are UTF-8 and written as they are,
// with the characters JSON wants escaped.
class JsonText {
 public:
  JsonText& beginObject() { return open('{'); }
  JsonText& endObject() { return close('}'); }
  JsonText& beginArray() { return open('['); }
  JsonText& endArray() { return close(']'); }

  // The name of the next member of an object.
  JsonText& key(std::string_view name) {
    separate();
    appendString(name);
    text_.push_back(':');
    afterValue_ = false;
    return *this;
  }

  JsonText& value(std::string_view string) {
    separate();
    appendString(string);
    afterValue_ = true;
    return *this;
  }
  JsonText& value(const char* string) { return value(std::string_view(string)); }
  JsonText& value(const std::string& string) { return value(std::string_view(string)); }

  JsonText& value(std::int64_t number) {
    separate();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    text_.append(digits, end);
    afterValue_ = true;
    return *this;
  }

  JsonText& value(bool truth) { return word(truth ? "true" : "false"); }
  JsonText& null() { return word("null"); }

  const std::string& text() const noexcept { return text_; }

 private:
  JsonText& open(char bracket) {
    separate();
    text_.push_back(bracket);
    afterValue_ = false;
    return *this;
  }
  JsonText& close(char bracket) {
    text_.push_back(bracket);
    afterValue_ = true;
    return *this;
  }
  JsonText& word(std::string_view literal) {
    separate();
    text_.append(literal);
    afterValue_ = true;
    return *this;
  }
  void separate() {
    if (afterValue_) {
      text_.push_back(',');
    }
  }

  void appendString(std::string_view string) {
    text_.push_back('"');
    for (const char c : string) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        text_.push_back('\\');
        text_.push_back(c);
      } else if (byte < 0x20) {
        constexpr std::string_view kHex = "0123456789abcdef";
        text_.append("\\u00");
        text_.push_back(kHex[byte >> 4]);
        text_.push_back(kHex[byte & 0x0F]);
      } else {
        text_.push_back(c);
      }
    }
    text_.push_back('"');
  }

  std::string text_;
  bool afterValue_ = false;  // a value ended last: the next one needs a comma
};

}  // namespace kolvenbrisander::platform
