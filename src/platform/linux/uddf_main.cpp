// The entry point of kolvenbrisander-uddf: UDDF documents.
#include "platform/program.hpp"
#include "uddf/uddf.hpp"

int main(int argc, char** argv) {
  return kolvenbrisander::runProgram<kolvenbrisander::uddf::kDocumentKind>(argc, argv);
}
