// Times commands against each other in turns, for the benchmark script.
//
//   kolven_time_pairs RUNS WARMUP [--remove FILE]... -- NAME STDIN STDOUT PROGRAM [ARG...]
//                                                    [-- NAME STDIN STDOUT PROGRAM [ARG...]]...
//
// Each round runs every command once, in turns (round r begins with command
// r mod n, so no command always runs first), and prints one line: the wall,
// user and system seconds of every command, three columns each, in the order
// given. A ratio of two columns taken
// line by line compares runs made at nearly the same moment, which keeps it
// steady on a machine whose speed drifts. Before each run the --remove files
// are deleted, untimed, so that every run writes a new file. The program is
// started directly, its standard input and output opened on STDIN and STDOUT
// ("-" for /dev/null), so no shell's start-up is in the figures. WARMUP
// rounds run first and are not printed. Exits 1 when a command fails.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Command {
  std::string name;
  std::string input;
  std::string output;
  std::vector<char*> argv;  // ends with a null pointer
};

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

const char* deviceFor(const std::string& path) { return path == "-" ? "/dev/null" : path.c_str(); }

struct Times {
  double wall = -1;  // negative when the run failed
  double user = 0;
  double system = 0;
};

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

Times timeRun(const Command& command) {
  const double start = now();
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(deviceFor(command.input), O_RDONLY);
    const int out = open(deviceFor(command.output), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) {
      _exit(126);
    }
    close(in);
    close(out);
    execvp(command.argv[0], command.argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) {
    return {};
  }
  const double wall = now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "kolven_time_pairs: %s failed (status %d)\n", command.name.c_str(),
                 status);
    return {};
  }
  return {wall, seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

int usage() {
  std::fprintf(stderr,
               "usage: kolven_time_pairs RUNS WARMUP [--remove FILE]... -- NAME STDIN STDOUT "
               "PROGRAM [ARG...] [-- NAME STDIN STDOUT PROGRAM [ARG...]]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    return usage();
  }
  const int runs = std::atoi(argv[1]);
  const int warmup = std::atoi(argv[2]);
  if (runs < 1 || warmup < 0) {
    return usage();
  }
  std::vector<std::string> removed;
  int next = 3;
  for (; next < argc && std::string_view(argv[next]) != "--"; ++next) {
    if (std::string_view(argv[next]) != "--remove" || next + 1 >= argc) {
      return usage();
    }
    removed.emplace_back(argv[++next]);
  }
  std::vector<Command> commands;
  while (next < argc) {  // argv[next] is "--"
    ++next;
    if (argc - next < 4) {
      return usage();
    }
    Command command{argv[next], argv[next + 1], argv[next + 2], {}};
    for (next += 3; next < argc && std::string_view(argv[next]) != "--"; ++next) {
      command.argv.push_back(argv[next]);
    }
    command.argv.push_back(nullptr);
    commands.push_back(std::move(command));
  }
  if (commands.empty()) {
    return usage();
  }

  const std::size_t count = commands.size();
  std::vector<Times> times(count);
  for (int round = -warmup; round < runs; ++round) {
    for (std::size_t turn = 0; turn < count; ++turn) {
      const std::size_t index = (static_cast<std::size_t>(round + warmup) + turn) % count;
      for (const std::string& path : removed) {
        unlink(path.c_str());
      }
      times[index] = timeRun(commands[index]);
      if (times[index].wall < 0) {
        return 1;
      }
    }
    if (round >= 0) {
      for (std::size_t index = 0; index < count; ++index) {
        const Times& t = times[index];
        std::printf("%s%.6f %.6f %.6f", index == 0 ? "" : " ", t.wall, t.user, t.system);
      }
      std::printf("\n");
    }
  }
  return 0;
}
