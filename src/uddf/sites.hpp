#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "uddf/notes.hpp"

namespace kolvenbrisander::uddf {

// The distinct place texts of the dives written so far, the one thing the
// UDDF document keeps until its end: its dive sites follow the dives.
class Sites {
 public:
  // The number of the site with this text (as written into the document),
  // from 1, in the order in which the texts first appear; a new text is added.
  std::size_t siteOf(const std::string& text) {
    const auto [entry, added] = numbers_.try_emplace(text, texts_.size() + 1);
    if (added) {
      texts_.push_back(&entry->first);
    }
    return entry->second;
  }

  // The texts in the order of their numbers.
  const std::vector<const std::string*>& texts() const { return texts_; }

 private:
  // The map's nodes stay where they are, so the list can point at its keys.
  std::unordered_map<std::string, std::size_t> numbers_;
  std::vector<const std::string*> texts_;
};

// What the UDDF writer carries from one dive to the next.
struct DocumentState {
  Sites sites;
  // Each dive's notes, in memory taken once for the run.
  DiveNotes notes;
  bool profileDataOpen = false;  // the first dive with a profile has opened the dive list
  // The same after the last dive converted whole: the sites those dives link
  // to are the first wholeDivesSiteCount, as sites are numbered in the order
  // in which they first appear.
  std::size_t wholeDivesSiteCount = 0;
  bool wholeDivesProfileDataOpen = false;
};

}  // namespace kolvenbrisander::uddf
