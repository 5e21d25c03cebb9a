#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/unfilled_buffer.hpp"
#include "udcf/document_writer.hpp"

namespace kolvenbrisander::uddf {

// The words of the notes in one language.
struct NoteWords {
  std::string_view altitude;  // before the metres
  // Before the marks: [0] where they begin the notes, [1] after the
  // altitude; then [0] for one mark, [1] for more.
  std::string_view workloadOpening[2][2];
  std::string_view markAt;  // between a mark and its minute
};
extern const NoteWords kGermanNoteWords;
extern const NoteWords kEnglishNoteWords;

// A dive's notes (informationafterdive/notes/para): what the logbook holds
// of a dive that no UDDF element carries to a dive log program, in the run's
// language and in plain words: the altitude of a dive above sea level and the
// workload marks, each at its minute of the dive, as in "Altitude 900 m;
// workload marks 2 at 6 min, 4 at 25 min". Neighbouring minutes with the same
// mark are one stretch, "4 at 4-13 min", so that a mark held through the dive
// takes a few words, not one entry a minute.
//
// The marks come with the samples and the notes follow them, so they are
// gathered on the way as text, in memory taken once for the most a profile
// can need.
class DiveNotes {
 public:
  // Takes the memory for the longest list of marks; called before the
  // document is created, like the document writer's own.
  void reserve();

  // Starts the notes of a dive, in these words.
  void start(const NoteWords& words);

  // Notes the workload mark of a long group's workload byte at its waypoint's
  // dive time, where the byte holds one: the lowest of its bits 0 to 2 gives
  // the mark 1, 2 or 4. Long groups come once a minute, so the time is a
  // whole minute of the dive.
  void addWorkloadMark(std::uint8_t workload, std::int32_t seconds);

  // Writes the notes element for a dive at `altitude` metres, or nothing for
  // a dive at sea level without workload marks.
  void write(udcf::DocumentWriter& out, double altitude);

 private:
  // Puts the stretch of marks that is still open into the text.
  void closeStretch();

  const NoteWords* words_ = &kGermanNoteWords;
  // ", 2 at 6 min" or ", 4 at 4-13 min" for each closed stretch, in the
  // dive's order.
  support::UnfilledBuffer<char> marks_;
  std::size_t marksLength_ = 0;
  std::size_t markCount_ = 0;
  // The open stretch: its mark (0 while there is none) and its first and
  // last minute.
  unsigned stretchMark_ = 0;
  std::int32_t stretchFirst_ = 0;
  std::int32_t stretchLast_ = 0;
};

}  // namespace kolvenbrisander::uddf
