#pragma once

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"

// The system as a run sees it: the console, files, clock and errors, as
// interfaces that each platform (linux/, windows/, web/ beside this file)
// implements. Only the platform folders touch the system.
namespace kolvenbrisander::platform {

// Where the program's manual is, for the usage hint to name: the manual page
// of an installed program, or the HTML file that the Windows archive holds
// beside the program.
enum class Manual { page, htmlBesideProgram };

// The services a run uses. Each platform (linux/, windows/, web/ beside this
// file) implements them and has its entry point wire its own; the tests and
// the fuzzer wire the in-memory ones of tests/support. The rest of the
// process (the command-line arguments, the exit code, the user break's
// signal) belongs to the entry point.
struct Platform {
  Console& console;
  FileSystem& files;
  Clock& clock;
  Manual manual = Manual::page;
};

}  // namespace kolvenbrisander::platform
