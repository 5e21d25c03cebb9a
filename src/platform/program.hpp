#pragma once

#include "driver/document_kind.hpp"

namespace kolvenbrisander {

// The whole program on the system it is built for, from the process's start
// to its exit code, writing documents of the given kind: the entry point of
// each of the two programs calls it (linux/program.cpp, windows/program.cpp).
int runProgram(int argc, char** argv, const DocumentKind& kind);

}  // namespace kolvenbrisander
