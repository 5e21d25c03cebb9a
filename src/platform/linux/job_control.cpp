#include "platform/linux/job_control.hpp"

#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kolvenbrisander::platform {

namespace {

// Process-wide, as a signal handler can reach nothing else. The two modes are
// written before the handlers are installed and only read by them.
termios savedShellMode{};
termios savedEditingMode{};
volatile std::sig_atomic_t continued = 0;
// What the two signals did before, put back by removeJobControl.
struct sigaction previousStop {};
struct sigaction previousContinue {};
bool installed = false;

// TCSADRAIN, not TCSAFLUSH: keys typed meanwhile stay for whoever reads next.
void setMode(const termios& mode) noexcept {
  const int savedErrno = errno;  // a handler must leave errno as it found it
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &mode);
  errno = savedErrno;
}

void installHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read returns, so the line is redrawn at once
  sigaction(signal, &action, nullptr);
}

extern "C" void onContinue(int /*signal*/) {
  setMode(savedEditingMode);
  continued = 1;
}

extern "C" void onStop(int /*signal*/) {
  setMode(savedShellMode);
  // Stop for real: the default action, with the signal unblocked (it is
  // blocked while its handler runs). Execution goes on after raise() once
  // the program is continued, after onContinue has run.
  installHandler(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  std::raise(SIGTSTP);
  installHandler(SIGTSTP, onStop);
  // An orphaned process group is not stopped by SIGTSTP, and no SIGCONT
  // follows; the editing mode is set again in either case.
  onContinue(SIGCONT);
}

}  // namespace

void installJobControl(const termios& shellMode, const termios& editingMode) {
  savedShellMode = shellMode;
  savedEditingMode = editingMode;
  // A shell without job control starts its programs with SIGTSTP ignored;
  // then Ctrl-Z stays without effect.
  struct sigaction current {};
  sigaction(SIGTSTP, nullptr, &current);
  if (current.sa_handler == SIG_IGN) {
    return;
  }
  previousStop = current;
  sigaction(SIGCONT, nullptr, &previousContinue);
  installHandler(SIGCONT, onContinue);
  installHandler(SIGTSTP, onStop);
  installed = true;
}

void removeJobControl() {
  if (installed) {
    sigaction(SIGTSTP, &previousStop, nullptr);
    sigaction(SIGCONT, &previousContinue, nullptr);
    installed = false;
  }
}

bool redrawRequested() noexcept {
  if (continued == 0) {
    return false;
  }
  continued = 0;
  return true;
}

}  // namespace kolvenbrisander::platform
