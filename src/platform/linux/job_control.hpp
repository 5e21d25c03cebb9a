#pragma once

#include <termios.h>

namespace kolvenbrisander::platform {

// Ctrl-Z and `fg` while the console edits the line itself. On Ctrl-Z
// (SIGTSTP) the terminal gets back the mode it had before the program, so
// the shell finds it as it left it, and the program stops; when the program
// continues (SIGCONT) the editing mode is set again and the line in progress
// is to be shown anew, which the console learns from redrawRequested().
//
// Both modes are copied when the handling is installed; the handlers touch
// nothing else but one flag.
void installJobControl(const termios& shellMode, const termios& editingMode);

// Puts back the default actions of both signals (before the console gives
// the terminal back for good).
void removeJobControl();

// True once after the program has continued from a stop; clears the flag.
bool redrawRequested() noexcept;

}  // namespace kolvenbrisander::platform
