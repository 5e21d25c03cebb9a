#include "uddf/notes.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "logbook/logbook.hpp"
#include "logbook/sample_area.hpp"
#include "udcf/format.hpp"

namespace kolvenbrisander::uddf {

namespace {

constexpr std::int32_t kSecondsPerMinute = 60;
using logbook::kWorkloadBits;

constexpr std::string_view kMetres = " m";
constexpr std::string_view kAfterAltitude = "; ";
constexpr std::string_view kBetweenMarks = ", ";
constexpr std::string_view kMinutes = " min";

}  // namespace

// The document is UTF-8, as this file.
constexpr NoteWords kGermanNoteWords = {
    "Höhe ",
    {{"Arbeitsbelastung ", "Arbeitsbelastung "}, {"Arbeitsbelastung ", "Arbeitsbelastung "}},
    " bei "};
constexpr NoteWords kEnglishNoteWords = {
    "Altitude ",
    {{"Workload mark ", "Workload marks "}, {"workload mark ", "workload marks "}},
    " at "};

namespace {

// The most workload marks one profile holds: its length word is signed, so
// its sample area has at most 32767 - 19 bytes, with a long group at the
// start of every 7; the first group is never written.
constexpr std::size_t kMostSampleAreaBytes = 32767 - logbook::kTissueBlockSize;
constexpr std::size_t kMostMarks =
    (kMostSampleAreaBytes + logbook::kLongGroupPeriod - 1) / logbook::kLongGroupPeriod - 1;
// The longest mark's text: ", 4", the words before the minute, a minute of
// at most 5 digits (a profile has fewer than 16384 groups of 20 s), " min".
constexpr std::size_t kLongestMarkAt =
    std::max(kGermanNoteWords.markAt.size(), kEnglishNoteWords.markAt.size());
constexpr std::size_t kLongestMark =
    kBetweenMarks.size() + 1 + kLongestMarkAt + 5 + kMinutes.size();

}  // namespace

void DiveNotes::reserve() {
  if (!marks_) {
    marks_ = support::makeUnfilledBuffer<char>(kMostMarks * kLongestMark);
  }
}

void DiveNotes::start(const NoteWords& words) {
  words_ = &words;
  marksLength_ = 0;
  markCount_ = 0;
}

void DiveNotes::addWorkloadMark(std::uint8_t workload, std::int32_t seconds) {
  const unsigned bits = workload & kWorkloadBits;
  if (bits == 0) {
    return;
  }
  const unsigned mark = bits & (0u - bits);  // the lowest set bit: 1, 2 or 4
  char* out = marks_.get() + marksLength_;
  const auto copy = [&out](std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    out += text.size();
  };
  copy(kBetweenMarks);
  *out++ = static_cast<char>('0' + mark);
  copy(words_->markAt);
  out = std::to_chars(out, out + 5, seconds / kSecondsPerMinute).ptr;
  copy(kMinutes);
  marksLength_ = static_cast<std::size_t>(out - marks_.get());
  markCount_ += 1;
}

void DiveNotes::write(udcf::DocumentWriter& out, double altitude) const {
  const bool aboveSeaLevel = altitude > 0;
  if (!aboveSeaLevel && markCount_ == 0) {
    return;
  }
  out.appendLine("          <notes>");
  out.append("            <para>");
  if (aboveSeaLevel) {
    out.append(words_->altitude);
    out.append(udcf::formatInteger(static_cast<std::int32_t>(altitude), 0));
    out.append(kMetres);
  }
  if (markCount_ > 0) {
    if (aboveSeaLevel) {
      out.append(kAfterAltitude);
    }
    out.append(words_->workloadOpening[aboveSeaLevel ? 1 : 0][markCount_ > 1 ? 1 : 0]);
    out.append(std::string_view(marks_.get(), marksLength_).substr(kBetweenMarks.size()));
  }
  out.appendLine("</para>");
  out.appendLine("          </notes>");
}

}  // namespace kolvenbrisander::uddf
