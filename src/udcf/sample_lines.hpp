#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "logbook/sample_area.hpp"
#include "udcf/document_writer.hpp"

namespace kolvenbrisander::udcf {

// The text of every sample line, fixed when the program is compiled: a line is
// one of 1024 depth lines, and a line with alarm or workload marks is the
// depth line without its line end followed by one of 128 mark endings. The
// sample loop then only copies whole slots, with nothing to build at start-up.
namespace sample_lines {

using logbook::kAlarmBits;
using logbook::kAlarmSets;
using logbook::kDepthCodes;
using logbook::kWorkloadBits;
using logbook::kWorkloadSets;

// A piece of text in a slot of fixed size: the whole slot is copied with one
// fixed-size copy, and only the first `size` bytes count.
template <std::size_t Capacity>
struct TextSlot {
  std::array<char, Capacity> bytes{};
  std::size_t size = 0;

  constexpr void append(std::string_view text) {
    for (const char c : text) {
      bytes[size++] = c;  // a text too long for its slot stops the compilation here
    }
  }
  constexpr std::string_view text() const { return std::string_view(bytes.data(), size); }
};

// "      <d>159.8</d>" and the line end, the widest depth line, take 20 bytes.
using DepthLine = TextSlot<24>;
// All four alarms, a workload mark and the line end take 95 bytes.
using Marks = TextSlot<96>;

// The most one sample line may copy into the writer's room.
inline constexpr std::size_t kLineCopy = sizeof(DepthLine::bytes) + sizeof(Marks::bytes);
static_assert(kLineCopy <= DocumentWriter::kRoomSize);

// The depth of a code in tenths of a metre: code x 0.15625 m x 10 = code x 25/16,
// rounded to the nearest tenth with a tie going up (all depths are positive).
static_assert(logbook::kMetresPerDepthCode * 10 == 25.0 / 16);
constexpr int depthTenths(int code) { return (code * 25 + 8) / 16; }

// The depth of a code in metres with one decimal and no padding ("0.2",
// "159.8"): the number that every document writes for the sample.
constexpr TextSlot<8> depthText(int code) {
  const int tenths = depthTenths(code);
  // Whole metres (at most three digits), ".", the tenth; built backwards.
  std::array<char, 8> digits{};
  std::size_t count = 0;
  digits[count++] = static_cast<char>('0' + tenths % 10);
  digits[count++] = '.';
  int whole = tenths / 10;
  do {
    digits[count++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole > 0);
  TextSlot<8> text;
  while (count > 0) {
    text.append(std::string_view(&digits[--count], 1));
  }
  return text;
}

constexpr std::array<DepthLine, kDepthCodes> makeDepthLines() {
  std::array<DepthLine, kDepthCodes> lines{};
  for (int code = 0; code < kDepthCodes; ++code) {
    const TextSlot<8> depth = depthText(code);
    DepthLine& line = lines[static_cast<std::size_t>(code)];
    line.append("      <d>");
    // Right-aligned in four characters.
    for (std::size_t pad = depth.size; pad < 4; ++pad) {
      line.append(" ");
    }
    line.append(depth.text());
    line.append("</d>");
    line.append(kLineEnd);
  }
  return lines;
}

// The slot in the marks table for the alarm bits of a sample word's second
// byte and for a workload byte; 0 for none.
constexpr std::size_t marksIndex(std::uint8_t second, std::uint8_t workload) {
  return static_cast<std::size_t>(logbook::alarmSet(second)) * kWorkloadSets +
         (workload & kWorkloadBits);
}

constexpr std::array<Marks, kAlarmSets * kWorkloadSets> makeMarks() {
  std::array<Marks, kAlarmSets * kWorkloadSets> marks{};
  for (int set = 0; set < kAlarmSets; ++set) {
    for (int bits = 0; bits < kWorkloadSets; ++bits) {
      Marks& slot =
          marks[marksIndex(static_cast<std::uint8_t>(set << 1), static_cast<std::uint8_t>(bits))];
      for (std::size_t alarm = 0; alarm < logbook::kAlarmNames.size(); ++alarm) {
        if (set & (1 << alarm)) {
          slot.append("<alarm>");
          slot.append(logbook::kAlarmNames[alarm]);
          slot.append("</alarm>");
        }
      }
      if (const unsigned mark = logbook::workloadMark(static_cast<std::uint8_t>(bits)); mark != 0) {
        const char digit = static_cast<char>('0' + mark);
        slot.append("<work>");
        slot.append(std::string_view(&digit, 1));
        slot.append("</work>");
      }
      slot.append(kLineEnd);
    }
  }
  return marks;
}

inline constexpr std::array<DepthLine, kDepthCodes> kDepthLines = makeDepthLines();
inline constexpr std::array<Marks, kAlarmSets* kWorkloadSets> kMarks = makeMarks();

// Copies the line of one sample word and workload byte (0 for a short group)
// to `out`, which must have kLineCopy bytes of room; returns the end of the
// line. Most lines carry no mark and take one copy of a whole line.
inline char* writeLine(char* out, std::uint8_t first, std::uint8_t second, std::uint8_t workload) {
  const DepthLine& line = kDepthLines[static_cast<std::size_t>(logbook::depthCode(first, second))];
  std::memcpy(out, line.bytes.data(), line.bytes.size());
  if (((second & kAlarmBits) | (workload & kWorkloadBits)) == 0) {
    return out + line.size;
  }
  out += line.size - kLineEnd.size();
  const Marks& ending = kMarks[marksIndex(second, workload)];
  std::memcpy(out, ending.bytes.data(), ending.bytes.size());
  return out + ending.size;
}

}  // namespace sample_lines

}  // namespace kolvenbrisander::udcf
