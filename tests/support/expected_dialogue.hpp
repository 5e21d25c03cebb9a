#pragma once

#include <string>
#include <string_view>

#include "driver/version.hpp"

namespace kolvenbrisander::test_support {

// An empty line, the title with the program's version, centred on an
// 80-column screen and underlined to its length, and an empty line.
inline std::string expectedTitle(std::string_view titleBeforeVersion) {
  std::string title(titleBeforeVersion);
  title.append(kVersionText);
  const std::string indent((80 - title.size()) / 2, ' ');
  std::string lines = "\n";
  lines.append(indent).append(title).append("\n");
  lines.append(indent).append(title.size(), '-').append("\n\n");
  return lines;
}

// The screen up to the prompt, as standard output carries it (LF line ends).
inline std::string germanDialogue() {
  std::string screen = expectedTitle("Kolvenbrisander Konvertierung v");
  screen +=
      " Dateinnamen ggfs. mit vollst\xC3\xA4ndiger Pfadangabe eingeben.\n"
      " Die Endung \".log\" mu\xC3\x9F nicht, kann aber, angegeben werden.\n"
      " Es wird eine UDCF-Datei gleichen Namens mit der Endung \".udc\" erzeugt. \n"
      " Es werden nur TGs mit Profildaten \xC3\xBC"
      "bernommen.\n"
      " Es erfolgt keine Fehlerpr\xC3\xBC"
      "fung !\n"
      "\n"
      " Logbuch-Dateiname : ";
  return screen;
}

inline std::string englishDialogue() {
  std::string screen = expectedTitle("Kolvenbrisander Conversion v");
  screen +=
      " Provide filenames with full path, if necessary.\n"
      " The extension \".log\" is optional.\n"
      " An UDCF file with same name but extension \".udc\" is generated. \n"
      " Only dives with profile data are written.\n"
      " There is no error checking !\n"
      "\n"
      " Logbook filename : ";
  return screen;
}

}  // namespace kolvenbrisander::test_support
