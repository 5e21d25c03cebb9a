// One conversion in memory with the tests' fixed clock, for comparing the
// WebAssembly build with this one byte for byte:
//
//   kolven_fixed_clock_run LOGBOOK_FILE NAME de|en OUT_DIR [FORMAT]
//
// The logbook file's bytes are the only file, under NAME, and NAME is the
// line typed at the prompt; LOGBOOK_FILE "-" leaves no file at all. OUT_DIR receives stdout,
// stderr, exit (the exit code as text) and, when a document was written, document: of the kind of
// kDocumentKinds whose format (udcf, uddf) is FORMAT, UDCF without one.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "driver/document_kinds.hpp"
#include "driver/driver.hpp"
#include "in_memory_run.hpp"
#include "udcf/udcf.hpp"

namespace {

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

// The kind of kDocumentKinds whose format the sixth argument gives, UDCF
// without one; none for another text.
const kolvenbrisander::DocumentKind* chosenKind(int argc, char** argv) {
  if (argc != 6) {
    return &kolvenbrisander::udcf::kDocumentKind;
  }
  for (const kolvenbrisander::DocumentKind* kind : kolvenbrisander::kDocumentKinds) {
    if (kind->format == argv[5]) {
      return kind;
    }
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kolvenbrisander;
  const DocumentKind* const chosen = chosenKind(argc, argv);
  if ((argc != 5 && argc != 6) || chosen == nullptr ||
      (std::string(argv[3]) != "de" && std::string(argv[3]) != "en")) {
    std::cerr << "usage: kolven_fixed_clock_run LOGBOOK_FILE NAME de|en OUT_DIR [udcf|uddf]\n";
    return 2;
  }
  const DocumentKind& kind = *chosen;
  const std::string name = argv[2];
  const std::string outDir = argv[4];
  test_support::InMemoryRun run;
  if (std::string(argv[1]) != "-") {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::cerr << "kolven_fixed_clock_run: cannot read " << argv[1] << "\n";
      return 2;
    }
    run.files.files[name].assign(std::istreambuf_iterator<char>(in), {});
  }
  run.console.input = name + "\n";
  run.run(
      std::string(argv[3]) == "en" ? std::vector<std::string>{"-e"} : std::vector<std::string>{},
      kind);

  bool written = writeFile(outDir + "/stdout", run.console.screen) &&
                 writeFile(outDir + "/stderr", run.console.diagnostics) &&
                 writeFile(outDir + "/exit", std::to_string(run.exitCode));
  const std::string documentPath = derivePaths(name, kind).documentPath;
  if (documentPath != name) {
    if (const auto document = run.file(documentPath)) {
      written = written && writeFile(outDir + "/document", *document);
    }
  }
  if (!written) {
    std::cerr << "kolven_fixed_clock_run: cannot write into " << outDir << "\n";
    return 2;
  }
  return 0;
}
