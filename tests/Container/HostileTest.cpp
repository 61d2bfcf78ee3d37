// Hostile containers: every truncation, lying sizes and offsets pointing
// anywhere fail cleanly (an error text, no read outside the data; the
// sanitizers watch the rest).
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "LoaderTest.h"
#include "Run/LoadGame.h"
#include "Runner/ProcessState.h"
#include "Runner/StartUp.h"
#include "TestUtil.h"
#include "libcontainer/ContainerReader.h"
#include "libcontainer/ContainerWriter.h"

namespace {

std::vector<uint8_t> Fixture() {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(container::Container_WriteFromFile(testutil::SourceDir() + "/tests/Container/fixtures/all_chunks.json",
                                                 bytes, error))
      << error;
  return bytes;
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Reads the bytes; returns whether it succeeded and the error text.
bool TryRead(const std::vector<uint8_t>& b, std::string& error) {
  json_object* desc = nullptr;
  // A copy of exactly the given size, so that the sanitizer sees any read past it.
  std::vector<uint8_t> exact(b);
  bool ok = container::Container_Read(exact.data(), exact.size(), {}, &desc, nullptr, error);
  if (desc) json_object_put(desc);
  return ok;
}

TEST(Hostile, EveryTruncationFails) {
  std::vector<uint8_t> full = Fixture();
  for (size_t len = 0; len < full.size(); len++) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(len));
    std::string error;
    EXPECT_FALSE(TryRead(cut, error)) << "length " << len;
    EXPECT_FALSE(error.empty()) << "length " << len;
  }
}

// Truncations whose FORM size was made to agree: the chunk walk and the
// record readers must catch the cut themselves.
TEST(Hostile, TruncationsWithAMatchingFormSizeFail) {
  std::vector<uint8_t> full = Fixture();
  for (size_t len = 8; len < full.size(); len++) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(len));
    PutU32(cut, 4, static_cast<uint32_t>(len - 8));
    std::string error;
    bool ok = TryRead(cut, error);
    // A cut exactly between chunks leaves a shorter, valid container.
    if (ok) continue;
    EXPECT_FALSE(error.empty()) << "length " << len;
  }
}

TEST(Hostile, LyingFormSize) {
  std::vector<uint8_t> b = Fixture();
  for (uint32_t size : {0u, static_cast<uint32_t>(b.size()), static_cast<uint32_t>(b.size() - 9), 0xFFFFFFFFu}) {
    std::vector<uint8_t> c(b);
    PutU32(c, 4, size);
    std::string error;
    EXPECT_FALSE(TryRead(c, error)) << size;
    EXPECT_NE(error.find("FORM size"), std::string::npos) << error;
  }
}

TEST(Hostile, LyingChunkSize) {
  std::vector<uint8_t> b = Fixture();
  PutU32(b, 12, 0x7FFFFFFF);  // GEN8's size
  std::string error;
  EXPECT_FALSE(TryRead(b, error));
  EXPECT_NE(error.find("chunk \"GEN8\" at 8 claims"), std::string::npos) << error;
}

TEST(Hostile, NotAContainer) {
  std::string error;
  EXPECT_FALSE(TryRead({'R', 'I', 'F', 'F', 0, 0, 0, 0}, error));
  EXPECT_NE(error.find("does not start with \"FORM\""), std::string::npos) << error;
  EXPECT_FALSE(TryRead({}, error));
  EXPECT_NE(error.find("shorter than the FORM header"), std::string::npos) << error;
}

// The fixture as the runner can run it: byte code with the variable and the
// function occurrences where the description puts them, and a function the
// runner knows.
std::vector<uint8_t> RunnableFixture() {
  std::string json = testutil::ReadFile(testutil::SourceDir() + "/tests/Container/fixtures/all_chunks.json");
  const struct {
    std::string from, to;
  } edits[] = {{"00000000 11111111 22222222 33333333", "ffff05c0 000000a0 010002da 00000000"},
               {"44444444 e0000000 66666666 77777777", "ffff05c0 000000a0 010002da 00000000"},
               {"\"show_message\"", "\"test_builtin\""}};
  for (const auto& e : edits) {
    size_t at = json.find(e.from);
    EXPECT_NE(at, std::string::npos) << e.from;
    if (at != std::string::npos) json.replace(at, e.from.size(), e.to);
  }
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(container::Container_WriteFromText(json, testutil::SourceDir() + "/tests/Container/fixtures", bytes,
                                                 error))
      << error;
  return bytes;
}

// The runner's own loader, with every module's chunk readers installed.
class HostileRunner : public testutil::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    Runner_InstallModules();
  }
  // A load as a new process makes it: the runner registers its built-ins once.
  bool LoadFresh(const std::vector<uint8_t>& bytes) {
    Runner_ResetProcessState();
    SetUp();
    return Load(bytes);
  }
};

// Every word of the file, in turn, replaced by values that point outside
// the file, at its last bytes, or make counts huge: the runner's loader fails
// with a message or reads within the block (the sanitizers watch the reads).
TEST_F(HostileRunner, EveryWordCorruptedFailsOrReadsInBounds) {
  std::vector<uint8_t> full = RunnableFixture();
  ASSERT_TRUE(Load(full)) << log_;
  const uint32_t n = static_cast<uint32_t>(full.size());
  int failures = 0;
  for (size_t at = 8; at + 4 <= full.size(); at += 4) {
    for (uint32_t v : {n, n - 1, n - 4, 0x7FFFFFFFu, 0xFFFFFFFFu, 2u}) {
      std::vector<uint8_t> c(full);
      PutU32(c, at, v);
      log_.clear();
      if (!LoadFresh(c)) {
        failures++;
        EXPECT_FALSE(LoadGame_LastError().empty()) << "word at " << at << " = " << v << "\n" << log_;
      }
    }
  }
  EXPECT_GT(failures, 100);
}

struct OffsetCase {
  const char* name;
  const char* json;
  size_t word;        // the word to corrupt
  const char* error;  // a part of the expected error
};

// Offsets pointing outside the file name the record they were read for.
const OffsetCase kOffsetCases[] = {
    {"sprite frame", R"({"SPRT": [{"name": "s", "frames": [0]}], "TPAG": [[0,0,0,0,0,0,0,0,0,0,0]]})", 84,
     "SPRT[0]: offset"},
    {"sound name", R"({"SOND": [{"name": "s"}]})", 24, "SOND[0]: bytes"},
    {"list entry", R"({"SOND": [{"name": "s"}]})", 20, "SOND[0]"},
    {"list count", R"({"PATH": [{"name": "p"}]})", 16, "PATH: bytes"},
    {"room instance list", R"({"ROOM": [{"name": "r", "instances": [{}]}]})", 72, "ROOM[0]"},
    {"object event list", R"({"OBJT": [{"name": "o"}]})", 108, "OBJT[0]"},
    {"font glyph count", R"({"FONT": [{"name": "f", "glyphs": [[1,0,0,0,0,0,0]]}]})", 64, "FONT[0].glyphs"},
    {"string length word", R"({"STRG": ["abc"]})", 24, "STRG[0]"},
    {"texture image", R"({"TXTR": [{"image": {"hex": "00"}}]})", 28, "TXTR[0]"},
    {"audio length", R"({"AUDO": [{"hex": "00"}]})", 24, "AUDO[0]"},
    {"variable occurrence", R"({"CODE": [{"name": "c", "bytecode": {"hex": "0000000000000000"}}],
        "VARI": [{"name": "v", "occurrences": [{"code": 0, "at": 0}]}]})", 56, "VARI[0]: occurrence 0"},
};

class OffsetsOutside : public testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetsOutside, FailNamingTheRecord) {
  const OffsetCase& c = GetParam();
  std::vector<uint8_t> b;
  std::string error;
  ASSERT_TRUE(container::Container_WriteFromText(c.json, "", b, error)) << c.name << ": " << error;
  ASSERT_LE(c.word + 4, b.size()) << c.name;
  PutU32(b, c.word, static_cast<uint32_t>(b.size() + 100));
  EXPECT_FALSE(TryRead(b, error)) << c.name;
  EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": got \"" << error << "\"";
}

INSTANTIATE_TEST_SUITE_P(Reader, OffsetsOutside, testing::ValuesIn(kOffsetCases),
                         [](const testing::TestParamInfo<OffsetCase>& i) { return "case" + std::to_string(i.index); });

TEST(Hostile, OccurrenceChainThatLoops) {
  std::vector<uint8_t> b;
  std::string error;
  ASSERT_TRUE(container::Container_WriteFromText(
      R"({"CODE": [{"name": "c", "bytecode": {"hex": "00000000000000000000000000000000"}}],
          "VARI": [{"name": "v", "occurrences": [{"code": 0, "at": 0}, {"code": 0, "at": 8}]}]})",
      "", b, error))
      << error;
  // Entry at 24 (name, length, code from 32); the first link at 36 says +8; make it 0.
  ASSERT_EQ(U32At(b, 36) & 0x1FFFFFFF, 8u);
  PutU32(b, 36, 0);
  EXPECT_FALSE(TryRead(b, error));
  EXPECT_NE(error.find("loops back"), std::string::npos) << error;
}

TEST(Hostile, VariSizeNotAMultipleOf12) {
  std::vector<uint8_t> b;
  std::string error;
  ASSERT_TRUE(container::Container_WriteFromText(R"({"VARI": [], "extra_chunks": []})", "", b, error));
  // An empty VARI is a chunk of size 0; give it 4 bytes of data instead.
  b.insert(b.end(), {0, 0, 0, 0});
  PutU32(b, 12, 4);
  PutU32(b, 4, static_cast<uint32_t>(b.size() - 8));
  EXPECT_FALSE(TryRead(b, error));
  EXPECT_NE(error.find("not a multiple of 12"), std::string::npos) << error;
}

TEST(Hostile, FormdumpExitsWithAnError) {
  testutil::TempDir dir;
  std::vector<uint8_t> b = Fixture();
  b.resize(b.size() / 2);
  testutil::WriteFile(dir.File("cut.win"), std::string(b.begin(), b.end()));
  for (const char* mode : {"", "--json "}) {
    int status = 0;
    std::string out = testutil::RunCommand(testutil::BuildDir() + "/formdump " + mode + testutil::ShellQuote(dir.File("cut.win")) + " 2>&1", &status);
    EXPECT_NE(status, 0) << mode;
    EXPECT_NE(out.find("FORM size"), std::string::npos) << out;
  }
  int status = 0;
  testutil::RunCommand(testutil::BuildDir() + "/formdump " + testutil::ShellQuote(dir.File("missing.win")) + " 2>/dev/null", &status);
  EXPECT_NE(status, 0);
}

// Devices and folders are refused before any byte is read: /dev/zero never ends.
TEST(Hostile, OnlyRegularFilesAreLoaded) {
  testutil::TempDir dir;
  for (const std::string& path : {std::string("/dev/zero"), dir.path()}) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(container::Container_LoadFile(path, bytes, error)) << path;
    EXPECT_NE(error.find("is not a regular file"), std::string::npos) << path << ": " << error;
    EXPECT_TRUE(bytes.empty()) << path;
  }
  testutil::WriteFile(dir.File("blob.bin"), "abc");
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(container::Container_LoadFile(dir.File("blob.bin"), bytes, error)) << error;
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");
}

}  // namespace
