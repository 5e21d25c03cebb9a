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

constexpr std::string_view kMetres = " m";
constexpr std::string_view kAfterAltitude = "; ";
constexpr std::string_view kBetweenMarks = ", ";
constexpr std::string_view kStretchTo = "-";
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
// The longest text of a single minute's mark: ", 4", the words before the
// minute, a minute of at most 5 digits (a profile has fewer than 16384
// groups of 20 s), " min".
constexpr std::size_t kMinuteDigits = 5;
constexpr std::size_t kLongestMarkAt =
    std::max(kGermanNoteWords.markAt.size(), kEnglishNoteWords.markAt.size());
constexpr std::size_t kLongestMark =
    kBetweenMarks.size() + 1 + kLongestMarkAt + kMinuteDigits + kMinutes.size();
// A stretch adds "-" and its last minute, and holds at least two marks, so
// the text is longest when no two neighbouring minutes have the same mark:
// one single minute's text for every mark.
constexpr std::size_t kLongestStretch = kLongestMark + kStretchTo.size() + kMinuteDigits;
static_assert(kLongestStretch <= 2 * kLongestMark);
constexpr std::size_t kLongestMarksText = kMostMarks * kLongestMark;

}  // namespace

void DiveNotes::reserve() {
  if (!marks_) {
    marks_ = support::makeUnfilledBuffer<char>(kLongestMarksText);
  }
}

void DiveNotes::start(const NoteWords& words) {
  words_ = &words;
  marksLength_ = 0;
  markCount_ = 0;
  stretchMark_ = 0;
}

void DiveNotes::addWorkloadMark(std::uint8_t workload, std::int32_t seconds) {
  const unsigned mark = logbook::workloadMark(workload);
  if (mark == 0) {
    return;
  }
  const std::int32_t minute = seconds / kSecondsPerMinute;
  markCount_ += 1;
  if (mark == stretchMark_ && minute == stretchLast_ + 1) {
    stretchLast_ = minute;
    return;
  }
  closeStretch();
  stretchMark_ = mark;
  stretchFirst_ = minute;
  stretchLast_ = minute;
}

void DiveNotes::closeStretch() {
  if (stretchMark_ == 0) {
    return;
  }
  char* out = marks_.get() + marksLength_;
  const auto copy = [&out](std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    out += text.size();
  };
  copy(kBetweenMarks);
  *out++ = static_cast<char>('0' + stretchMark_);
  copy(words_->markAt);
  out = std::to_chars(out, out + kMinuteDigits, stretchFirst_).ptr;
  if (stretchLast_ != stretchFirst_) {
    copy(kStretchTo);
    out = std::to_chars(out, out + kMinuteDigits, stretchLast_).ptr;
  }
  copy(kMinutes);
  marksLength_ = static_cast<std::size_t>(out - marks_.get());
  stretchMark_ = 0;
}

void DiveNotes::write(udcf::DocumentWriter& out, double altitude) {
  closeStretch();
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
