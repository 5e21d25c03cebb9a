// The entry point of kolvenbrisander: UDCF documents.
#include "platform/program.hpp"

int main(int argc, char** argv) {
  return kolvenbrisander::runProgram(argc, argv, kolvenbrisander::DocumentFormat::udcf);
}
