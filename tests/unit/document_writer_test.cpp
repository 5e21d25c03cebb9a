#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "udcf/document_writer.hpp"

namespace kolvenbrisander::udcf {
namespace {

constexpr std::size_t kBlock = DocumentWriter::kBlockSize;

// What the writer handed to its output file.
struct Handed {
  std::vector<std::string> writes;
  int commits = 0;
};

class RecordingFile : public platform::OutputFile {
 public:
  explicit RecordingFile(std::shared_ptr<Handed> handed) : handed_(std::move(handed)) {}
  void write(std::string_view bytes) override { handed_->writes.emplace_back(bytes); }
  void commit() override { ++handed_->commits; }

 private:
  std::shared_ptr<Handed> handed_;
};

// A text of `size` bytes that differs from every other of its length in
// where it starts, so that a lost, doubled or shifted piece shows.
std::string piece(std::size_t size, std::size_t seed) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) {
    text[i] = static_cast<char>('a' + (seed * 7 + i) % 26);
  }
  return text;
}

// One way of adding text: whole appends, or fixed-size copies into room()
// of which only a part is taken.
struct Step {
  std::size_t size;
  bool throughRoom;
};

struct WriterCase {
  const char* name;
  std::vector<Step> steps;
};

std::vector<Step> repeated(Step step, std::size_t count) { return std::vector<Step>(count, step); }

std::vector<Step> joined(std::vector<std::vector<Step>> parts) {
  std::vector<Step> steps;
  for (const auto& part : parts) {
    steps.insert(steps.end(), part.begin(), part.end());
  }
  return steps;
}

// The writer hands on blocks of exactly kBlockSize bytes, the last one
// excepted, and their bytes are the text added, in order, whichever way and
// in whatever sizes it was added, and wherever a block ends within it.
TEST(DocumentWriter, HandsOnWholeBlocksHoldingExactlyTheTextAdded) {
  const WriterCase cases[] = {
      {.name = "nothing", .steps = {}},
      {.name = "less than a block",
       .steps = {{.size = 37, .throughRoom = false}, {.size = 2, .throughRoom = false}}},
      {.name = "one append that fills the block exactly",
       .steps = {{.size = kBlock, .throughRoom = false}}},
      {.name = "the block filled exactly after a short text",
       .steps = {{.size = 100, .throughRoom = false},
                 {.size = kBlock - 100, .throughRoom = false}}},
      {.name = "one byte short of the block, then two",
       .steps = {{.size = kBlock - 1, .throughRoom = false}, {.size = 2, .throughRoom = false}}},
      {.name = "one append of two and a half blocks",
       .steps = {{.size = 10, .throughRoom = false},
                 {.size = kBlock * 5 / 2, .throughRoom = false}}},
      {.name = "short lines across three blocks",
       .steps = repeated({.size = 37, .throughRoom = false}, 3 * kBlock / 37 + 5)},
      {.name = "room pieces across three blocks",
       .steps = repeated({.size = 23, .throughRoom = true}, 3 * kBlock / 23 + 9)},
      {.name = "room pieces that end exactly on the block",
       .steps = joined({{{.size = kBlock - 48, .throughRoom = false}},
                        repeated({.size = 24, .throughRoom = true}, 3)})},
      {.name = "appends and room pieces mixed",
       .steps = joined({repeated({.size = 61, .throughRoom = false}, 3000),
                        repeated({.size = 23, .throughRoom = true}, 9000),
                        repeated({.size = 1000, .throughRoom = false}, 300),
                        repeated({.size = 4096, .throughRoom = true}, 100)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto handed = std::make_shared<Handed>();
    DocumentWriter writer;
    writer.reserve();
    writer.create(std::make_unique<RecordingFile>(handed));
    std::string expected;
    std::size_t seed = 0;
    for (const Step& step : c.steps) {
      const std::string text = piece(step.size, ++seed);
      if (step.throughRoom) {
        // The caller copies a fixed-size slot and takes only its text.
        const std::span<char> room = writer.room();
        ASSERT_GE(room.size(), DocumentWriter::kRoomSize);
        std::fill_n(room.data(), DocumentWriter::kRoomSize, '#');
        std::copy(text.begin(), text.end(), room.data());
        writer.added(text.size());
      } else {
        writer.append(text);
      }
      expected += text;
    }
    writer.finish();

    EXPECT_EQ(handed->commits, 1);
    std::string written;
    for (std::size_t i = 0; i < handed->writes.size(); ++i) {
      if (i + 1 < handed->writes.size()) {
        EXPECT_EQ(handed->writes[i].size(), kBlock) << "write " << i;
      }
      EXPECT_FALSE(handed->writes[i].empty()) << "write " << i;
      written += handed->writes[i];
    }
    ASSERT_EQ(written.size(), expected.size());
    const auto differ = std::mismatch(written.begin(), written.end(), expected.begin());
    EXPECT_TRUE(differ.first == written.end())
        << "first difference at byte " << (differ.first - written.begin());
  }
}

// A document given up before finish() is never committed, whether abandoned
// or only destroyed, and however much of it was already handed on.
TEST(DocumentWriter, AnUnfinishedDocumentIsNeverCommitted) {
  for (const bool abandonFirst : {true, false}) {
    auto handed = std::make_shared<Handed>();
    {
      DocumentWriter writer;
      writer.reserve();
      writer.create(std::make_unique<RecordingFile>(handed));
      writer.append(piece(kBlock + 10, 1));
      if (abandonFirst) {
        writer.abandon();
      }
    }
    EXPECT_EQ(handed->commits, 0) << (abandonFirst ? "abandoned" : "destroyed");
    EXPECT_EQ(handed->writes.size(), 1u) << "the full block was handed on, the rest not";
  }
}

// After the last whole dive the text up to its mark can still be had: the
// bytes handed on up to the mark, then unhandedWholeDives(); every mark is
// kept in the list, wherever a block ends beside it.
TEST(DocumentWriter, KeepsTheTextUpToTheLastMarkWhereverBlocksEnd) {
  struct MarkCase {
    const char* name;
    std::vector<std::size_t> pieces;  // text added, with a mark after each piece
    std::size_t after;                // text added after the last mark
  };
  const MarkCase cases[] = {
      {"nothing handed on yet", {300, 4000}, 500},
      {"the mark in the block still held", {kBlock + 10, 700}, 30},
      {"the mark in a block handed on", {kBlock - 20}, kBlock + 100},
      {"the mark exactly at a block's end", {kBlock}, 10},
      {"no mark after the first", {0}, 3 * kBlock},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto handed = std::make_shared<Handed>();
    std::vector<std::uint64_t> marks;
    DocumentWriter writer;
    writer.reserve();
    writer.create(std::make_unique<RecordingFile>(handed));
    writer.keepMarks(&marks);
    std::string text;
    std::vector<std::uint64_t> expectedMarks;
    std::size_t seed = 0;
    for (const std::size_t size : c.pieces) {
      text += piece(size, ++seed);
      writer.append(text.substr(text.size() - size));
      writer.markWholeDives();
      expectedMarks.push_back(text.size());
    }
    writer.append(piece(c.after, ++seed));
    EXPECT_EQ(writer.length(), text.size() + c.after);
    EXPECT_EQ(marks, expectedMarks);
    EXPECT_EQ(writer.wholeDivesLength(), text.size());

    std::string written;
    for (const auto& write : handed->writes) {
      written += write;
    }
    const std::string upToMark = written.substr(0, std::min(written.size(), text.size())) +
                                 std::string(writer.unhandedWholeDives());
    EXPECT_EQ(upToMark, text);
    writer.abandon();
  }
}

}  // namespace
}  // namespace kolvenbrisander::udcf
