// The entry point of kolvenbrisander: UDCF documents.
#include "platform/program.hpp"
#include "udcf/udcf.hpp"

int main(int argc, char** argv) {
  return kolvenbrisander::runProgram<kolvenbrisander::udcf::kDocumentKind>(argc, argv);
}
