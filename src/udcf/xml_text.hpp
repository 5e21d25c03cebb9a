#pragma once

#include <string>
#include <string_view>

namespace kolvenbrisander::udcf {

// The texts that come into the document from outside the program, each with
// the encoding its bytes are read in and the place where it is written.
enum class OutsideText {
  // A place name from the logbook: code page 437, the code page of the dive
  // computer's logbook software; written as the content of an element.
  logbookPlace,
  // The logbook path as the user typed it: UTF-8, as terminals and scripts
  // deliver it; written inside a comment.
  typedPath,
};

// The one way a text from outside enters the document. Its bytes are read as
// characters of the text's encoding (a malformed UTF-8 sequence, as long as it
// can be read as the start of one character, counts as one character U+FFFD);
// every character below U+0020, U+007F, U+FFFE and U+FFFF becomes U+FFFD,
// since XML forbids most of them and a line end would split the line; the
// result is UTF-8. In element content "&", "<" and ">" become entities; in a
// comment a space goes before each "-" that follows a "-", so the text can
// neither hold "--" nor end the comment.
std::string xmlText(std::string_view bytes, OutsideText kind);

}  // namespace kolvenbrisander::udcf
