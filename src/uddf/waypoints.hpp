#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "logbook/sample_area.hpp"
#include "udcf/document_writer.hpp"
#include "udcf/sample_lines.hpp"

namespace kolvenbrisander::uddf {

// The text of every waypoint, fixed when the program is compiled as for the
// UDCF sample lines: the opening with the alarms that start at it (one of 16),
// the depth (one of 1024) up to the dive time, the dive time, the closing.
namespace waypoints {

using udcf::sample_lines::TextSlot;

using logbook::kAlarmSets;
using logbook::kDepthCodes;

inline constexpr std::string_view kOpening = "          <waypoint>";
// "<depth>159.8</depth><divetime>", the widest, takes 30 bytes.
using DepthPiece = TextSlot<32>;
// The opening and all four alarms take 99 bytes.
using Opening = TextSlot<104>;
inline constexpr std::string_view kClosing = "</divetime></waypoint>\r\n";

// "<depth>", the depth in metres as the UDCF document's <d> holds it (one
// decimal, no padding), "</depth><divetime>".
constexpr std::array<DepthPiece, kDepthCodes> makeDepthPieces() {
  std::array<DepthPiece, kDepthCodes> pieces{};
  for (int code = 0; code < kDepthCodes; ++code) {
    DepthPiece& piece = pieces[static_cast<std::size_t>(code)];
    piece.append("<depth>");
    piece.append(udcf::sample_lines::depthText(code).text());
    piece.append("</depth><divetime>");
  }
  return pieces;
}

// The opening tag and the alarms of a set (logbook::alarmSet), in the UDCF
// document's order (the schema wants them before the depth).
constexpr std::array<Opening, kAlarmSets> makeOpenings() {
  std::array<Opening, kAlarmSets> openings{};
  for (int set = 0; set < kAlarmSets; ++set) {
    Opening& opening = openings[static_cast<std::size_t>(set)];
    opening.append(kOpening);
    for (std::size_t alarm = 0; alarm < logbook::kAlarmNames.size(); ++alarm) {
      if (set & (1 << alarm)) {
        opening.append("<alarm>");
        opening.append(logbook::kAlarmNames[alarm]);
        opening.append("</alarm>");
      }
    }
  }
  return openings;
}

inline constexpr std::array<DepthPiece, kDepthCodes> kDepthPieces = makeDepthPieces();
inline constexpr std::array<Opening, kAlarmSets> kOpenings = makeOpenings();

// The most one waypoint copies: the pieces' slots and a dive time of at most
// 11 characters.
inline constexpr std::size_t kLineCopy =
    sizeof(Opening::bytes) + sizeof(DepthPiece::bytes) + 16 + kClosing.size();
static_assert(kLineCopy <= udcf::DocumentWriter::kRoomSize);

// Copies the waypoint of one sample word at the dive time `seconds` to `out`,
// which must have kLineCopy bytes of room, with the alarms of the set
// `alarms` (see logbook::alarmSet); returns its end.
inline char* writeWaypoint(char* out, unsigned alarms, std::uint8_t first, std::uint8_t second,
                           std::int32_t seconds) {
  if (alarms == 0) {
    std::memcpy(out, kOpening.data(), kOpening.size());
    out += kOpening.size();
  } else {
    const Opening& opening = kOpenings[alarms];
    std::memcpy(out, opening.bytes.data(), opening.bytes.size());
    out += opening.size;
  }
  const DepthPiece& depth =
      kDepthPieces[static_cast<std::size_t>(logbook::depthCode(first, second))];
  std::memcpy(out, depth.bytes.data(), depth.bytes.size());
  out += depth.size;
  out = std::to_chars(out, out + 16, seconds).ptr;
  std::memcpy(out, kClosing.data(), kClosing.size());
  return out + kClosing.size();
}

}  // namespace waypoints

}  // namespace kolvenbrisander::uddf
