#pragma once

#include <string_view>

namespace kolvenbrisander::testing {

// The screen up to the prompt, as standard output carries it (LF line ends).
inline constexpr std::string_view kGermanDialogue =
    "\n"
    "                      Kolvenbrisander Konvertierung v0.0.7\n"
    "                      ------------------------------------\n"
    "\n"
    " Dateinnamen ggfs. mit vollst\xC3\xA4ndiger Pfadangabe eingeben.\n"
    " Die Endung \".log\" mu\xC3\x9F nicht, kann aber, angegeben werden.\n"
    " Es wird eine UDCF-Datei gleichen Namens mit der Endung \".udc\" erzeugt. \n"
    " Es werden nur TGs mit Profildaten \xC3\xBC"
    "bernommen.\n"
    " Es erfolgt keine Fehlerpr\xC3\xBC"
    "fung !\n"
    "\n"
    " Logbuch-Dateiname : ";

inline constexpr std::string_view kEnglishDialogue =
    "\n"
    "                       Kolvenbrisander Conversion v0.0.7\n"
    "                       ---------------------------------\n"
    "\n"
    " Provide filenames with full path, if necessary.\n"
    " The extension \".log\" is optional.\n"
    " An UDCF file with same name but extension \".udc\" is generated. \n"
    " Only dives with profile data are written.\n"
    " There is no error checking !\n"
    "\n"
    " Logbook filename : ";

}  // namespace kolvenbrisander::testing
