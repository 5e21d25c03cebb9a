#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "combine/combine.hpp"
#include "logbook/logbook.hpp"
#include "logbook/sample_area.hpp"
#include "udcf/format.hpp"
#include "udcf/sample_lines.hpp"
#include "udcf/xml_text.hpp"
#include "uddf/values.hpp"

namespace kolvenbrisander::combine {

namespace {

// What makes two whole dives the same dive. A dive with profile is told by
// its start, duration and greatest depth. One without profile has nothing
// but its start and place: two divers' logbooks of one trip hold dives that
// start in the same minute, which only the place tells apart.
struct Identity {
  std::int64_t startMinute = 0;
  bool profile = false;
  std::uint32_t samples = 0;  // 0 without profile
  int greatestDepthCode = 0;  // 0 without profile
  std::string place;          // empty with profile

  bool operator==(const Identity&) const = default;
};

Identity identityOf(const DiveSummary& dive) {
  if (!dive.profile) {
    return {dive.startMinute(), false, 0, 0, dive.place};
  }
  return {dive.startMinute(), true, dive.samples, dive.greatestDepthCode, {}};
}

struct IdentityHash {
  std::size_t operator()(const Identity& identity) const {
    std::size_t hash = std::hash<std::int64_t>()(identity.startMinute);
    const auto mix = [&hash](std::size_t value) {
      hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    };
    mix(identity.profile ? 1 : 0);
    mix(identity.samples);
    mix(static_cast<std::size_t>(identity.greatestDepthCode));
    mix(std::hash<std::string>()(identity.place));
    return hash;
  }
};

const DiveSummary& diveOf(std::span<const LogbookScan> logbooks, DiveCopy copy) {
  return logbooks[copy.logbook].dives[copy.dive];
}

}  // namespace

std::vector<ListedDive> listDives(std::span<const LogbookScan> logbooks) {
  std::vector<ListedDive> rows;
  std::unordered_map<Identity, std::size_t, IdentityHash> wholeRows;
  // The first row of whole dives with a start, which a cut copy of that start joins.
  std::unordered_map<std::int64_t, std::size_t> firstWholeAt;
  std::vector<DiveCopy> cut;

  for (std::uint32_t l = 0; l < logbooks.size(); ++l) {
    const std::vector<DiveSummary>& dives = logbooks[l].dives;
    for (std::uint32_t d = 0; d < dives.size(); ++d) {
      const DiveSummary& dive = dives[d];
      if (dive.cut) {
        cut.push_back({l, d});
        continue;
      }
      const auto [entry, added] = wholeRows.try_emplace(identityOf(dive), rows.size());
      if (added) {
        ListedDive row;
        row.startMinute = dive.startMinute();
        rows.push_back(std::move(row));
        firstWholeAt.try_emplace(dive.startMinute(), entry->second);
      }
      rows[entry->second].copies.push_back({l, d});
    }
  }

  std::unordered_map<std::int64_t, std::size_t> cutRows;
  for (const DiveCopy copy : cut) {
    const DiveSummary& dive = diveOf(logbooks, copy);
    // Cut before its start: nothing tells which dive it is, and another
    // logbook may hold it whole, so it has no row; its logbook's early end
    // says where it ends.
    if (!dive.startKnown) {
      continue;
    }
    if (const auto whole = firstWholeAt.find(dive.startMinute()); whole != firstWholeAt.end()) {
      rows[whole->second].cutCopies.push_back(copy);
      continue;
    }
    const auto [entry, added] = cutRows.try_emplace(dive.startMinute(), rows.size());
    if (!added) {
      rows[entry->second].cutCopies.push_back(copy);
      continue;
    }
    ListedDive row;
    row.startMinute = dive.startMinute();
    row.cutCopies.push_back(copy);
    rows.push_back(std::move(row));
  }

  // Rows were made in the order in which their dives first appear; the sort
  // keeps it among dives of the same start.
  std::stable_sort(rows.begin(), rows.end(), [](const ListedDive& a, const ListedDive& b) {
    return a.startMinute < b.startMinute;
  });

  std::uint32_t number = 0;
  for (ListedDive& row : rows) {
    if (row.copies.empty()) {
      row.chosen = row.cutCopies.front();
      continue;
    }
    row.chosen = row.copies.front();
    for (const DiveCopy copy : row.copies) {
      if (diveOf(logbooks, copy).place.size() > diveOf(logbooks, row.chosen).place.size()) {
        row.chosen = copy;
      }
    }
    if (diveOf(logbooks, row.chosen).profile) {
      row.documentNumber = ++number;
    }
  }
  return rows;
}

std::optional<CombinedLogbook> planCombinedLogbook(std::span<const LogbookScan> logbooks,
                                                   std::span<const ListedDive> dives) {
  CombinedLogbook plan;
  for (const ListedDive& row : dives) {
    if (row.documentNumber == 0) {
      continue;
    }
    if (plan.diveCount == kMostDives) {
      return std::nullopt;
    }
    ++plan.diveCount;
    const DiveSummary& dive = diveOf(logbooks, row.chosen);
    plan.pieces.push_back({row.chosen.logbook, dive.recordStart, dive.recordEnd});
  }
  if (plan.diveCount == 0) {
    return std::nullopt;
  }
  plan.header = logbookHeader(plan.diveCount);
  plan.size = logbook::kFileHeaderSize;
  for (const LogbookPiece& piece : plan.pieces) {
    plan.size += piece.end - piece.start;
  }
  return plan;
}

logbook::FileHeader logbookHeader(std::uint32_t diveCount) {
  return logbook::fileHeaderFor(static_cast<std::uint16_t>(diveCount));
}

std::string assembleLogbook(const CombinedLogbook& plan,
                            std::span<const std::string_view> logbookBytes) {
  std::string bytes(reinterpret_cast<const char*>(plan.header.data()), plan.header.size());
  bytes.reserve(static_cast<std::size_t>(plan.size));
  for (const LogbookPiece& piece : plan.pieces) {
    bytes.append(logbookBytes[piece.logbook].substr(
        static_cast<std::size_t>(piece.start), static_cast<std::size_t>(piece.end - piece.start)));
  }
  return bytes;
}

std::string startText(const DiveSummary& dive) {
  std::string text = uddf::diveStartText(dive.dayNumber, dive.startMinutes);
  text.resize(text.size() - 3);  // without ":00", the seconds
  return text;
}

std::string depthText(int depthCode) {
  return udcf::formatReal(depthCode * logbook::kMetresPerDepthCode, 0, 1);
}

double depthMetres(int depthCode) { return udcf::sample_lines::depthTenths(depthCode) / 10.0; }

std::string placeText(std::string_view placeBytes) {
  const std::string xml = udcf::xmlText(placeBytes, udcf::OutsideText::logbookPlace);
  const std::string_view rest(xml);
  std::string text;
  text.reserve(xml.size());
  // The text between the entities as it is, each entity as its character:
  // a list of many dives takes every place, so the stretches go at once.
  std::size_t from = 0;
  for (std::size_t at = rest.find('&'); at != std::string_view::npos; at = rest.find('&', from)) {
    text.append(rest.substr(from, at - from));
    from = at + 1;
    for (const auto& [name, character] :
         {std::pair{std::string_view("&amp;"), '&'}, std::pair{std::string_view("&lt;"), '<'},
          std::pair{std::string_view("&gt;"), '>'}}) {
      if (rest.substr(at, name.size()) == name) {
        text.push_back(character);
        from = at + name.size();
        break;
      }
    }
    if (from == at + 1) {
      text.push_back('&');  // not one of them: the text's own
    }
  }
  text.append(rest.substr(from));
  return text;
}

}  // namespace kolvenbrisander::combine
