#include <gtest/gtest.h>

#include <string>

#include "udcf/format.hpp"
#include "udcf/sample_lines.hpp"

namespace kolvenbrisander {
namespace {

namespace lines = udcf::sample_lines;

// The compile-time depth lines must say what formatReal says for every code,
// so the depth texts keep one source.
TEST(SampleLines, EveryDepthLineIsTheFormatRealText) {
  for (int code = 0; code < lines::kDepthCodes; ++code) {
    const std::string expected = "      <d>" + udcf::formatReal(code * 0.15625, 4, 1) + "</d>\r\n";
    ASSERT_EQ(lines::kDepthLines[static_cast<std::size_t>(code)].text(), expected)
        << "code " << code;
  }
}

}  // namespace
}  // namespace kolvenbrisander
