#include "fault_support.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace kolvenbrisander::fault {

namespace {

constexpr uid_t kNobody = 65534;

[[noreturn]] void failed(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::uint64_t digest(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char byte : bytes) {
    hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
  }
  return hash;
}

std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void closeDescriptor(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// In the child between fork and exec only async-signal-safe calls are made.
// A failure is handed to the parent as the error number on `status`.
[[noreturn]] void abandonChild(int status) {
  const int error = errno;
  [[maybe_unused]] const ssize_t ignored = ::write(status, &error, sizeof error);
  ::_exit(127);
}

// The test's environment with the entries of `added` put in, each replacing
// an entry of the same name.
std::vector<std::string> environmentWith(const std::vector<std::string>& added) {
  const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view name = nameOf(*entry);
    if (std::none_of(added.begin(), added.end(),
                     [&](const std::string& other) { return nameOf(other) == name; })) {
      entries.emplace_back(*entry);
    }
  }
  entries.insert(entries.end(), added.begin(), added.end());
  return entries;
}

[[noreturn]] void startChild(const std::filesystem::path& directory, const LaunchOptions& options,
                             const std::array<int, 2>& input, const std::array<int, 2>& output,
                             const std::array<int, 2>& errors, int status,
                             const std::vector<char*>& argv, const std::vector<char*>& envp) {
  if (::dup2(input[0], STDIN_FILENO) < 0 || ::dup2(output[1], STDOUT_FILENO) < 0 ||
      ::dup2(errors[1], STDERR_FILENO) < 0) {
    abandonChild(status);
  }
  if (::chdir(directory.c_str()) != 0) {
    abandonChild(status);
  }
  if (options.unprivileged &&
      (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
    abandonChild(status);
  }
  // The program must set up its own signal handling; it inherits none of ours.
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(argv[0], argv.data(), envp.data());
  abandonChild(status);
}

}  // namespace

std::filesystem::path programUnderTest() { return KOLVEN_PROGRAM; }

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kolven-fault-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    failed("mkdtemp");
  }
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::write(std::string_view name, std::string_view bytes) const {
  std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) {
    throw std::runtime_error("cannot write " + (path_ / name).string());
  }
}

std::string ScratchDirectory::read(std::string_view name) const { return readWholeFile(path_ / name); }

std::string ScratchDirectory::describe() const {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0) {
      failed("lstat " + entry.path().string());
    }
    std::ostringstream text;
    text << std::oct << (info.st_mode & 07777) << std::dec << ' ';
    if (S_ISREG(info.st_mode)) {
      text << "file, " << info.st_size << " bytes, digest " << std::hex
           << digest(readWholeFile(entry.path()));
    } else if (S_ISDIR(info.st_mode)) {
      text << "directory";
    } else if (S_ISLNK(info.st_mode)) {
      text << "link to " << std::filesystem::read_symlink(entry.path()).string();
    } else {
      text << "other";
    }
    // lexically: relative() would resolve a link and list it under its target
    entries[entry.path().lexically_relative(path_).string()] = text.str();
  }
  std::string all;
  for (const auto& [name, what] : entries) {
    all += name + ": " + what + "\n";
  }
  return all;
}

std::vector<std::string> ScratchDirectory::names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string describe(const Outcome& outcome) {
  std::ostringstream text;
  if (outcome.timedOut) {
    text << "killed after the deadline; ";
  }
  if (outcome.exitCode) {
    text << "exit " << *outcome.exitCode;
  } else {
    text << "ended by signal " << outcome.signal;
  }
  std::string output = outcome.output;
  if (output.size() > 2000) {
    output = "..." + output.substr(output.size() - 2000);
  }
  text << "\n--- standard output:\n" << output << "\n--- standard error:\n" << outcome.errors;
  return text.str();
}

RunningProgram::RunningProgram(const std::filesystem::path& directory, const LaunchOptions& options)
    : deadline_(std::chrono::steady_clock::now() + kDeadline) {
  // A program that is gone must show as a failed write here, not end the test.
  ::signal(SIGPIPE, SIG_IGN);

  std::array<int, 2> input{}, output{}, errors{}, status{};
  for (auto* ends : {&input, &output, &errors, &status}) {
    if (::pipe2(ends->data(), O_CLOEXEC) != 0) {
      failed("pipe2");
    }
  }
  if (options.outputPipeSize && ::fcntl(output[1], F_SETPIPE_SZ, *options.outputPipeSize) < 0) {
    failed("F_SETPIPE_SZ");
  }

  std::vector<std::string> words = {options.program.value_or(programUnderTest()).string()};
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> environment = environmentWith(options.environment);
  std::vector<char*> envp;
  for (std::string& entry : environment) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) {
    failed("fork");
  }
  if (pid_ == 0) {
    startChild(directory, options, input, output, errors, status[1], argv, envp);
  }

  ::close(input[0]);
  ::close(output[1]);
  ::close(errors[1]);
  ::close(status[1]);
  input_ = input[1];
  output_ = output[0];
  errors_ = errors[0];

  int error = 0;
  ssize_t got = 0;
  do {
    got = ::read(status[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(status[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    launchError_ = error;
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    closeDescriptor(input_);
    closeDescriptor(output_);
    closeDescriptor(errors_);
    return;
  }
  ::fcntl(output_, F_SETFL, O_NONBLOCK);
  ::fcntl(errors_, F_SETFL, O_NONBLOCK);
}

RunningProgram::~RunningProgram() {
  closeDescriptor(input_);
  closeDescriptor(output_);
  closeDescriptor(errors_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void RunningProgram::type(std::string_view text) {
  while (!text.empty() && input_ >= 0) {
    const ssize_t written = ::write(input_, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;  // the program is gone or no longer reads; its outcome will tell
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void RunningProgram::endInput() { closeDescriptor(input_); }

bool RunningProgram::pump(std::chrono::steady_clock::time_point until) {
  std::array<pollfd, 2> streams{};
  std::array<std::pair<int*, std::string*>, 2> targets = {
      std::pair{&output_, &outcome_.output}, std::pair{&errors_, &outcome_.errors}};
  nfds_t count = 0;
  std::array<std::size_t, 2> which{};
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (*targets[i].first >= 0) {
      streams[count] = {*targets[i].first, POLLIN, 0};
      which[count] = i;
      ++count;
    }
  }
  if (count == 0) {
    return false;
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
  const int ready = ::poll(streams.data(), count, static_cast<int>(std::max<std::int64_t>(0, left.count())));
  if (ready < 0 && errno != EINTR) {
    failed("poll");
  }
  for (nfds_t i = 0; i < count && ready > 0; ++i) {
    if (streams[i].revents == 0) {
      continue;
    }
    auto& [fd, text] = targets[which[i]];
    std::array<char, 65536> buffer{};
    const ssize_t got = ::read(*fd, buffer.data(), buffer.size());
    if (got > 0) {
      text->append(buffer.data(), static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      closeDescriptor(*fd);
    }
  }
  return true;
}

bool RunningProgram::awaitOutput(std::string_view text) {
  while (outcome_.output.find(text) == std::string::npos) {
    if (output_ < 0 || std::chrono::steady_clock::now() >= deadline_ || !pump(deadline_)) {
      return false;
    }
  }
  return true;
}

void RunningProgram::closeOutputAfter(std::size_t count) {
  while (outcome_.output.size() < count && output_ >= 0 &&
         std::chrono::steady_clock::now() < deadline_) {
    pump(deadline_);
  }
  closeDescriptor(output_);
}

void RunningProgram::interrupt() {
  if (pid_ > 0) {
    ::kill(pid_, SIGINT);
  }
}

Outcome RunningProgram::finish() {
  endInput();
  while (std::chrono::steady_clock::now() < deadline_ && pump(deadline_)) {
  }
  if (pid_ > 0) {
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (done == 0) {
      outcome_.timedOut = true;
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    if (WIFEXITED(status)) {
      outcome_.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      outcome_.signal = WTERMSIG(status);
    }
  }
  closeDescriptor(output_);
  closeDescriptor(errors_);
  return outcome_;
}

Outcome runProgram(const std::filesystem::path& directory, std::string_view typed,
                   const LaunchOptions& options) {
  RunningProgram program(directory, options);
  if (program.launchError() != 0) {
    throw std::system_error(program.launchError(), std::generic_category(),
                            "cannot start " + options.program.value_or(programUnderTest()).string());
  }
  program.type(typed);
  return program.finish();
}

std::string runtimeErrorReport(int number, std::string_view location) {
  std::array<char, 8> digits{};
  std::snprintf(digits.data(), digits.size(), "%03d", number);
  return "Runtime error " + std::string(digits.data()) + " at " + std::string(location) + ".\r\n";
}

bool endsWithRuntimeError(std::string_view output, int number) {
  const std::string expected = runtimeErrorReport(number, "HHHH:HHHH");
  if (output.size() < expected.size()) {
    return false;
  }
  const std::string_view tail = output.substr(output.size() - expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const bool matches = expected[i] == 'H' ? std::isxdigit(static_cast<unsigned char>(tail[i])) &&
                                                  !std::islower(static_cast<unsigned char>(tail[i]))
                                            : tail[i] == expected[i];
    if (!matches) {
      return false;
    }
  }
  return true;
}

FixtureLogbook buildFixture(const std::vector<testing::Dive>& dives) {
  FixtureLogbook fixture;
  const auto count = static_cast<std::uint16_t>(dives.size());
  testing::LogbookBuilder builder;
  builder.announce(count);
  for (const testing::Dive& dive : dives) {
    builder.add(dive);
    fixture.diveEnds.push_back(builder.build().size());
  }
  fixture.bytes = builder.build();
  return fixture;
}

std::string bulkyLogbook(int dives, int samplesPerDive) {
  testing::LogbookBuilder builder;
  for (int i = 0; i < dives; ++i) {
    testing::Dive dive;
    dive.place = "Wall " + std::to_string(i + 1);
    dive.samples = testing::plausibleProfile(samplesPerDive, 35.0, static_cast<unsigned>(i));
    builder.add(dive);
  }
  return builder.build();
}

}  // namespace kolvenbrisander::fault
