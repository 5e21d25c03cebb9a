#pragma once

namespace kolvenbrisander::platform {

// Routes Ctrl-C (SIGINT) to a flag that the console and file operations check,
// and lets a closed standard output show as a failed write instead of
// killing the process.
void installSignalHandling();

// True once Ctrl-C has been pressed.
bool userBreakRequested() noexcept;

// Raises UserBreak when Ctrl-C has been pressed.
void checkUserBreak();

}  // namespace kolvenbrisander::platform
