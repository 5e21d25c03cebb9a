#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kolvenbrisander {

// The languages of the console texts; German unless the command line asks
// for English.
enum class Language { german, english };

}  // namespace kolvenbrisander

// Every text the program shows on the console or writes to standard error,
// in one place: a wording change touches only this file, and another
// language this file and the command-line reading that chooses it. "{1}",
// "{2}" mark where the caller's values go (see fillIn), so that each
// language may put them where its sentence needs them.
namespace kolvenbrisander::texts {

// A text in each language.
struct Pair {
  std::string_view german;
  std::string_view english;

  constexpr std::string_view in(Language language) const {
    switch (language) {
      case Language::german: return german;
      case Language::english: return english;
    }
    return german;
  }
};

// Refusals of the command line. They are written before the language is
// known, so each holds both languages.
inline constexpr std::string_view kTooManyParameters =
    "    Zuviele Kommandozeilen-Parameter ! / Too many command line parameters !\n";
inline constexpr std::string_view kWrongParameter =
    "      Falscher Kommandozeilen-Parameter ! / Wrong command line parameter !\n";
// Said on standard error after either refusal, in both languages like the
// refusal itself: how to call the program and where to read more, in its
// manual page or, on Windows, in the HTML manual beside the program (one
// manual for both programs). Each program names itself.
struct UsageHint {
  std::string_view manualPage;
  std::string_view htmlManual;
};
inline constexpr UsageHint kUsageHint = {
    "kolvenbrisander: Aufruf / usage: kolvenbrisander [-e]; mehr / more: man kolvenbrisander\n",
    "kolvenbrisander: Aufruf / usage: kolvenbrisander [-e]; mehr / more: kolvenbrisander.html\n"};
inline constexpr UsageHint kUddfUsageHint = {
    "kolvenbrisander-uddf: Aufruf / usage: kolvenbrisander-uddf [-e]; mehr / more: man "
    "kolvenbrisander-uddf\n",
    "kolvenbrisander-uddf: Aufruf / usage: kolvenbrisander-uddf [-e]; mehr / more: "
    "kolvenbrisander.html\n"};

// The title, {1} the version text. It is centred on an 80-column screen and
// underlined to its length.
inline constexpr Pair kTitle = {"Kolvenbrisander Konvertierung v{1}",
                                "Kolvenbrisander Conversion v{1}"};
inline constexpr std::size_t kScreenWidth = 80;

// The help screen under the title, ending with the prompt (no line end); {1}
// is the document's format ("UDCF", "UDDF"), {2} its extension (".udc",
// ".uddf").
inline constexpr Pair kHelpLines[] = {
    {" Dateinnamen ggfs. mit vollständiger Pfadangabe eingeben.\n",
     " Provide filenames with full path, if necessary.\n"},
    {" Die Endung \".log\" muß nicht, kann aber, angegeben werden.\n",
     " The extension \".log\" is optional.\n"},
    {" Es wird eine {1}-Datei gleichen Namens mit der Endung \"{2}\" erzeugt. \n",
     " An {1} file with same name but extension \"{2}\" is generated. \n"},
    {" Es werden nur TGs mit Profildaten übernommen.\n",
     " Only dives with profile data are written.\n"},
    {" Es erfolgt keine Fehlerprüfung !\n", " There is no error checking !\n"},
    {"\n", "\n"},
    {" Logbuch-Dateiname : ", " Logbook filename : "},
};

// On Windows, after a run in a console window of the program's own (it was
// started by a double-click), which closes the moment the program ends.
inline constexpr Pair kClosingPrompt = {"\n Zum Schließen des Fensters die Eingabetaste drücken. ",
                                        "\n Press Enter to close this window. "};

// The logbook cannot be opened: an empty line, the message, an empty line.
inline constexpr Pair kNotFound = {
    "\n Die Datei existiert nicht ! Bitte die Eingabe überprüfen !\n\n",
    "\n File doesn't exist ! Please check filename !\n\n"};

// {1} the number of dives the logbook announces.
inline constexpr Pair kDiveCount = {" In der Datei sind {1} TGs gespeichert.\n",
                                    " In this file {1} dives are stored.\n"};

// The start of each dive's line, {1} the dive number in four columns.
inline constexpr Pair kReadingDive = {"   Lese {1}. TG --- ", "   reading {1}. dive --- "};

// The end of the dive's line: its profile is written ({1} as above), or it has none.
inline constexpr Pair kWritingProfile = {" Schreiben des {1}. TG-Profils . . .\n",
                                         " writing {1}. dive profile . . .\n"};
inline constexpr Pair kNoProfile = {" keine Profildaten vorhanden !\n",
                                    " no dive profile data !\n"};

// The run-time error report on standard output, in every language, as a
// format for snprintf (it is made without allocating): the error number,
// then the location.
inline constexpr const char* kRuntimeErrorFormat = "Runtime error %03d at %s.\r\n";
// The report for a failure that escaped the run's own stop, whose logbook
// position is no longer known: out of memory (12) at no position.
inline constexpr std::string_view kLastResortReport = "Runtime error 012 at 0000:0000.\r\n";

// What the console shows for a user break.
inline constexpr std::string_view kUserBreak = "^C\n";

// A line on standard error: the program's own name, one of the texts below,
// a line end.
inline constexpr std::string_view kDiagnosticPrefix = "kolvenbrisander: ";
inline constexpr std::string_view kUddfDiagnosticPrefix = "kolvenbrisander-uddf: ";

// A file operation failed: {1} the path, {2} what failed, in the words
// below.
inline constexpr Pair kCannotOpen = {"\"{1}\" kann nicht geöffnet werden: {2}",
                                     "cannot open \"{1}\": {2}"};
inline constexpr Pair kCannotRead = {"\"{1}\" kann nicht gelesen werden: {2}",
                                     "cannot read \"{1}\": {2}"};
inline constexpr Pair kCannotCreate = {"\"{1}\" kann nicht erzeugt werden: {2}",
                                       "cannot create \"{1}\": {2}"};
inline constexpr Pair kCannotWrite = {"\"{1}\" kann nicht geschrieben werden: {2}",
                                      "cannot write \"{1}\": {2}"};
// A console operation failed: {1} what failed, in the words below.
inline constexpr Pair kConsoleReadFailed = {"von der Konsole kann nicht gelesen werden: {1}",
                                            "cannot read from the console: {1}"};
inline constexpr Pair kConsoleFailed = {"die Konsole kann nicht beschrieben werden: {1}",
                                        "cannot write to the console: {1}"};
// What a system error means, for the errors a user meets, in words of the
// program's own in either language (the English ones as the C library says
// them on Linux), the same on every system.
inline constexpr Pair kNoSuchFile = {"Datei oder Verzeichnis nicht gefunden",
                                     "No such file or directory"};
inline constexpr Pair kNoPermission = {"Zugriff verweigert", "Permission denied"};
inline constexpr Pair kReadOnlyFileSystem = {"das Dateisystem ist nur lesbar",
                                             "Read-only file system"};
inline constexpr Pair kMediumFull = {"auf dem Datenträger ist kein Platz mehr",
                                     "No space left on device"};
inline constexpr Pair kQuotaExceeded = {"das Speicherkontingent (Quota) ist erschöpft",
                                        "Disk quota exceeded"};
inline constexpr Pair kFileNameTooLong = {"der Dateiname ist zu lang", "File name too long"};
inline constexpr Pair kIsDirectory = {"es ist ein Verzeichnis", "Is a directory"};
inline constexpr Pair kNotDirectory = {"ein Teil des Pfades ist kein Verzeichnis",
                                       "Not a directory"};
inline constexpr Pair kTooManyLinks = {"die Datei hat zu viele Links", "Too many links"};
inline constexpr Pair kLinkLoop = {"zu viele Ebenen symbolischer Links",
                                   "Too many levels of symbolic links"};
inline constexpr Pair kInputOutput = {"Ein-/Ausgabefehler", "Input/output error"};
inline constexpr Pair kTooManyOpenFiles = {"zu viele offene Dateien", "Too many open files"};
inline constexpr Pair kFileTooLarge = {"die Datei ist zu groß", "File too large"};
inline constexpr Pair kBusy = {"das Gerät oder die Datei ist belegt", "Device or resource busy"};
inline constexpr Pair kBrokenPipe = {"die Pipe wird nicht mehr gelesen", "Broken pipe"};
inline constexpr Pair kNoMemory = {"nicht genug Arbeitsspeicher", "Cannot allocate memory"};
// Any other system error: {1} its number, {2} the system's own words for it,
// which no table of the program's holds.
inline constexpr Pair kOtherSystemError = {"Systemfehler {1} ({2})", "system error {1} ({2})"};

// The platform refused to create the document on its own account: in place
// of the words for the system's error after kCannotCreate.
inline constexpr Pair kUntrustedLink = {
    "es ist ein symbolischer Link in einem für alle beschreibbaren Verzeichnis, der weder Ihnen "
    "noch root gehört, und wird nicht verfolgt",
    "it is a symbolic link in a world-writable directory, owned by neither you nor root, and is "
    "not followed"};
inline constexpr Pair kBlockDevice = {"es ist ein Blockgerät, auf das nie geschrieben wird",
                                      "it is a block device, which is never written"};
inline constexpr Pair kOthersFileInStickyDirectory = {
    "die Datei gehört einem anderen Benutzer in einem Verzeichnis mit Sticky-Bit und kann daher "
    "nicht ersetzt werden",
    "it belongs to another user in a directory with the sticky bit, so it cannot be replaced"};
inline constexpr Pair kImmutable = {
    "die Datei ist als unveränderlich (immutable) markiert und kann daher nicht ersetzt werden",
    "it is marked immutable, so it cannot be replaced"};
inline constexpr Pair kAppendOnly = {
    "die Datei ist als nur erweiterbar (append-only) markiert und kann daher nicht ersetzt werden",
    "it is marked append-only, so it cannot be replaced"};
// {1} a link on the way to the file, by the path it was met at.
inline constexpr Pair kUntrustedLinkOnTheWay = {
    "der symbolische Link \"{1}\" liegt in einem für alle beschreibbaren Verzeichnis, gehört "
    "weder Ihnen noch root und wird nicht verfolgt",
    "the symbolic link \"{1}\" is in a world-writable directory, owned by neither you nor root, "
    "and is not followed"};
// {1} a ".." on the way to the file, by the path it was met at.
inline constexpr Pair kUntrustedParent = {
    "\"{1}\" führt aus einem Verzeichnis, das andere Benutzer woandershin verschieben können, und "
    "wird nicht verfolgt",
    "\"{1}\" leads out of a directory that other users may move elsewhere, and is not followed"};
inline constexpr Pair kUntrustedSpecialFile = {
    "es ist eine FIFO oder Gerätedatei in einem für alle beschreibbaren Verzeichnis, die weder "
    "Ihnen noch root gehört, und wird nicht beschrieben",
    "it is a FIFO or device in a world-writable directory, owned by neither you nor root, and is "
    "not written"};
inline constexpr Pair kImmutableDirectory = {
    "das Verzeichnis ist als unveränderlich (immutable) markiert, daher kann darin keine Datei "
    "erzeugt oder ersetzt werden",
    "its directory is marked immutable, so no file can be created or replaced in it"};
inline constexpr Pair kAppendOnlyDirectory = {
    "das Verzeichnis ist als nur erweiterbar (append-only) markiert, daher kann darin keine Datei "
    "ersetzt oder umbenannt werden",
    "its directory is marked append-only, so no file can be replaced or renamed in it"};
// The line typed at the prompt is longer than any name may be: {1} the most
// bytes a name may have (platform::kLongestName), {2} the words for the
// system's error.
inline constexpr Pair kNameTooLong = {"der eingegebene Name ist länger als {1} Bytes: {2}",
                                      "the name typed is longer than {1} bytes: {2}"};
// The document's name, the last part of its path, is longer than its file
// system takes (255 bytes on Linux's usual ones, 255 UTF-16 units on Windows).
inline constexpr Pair kDocumentNameTooLong = {
    "der Name des Dokuments ist länger, als das Dateisystem für einen Dateinamen erlaubt",
    "the document's name is longer than the file system allows for a file name"};
// Memory ran out during the run.
inline constexpr Pair kOutOfMemory = {"nicht genug Arbeitsspeicher", "out of memory"};
// A failure that escaped the run (the console could not even be set up, say)
// is told in English alone: the run's language is no longer known. The
// out-of-memory one is kOutOfMemory's English.
inline constexpr std::string_view kUnexpectedException =
    "internal failure: an unexpected exception";
// {1} the document's path, which leads to the logbook being read.
inline constexpr Pair kDocumentIsLogbook = {
    "\"{1}\" ist das Logbuch selbst und wird nicht überschrieben",
    "\"{1}\" is the logbook itself and is not overwritten"};
// {1} the document's path, which leads to the pipe or file the program reads
// its standard input from.
inline constexpr Pair kDocumentIsStandardInput = {
    "\"{1}\" ist die Standardeingabe des Programms und wird nicht überschrieben",
    "\"{1}\" is the program's standard input and is not overwritten"};
// {1} the offset of the first missing byte, {2} where it was missing: one of
// the two texts after it ({1} the dive number, {2} the announced count).
inline constexpr Pair kLogbookEndsEarly = {
    "das Logbuch endet vorzeitig: Byte {1} fehlt ({2})",
    "the logbook ends early: byte offset {1} is missing ({2})"};
inline constexpr Pair kInFileHeader = {"im Dateikopf", "in the file header"};
inline constexpr Pair kInDive = {"in Tauchgang {1} von {2}", "in dive {1} of {2}"};

// Every pair above by its name, for what must hold of each of them (both
// languages given, the same marks in each, characters code page 437 has).
// A new pair belongs in this list too; a test finds any that is missing.
struct NamedPair {
  std::string_view name;
  Pair pair;
};
inline constexpr NamedPair kAllPairs[] = {
    {"kTitle", kTitle},
    {"kHelpLines[0]", kHelpLines[0]},
    {"kHelpLines[1]", kHelpLines[1]},
    {"kHelpLines[2]", kHelpLines[2]},
    {"kHelpLines[3]", kHelpLines[3]},
    {"kHelpLines[4]", kHelpLines[4]},
    {"kHelpLines[5]", kHelpLines[5]},
    {"kHelpLines[6]", kHelpLines[6]},
    {"kClosingPrompt", kClosingPrompt},
    {"kNotFound", kNotFound},
    {"kDiveCount", kDiveCount},
    {"kReadingDive", kReadingDive},
    {"kWritingProfile", kWritingProfile},
    {"kNoProfile", kNoProfile},
    {"kCannotOpen", kCannotOpen},
    {"kCannotRead", kCannotRead},
    {"kCannotCreate", kCannotCreate},
    {"kCannotWrite", kCannotWrite},
    {"kConsoleReadFailed", kConsoleReadFailed},
    {"kConsoleFailed", kConsoleFailed},
    {"kNoSuchFile", kNoSuchFile},
    {"kNoPermission", kNoPermission},
    {"kReadOnlyFileSystem", kReadOnlyFileSystem},
    {"kMediumFull", kMediumFull},
    {"kQuotaExceeded", kQuotaExceeded},
    {"kFileNameTooLong", kFileNameTooLong},
    {"kIsDirectory", kIsDirectory},
    {"kNotDirectory", kNotDirectory},
    {"kTooManyLinks", kTooManyLinks},
    {"kLinkLoop", kLinkLoop},
    {"kInputOutput", kInputOutput},
    {"kTooManyOpenFiles", kTooManyOpenFiles},
    {"kFileTooLarge", kFileTooLarge},
    {"kBusy", kBusy},
    {"kBrokenPipe", kBrokenPipe},
    {"kNoMemory", kNoMemory},
    {"kOtherSystemError", kOtherSystemError},
    {"kUntrustedLink", kUntrustedLink},
    {"kBlockDevice", kBlockDevice},
    {"kOthersFileInStickyDirectory", kOthersFileInStickyDirectory},
    {"kImmutable", kImmutable},
    {"kAppendOnly", kAppendOnly},
    {"kUntrustedLinkOnTheWay", kUntrustedLinkOnTheWay},
    {"kUntrustedParent", kUntrustedParent},
    {"kUntrustedSpecialFile", kUntrustedSpecialFile},
    {"kImmutableDirectory", kImmutableDirectory},
    {"kAppendOnlyDirectory", kAppendOnlyDirectory},
    {"kNameTooLong", kNameTooLong},
    {"kDocumentNameTooLong", kDocumentNameTooLong},
    {"kOutOfMemory", kOutOfMemory},
    {"kDocumentIsLogbook", kDocumentIsLogbook},
    {"kDocumentIsStandardInput", kDocumentIsStandardInput},
    {"kLogbookEndsEarly", kLogbookEndsEarly},
    {"kInFileHeader", kInFileHeader},
    {"kInDive", kInDive},
};

// A name from outside (the typed name, a path made from it) as a line in
// plain words may show it: each control character (below U+0020, U+007F and
// U+0080 to U+009F) and each byte that is not part of well-formed UTF-8 is
// written visibly as an escape, "\0", "\t", "\n", "\r" or else "\x" and two
// hexadecimal digits per byte ("\x1b"), so that no byte of the name can move
// the cursor, clear the screen or start an escape sequence on the terminal.
// The invisible format characters that could hide or reorder part of the
// name (the zero-width space, the direction marks, overrides and isolates,
// the byte order mark, the soft hyphen, the tags and their like) and the
// line and paragraph separators are written as "\u{" and their code point in
// upper-case hexadecimal, at least four digits, and "}" ("\u{200B}"), so that
// no name can look like another. Every other character stays as it is.
std::string visibleName(std::string_view bytes);

// The text with "{1}" replaced by the first value, "{2}" by the second, and
// so on up to "{9}". Values are put in as they are, never searched for marks
// themselves; a mark without a value stays as it is.
std::string fillIn(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace kolvenbrisander::texts
