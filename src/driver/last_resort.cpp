/*
 * Turns a failure that escaped the run into fixed text and sends it out through the function
 * pointers in LastResortCalls. Control passes from terminateAsOutOfMemory to reportLastResort,
 * which takes its words from describeLastResort and hands each piece to writeFixed. The overloads
 * without a language pass English on.
 */
#include <cstdlib>
#include <exception>
#include <new>
#include <string_view>

#include "driver/driver.hpp"
#include "driver/texts.hpp"

namespace kolvenbrisander {

std::string_view describeLastResort(std::exception_ptr failure, Language language) noexcept {
  if (failure) {
    try {
      // Rethrowing reveals the type behind the pointer. The empty bad_alloc handler falls through
      // to the out-of-memory text, where a null pointer also ends up.
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
    } catch (...) {
      return texts::kUnexpectedException;
    }
  }
  return texts::kOutOfMemory.in(language);
}

std::string_view describeLastResort(std::exception_ptr failure) noexcept {
  return describeLastResort(failure, Language::english);
}

void writeFixed(const LastResortCalls& calls, StandardStream stream,
                std::string_view text) noexcept {
  while (!text.empty()) {
    const std::size_t written = calls.writeSome(stream, text);
    // A stream that takes nothing ends the loop, which would otherwise spin for ever on the same
    // text.
    if (written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

void reportLastResort(const LastResortCalls& calls, std::string_view diagnosticPrefix,
                      std::exception_ptr failure, Language language) noexcept {
  writeFixed(calls, StandardStream::output, texts::kLastResortReport);
  writeFixed(calls, StandardStream::error, diagnosticPrefix);
  writeFixed(calls, StandardStream::error, describeLastResort(failure, language));
  writeFixed(calls, StandardStream::error, calls.lineEnd);
}

void reportLastResort(const LastResortCalls& calls, std::string_view diagnosticPrefix,
                      std::exception_ptr failure) noexcept {
  reportLastResort(calls, diagnosticPrefix, failure, Language::english);
}

void terminateAsOutOfMemory(const LastResortCalls& calls, std::string_view diagnosticPrefix,
                            Language language) noexcept {
  // With no exception being handled, current_exception gives null, which is reported as out of
  // memory.
  reportLastResort(calls, diagnosticPrefix, std::current_exception(), language);
  calls.endProcess(kExitOutOfMemory);
  std::abort();  // endProcess does not return
}

void terminateAsOutOfMemory(const LastResortCalls& calls,
                            std::string_view diagnosticPrefix) noexcept {
  terminateAsOutOfMemory(calls, diagnosticPrefix, Language::english);
}

}  // namespace kolvenbrisander
