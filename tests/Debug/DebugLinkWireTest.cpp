// The link's stream: commands joined across reads however they are cut, and
// packets that lie about their size skipped without reading past what came.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Debug/DebugLinkWire.h"

namespace {

// Packs each value low byte first, four bytes a word, and zero-fills up to `pad_to`; a longer
// result is never cut. Words({kDebugTag, 44, 1}, 44) gives 12 bytes of words and 32 zeros, one
// full command.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words, size_t pad_to = 0) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  if (out.size() < pad_to) out.resize(pad_to, 0);
  return out;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The units of a stream fed in reads of `piece` bytes: "C<command>", "P<size>" or "D".
std::vector<std::string> Units(const std::vector<uint8_t>& stream, size_t piece) {
  DebugLinkParser parser;
  std::vector<std::string> out;
  DebugUnit unit;
  for (size_t at = 0; at < stream.size(); at += piece) {
    parser.Feed(stream.data() + at, std::min(piece, stream.size() - at));
    // One read can complete several units, so the parser is drained before the next piece goes in;
    // a read that completes none just leaves the loop at once.
    while (parser.Next(&unit)) {
      // A command unit keeps its header, so its number is the third word, at byte 8. A packet unit
      // holds the payload alone: the 15 bytes of `framed` come out as P3.
      if (unit.kind == DebugUnitKind::Command) out.push_back("C" + std::to_string(Debug_ReadU32(unit.bytes.data() + 8)));
      else if (unit.kind == DebugUnitKind::Packet) out.push_back("P" + std::to_string(unit.bytes.size()));
      else out.push_back("D");
    }
  }
  return out;
}

TEST(DebugLinkWire, StreamsSplitAlikeHoweverTheyAreCut) {
  const auto status = Words({kDebugTag, 44, 1}, 44);
  // The fourth word is the length of the whole list in bytes: eight words make 32, fewer than the
  // 44 in the second word. The sixth word counts the ids after it.
  const auto instances = Words({kDebugTag, 44, 7, 32, 0, 2, 100001, 100002});
  const auto framed = Join({Words({0xdeadc0deu, 12, 3}), {'a', 'b', 'c'}});
  struct Case {
    const char* name;
    std::vector<uint8_t> stream;
    std::vector<std::string> units;
    bool whole_only = false;  // dropped bytes take what is held, so cuts change what follows
  } cases[] = {
      {"two commands and a packet", Join({status, instances, framed, status}), {"C1", "C7", "P3", "C1"}},
      {"a list shorter than 44 bytes", Join({Words({kDebugTag, 44, 7, 24, 0, 0}), status}), {"C7", "C1"}},
      {"an oversized list length is skipped as 44 bytes", Join({Words({kDebugTag, 44, 9, 0xFFFFFFF0u}, 44), status}),
       {"D", "C1"}},
      {"a length shorter than the header", Join({Words({kDebugTag, 44, 11, 3}, 44), status}), {"D", "C1"}},
      {"an unknown command is a 44-byte packet", Join({Words({kDebugTag, 44, 12}, 44), status}), {"C12", "C1"}},
      {"bytes that start nothing go whole", Join({{'x', 'y'}, status}), {"D"}, true},
      {"a framed packet too large to hold", Join({Words({0xdeadc0deu, 12, 0x7FFFFFFF}), status}), {"D"}, true},
  };
  // 43 is one byte short of a plain command, so its end always falls into a later read. The last
  // size feeds the whole stream at once, the only cut the `whole_only` rows get.
  for (const Case& c : cases)
    for (size_t piece : {size_t{1}, size_t{5}, size_t{43}, c.stream.size()})
      if (!c.whole_only || piece == c.stream.size()) {
        EXPECT_EQ(Units(c.stream, piece), c.units) << c.name << ", reads of " << piece;
      }
}

TEST(DebugLinkWire, ListsReadOnlyWhatArrived) {
  // `ids` is what can be read from the seventh word on, limited by both the count in the sixth and
  // the bytes present: a count of 0xFFFFFFFF over 32 bytes gives (32 - 24) / 4 = 2.
  struct Case {
    const char* name;
    std::vector<uint8_t> packet;
    size_t ids;
    size_t evaluations;
  } cases[] = {
      {"count past the list", Words({kDebugTag, 44, 7, 0, 0, 0xFFFFFFFFu, 1, 2}), 2, 0},
      {"no count", Words({kDebugTag, 44, 7, 0, 0}), 0, 0},
      {"a string past the packet", Join({Words({kDebugTag, 44, 9, 0, 0, 1, 7, 0x7FFFFFFF}), {'1', 0}}), 1, 0},
      {"an empty string length", Words({kDebugTag, 44, 9, 0, 0, 1, 7, 0}), 1, 0},
      {"one whole expression", Join({Words({kDebugTag, 44, 9, 0, 0, 1, 7, 4}), {'1', '+', '2', 0}}), 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Debug_ReadWordList(c.packet.data(), c.packet.size()).size(), c.ids) << c.name;
    const auto evaluations = Debug_ReadEvaluations(c.packet.data(), c.packet.size());
    EXPECT_EQ(evaluations.size(), c.evaluations) << c.name;
    if (!evaluations.empty()) {
      // The string length of 4 includes the closing zero, which the text leaves out.
      EXPECT_EQ(evaluations[0].text, "1+2") << c.name;
    }
  }
}

}  // namespace
