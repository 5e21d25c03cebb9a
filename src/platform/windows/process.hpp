#pragma once

#include <windows.h>

#include <string_view>

namespace kolvenbrisander::platform {

// Routes Ctrl-C and Ctrl-Break, and the closing of the console window, logoff
// and shutdown, to a flag that the console and file operations check.
void installConsoleControlHandling();

// True once the user has broken the run off.
bool userBreakRequested() noexcept;

// Raises UserBreak when the user has broken the run off.
void checkUserBreak();

// Called when the run has ended and cleaned up. Windows ends the process as
// soon as the handler of a console close, logoff or shutdown returns, so that
// handler waits for this before it lets go.
void markRunFinished() noexcept;

// The handler that the system calls on its own thread; public so that tests
// can play the system's part.
BOOL WINAPI onConsoleControl(DWORD event);

// The parameters part of a command line as Windows hands it over whole
// (GetCommandLineW): everything after the program's name, which stands in
// double quotes or ends at the first blank or control character. It is left
// as it stands for the conversion to split into words, so that quotes have
// no meaning there, as on the program's other systems.
std::wstring_view parametersOf(std::wstring_view commandLine);

}  // namespace kolvenbrisander::platform
