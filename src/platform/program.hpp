#pragma once

#include "driver/document_kind.hpp"

namespace kolvenbrisander {

// The whole program on the system it is built for, from the process's start
// to its exit code, writing documents of the given kind: the entry point of
// each of the two programs calls it (linux/program.cpp, windows/program.cpp).
// The kind is fixed when the program is built, so that the handler which
// ends a run without memory, which takes no arguments, still names the
// program it ends.
template <const DocumentKind& kind>
int runProgram(int argc, char** argv);

}  // namespace kolvenbrisander
