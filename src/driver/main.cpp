#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "platform/posix_clock.hpp"
#include "platform/posix_console.hpp"
#include "platform/posix_files.hpp"
#include "platform/posix_process.hpp"

int main(int argc, char** argv) {
  using namespace kolvenbrisander;
  platform::installSignalHandling();
  platform::PosixConsole console;
  platform::PosixFileSystem files;
  platform::PosixClock clock;
  platform::Platform services{console, files, clock};
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return runConversion(services, arguments);
}
