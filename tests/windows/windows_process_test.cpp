#include "platform/windows/process.hpp"

#include <gtest/gtest.h>

namespace kolvenbrisander::platform {
namespace {

TEST(WindowsCommandLine, ParametersAreWhatFollowsTheProgramsName) {
  struct Case {
    std::wstring_view commandLine;
    std::wstring_view parameters;
  };
  const Case cases[] = {
      {L"kolvenbrisander.exe", L""},
      {L"kolvenbrisander -e", L" -e"},
      {L"C:\\Tools\\kolvenbrisander.exe\t-e", L"\t-e"},
      {L"\"C:\\Program Files\\kolvenbrisander.exe\" -e", L" -e"},
      {L"\"C:\\Program Files\\kolvenbrisander.exe\"-e", L"-e"},
      {L"kolvenbrisander \"-e\"", L" \"-e\""},  // quotes are kept for the words to refuse
      {L"kolvenbrisander -e -e", L" -e -e"},
      {L"\"unclosed -e", L""},
      {L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parametersOf(c.commandLine), c.parameters) << std::string(c.commandLine.begin(), c.commandLine.end());
  }
}

}  // namespace
}  // namespace kolvenbrisander::platform
