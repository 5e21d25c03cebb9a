#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string_view>

namespace kolvenbrisander::platform {

// Routes Ctrl-C (SIGINT) and the requests to end the process (SIGTERM,
// SIGHUP, SIGQUIT) to a flag that the console and file operations check, so
// that each ends the run the same way: the document in progress dropped, the
// terminal restored. Ignores SIGPIPE and SIGXFSZ, so that a closed standard
// output and a file size limit show as failed writes (EPIPE, EFBIG) instead of
// killing the process.
void installSignalHandling();

// Raises UserBreak when one of those signals has arrived.
void checkUserBreak();

// read(2) that never sleeps through a break: it waits for `fd` with the
// break signals blocked except while waiting, so a signal that arrives just
// before the wait ends it at once. Returns what read(2) returns (EINTR is
// retried); raises UserBreak. `onWake`, when given, runs before every wait,
// and so again after another signal (a continue after Ctrl-Z) interrupted one.
ssize_t readUnlessBroken(int fd, void* buffer, std::size_t size,
                         const std::function<void()>& onWake = {});

// write(2) that never sleeps through a break, as readUnlessBroken: waits for
// room in `fd` with the break signals blocked except while waiting, then
// hands over at most PIPE_BUF bytes, which a pipe with room takes without
// blocking. Returns what write(2) returns (EINTR is retried); raises
// UserBreak.
ssize_t writeUnlessBroken(int fd, const void* bytes, std::size_t size);

// Writes `text` on the way out of a run, never raising: with no break so
// far it waits for room until a break signal arrives; after a break only what
// `fd` takes at once is written, the rest dropped, so that a full pipe
// nobody reads cannot hold the program.
void writeOnTheWayOut(int fd, std::string_view text) noexcept;

// When the run was ended by SIGTERM, SIGHUP or SIGQUIT, ends the process by
// that same signal with its default action, so that the parent sees the exit
// status it expects (128 + the signal's number in a shell). Returns when the
// break was Ctrl-C or there was none.
void endByTerminationSignal() noexcept;

}  // namespace kolvenbrisander::platform
