// Description -> bytes -> description -> bytes gives the same bytes; strings
// are interned once; bad descriptions fail with an error naming the place.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "libcontainer/ContainerReader.h"
#include "libcontainer/ContainerWriter.h"

namespace {

// Checks that the container writer and reader agree, by building bytes from a description, reading
// them back and building again. Build and Rewrite are the two halves of that cycle, used on a full
// fixture file and on a table of small descriptions. Other tests look at string sharing, at the
// error text for bad descriptions, and at the formwrite and formdump programs run as separate
// processes. The library calls report through a bool and an error string, which the tests print on
// failure.
std::string FixtureDir() { return testutil::SourceDir() + "/tests/Container/fixtures"; }

// Little-endian, with the top byte widened before its shift so that values from 0x80 up do not
// overflow int. The caller must make sure that four bytes exist at the position.
uint32_t RoundTripU32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed build is
// thus recorded but still returns, and a caller that depends on the bytes has to check them
// itself.
std::vector<uint8_t> Build(const std::string& json) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(container::Container_WriteFromText(json, FixtureDir(), bytes, error)) << error;
  return bytes;
}

// Reads the bytes back and writes the description again.
std::vector<uint8_t> Rewrite(const std::vector<uint8_t>& bytes, std::string* text = nullptr) {
  std::string json, error;
  // The JSON text is all that passes from this read to the write below, so anything the reader
  // leaves out of the description shows up as a difference in the bytes.
  EXPECT_TRUE(container::Container_ReadToText(bytes.data(), bytes.size(), json, error)) << error;
  // Handed out before the second write, so the caller can print the description even when that
  // write fails.
  if (text) *text = json;
  std::vector<uint8_t> again;
  EXPECT_TRUE(container::Container_WriteFromText(json, "", again, error)) << error;
  return again;
}

TEST(RoundTrip, EveryChunkKindGivesIdenticalBytes) {
  std::vector<uint8_t> first;
  std::string error;
  ASSERT_TRUE(container::Container_WriteFromFile(FixtureDir() + "/all_chunks.json", first, error)) << error;
  EXPECT_EQ(RoundTripU32At(first, 4), first.size() - 8);

  std::vector<container::ChunkInfo> chunks;
  ASSERT_TRUE(container::Container_ListChunks(first.data(), first.size(), chunks, error)) << error;
  std::vector<std::string> tags;
  for (auto& c : chunks) tags.push_back(c.tag);
  // The fixture has to hold every chunk in the library's order, with the extra HELP chunk last. A
  // kind added to Container_ChunkOrder therefore needs an entry in all_chunks.json too, or this
  // comparison fails.
  std::vector<std::string> expected = container::Container_ChunkOrder();
  expected.push_back("HELP");
  EXPECT_EQ(tags, expected);

  std::string text;
  std::vector<uint8_t> second = Rewrite(first, &text);
  // A size mismatch stops the test with both sizes shown; the comparison after it reports only
  // that the contents differ.
  ASSERT_EQ(first.size(), second.size());
  EXPECT_TRUE(first == second) << "the rebuilt container differs";
  // A second cycle is stable too (the description itself is a fixed point).
  std::string text2;
  Rewrite(second, &text2);
  EXPECT_EQ(text, text2);
}

struct RoundCase {
  const char* name;
  const char* json;
};

// CodeTextsAreDetected uses entry 3 by index, so new entries belong after it. Several entries sit
// on an edge. The mask 70 pixels wide needs 9 bytes a row, and its last byte fc holds 6 pixels and
// 2 unused bits (64 + 6 = 70). The path point uses negative zero, infinity and a NaN with a set
// low bit, which survive only if the bits are carried over exactly. Others mix null entries with
// empty lists, which the rebuilt file has to keep apart wherever their bytes differ.
const RoundCase kRoundCases[] = {
    {"version 8 general chunk", R"({"GEN8": {"version": 8, "window_width": 320, "room_order": [2, 0, 1]}})"},
    {"version 5 general chunk", R"({"GEN8": {"version": 5, "words6_9": [1, 2, 3], "room_order": [0]},
        "OBJT": [{"name": "o", "events": {"step": [{"sub": 1, "code": 0}]}}]})"},
    {"version 10 general chunk", R"({"GEN8": {"version": 10, "display_name": "Caption", "room_order": []}})"},
    {"code texts", R"({"SCPT": [{"name": "s", "text": "return 1;"}],
        "OBJT": [{"name": "o", "events": {"create": [{"sub": 0, "text": "x = 1;"}],
                                          "draw": [{"sub": 0, "actions": [{"code": -1, "text": null}, {"id": 604, "text": "y"}]}]}}],
        "ROOM": [{"name": "r", "text": "room_code();", "instances": [{"object": 0, "id": 100001, "text": "inst();"}]}]})"},
    {"events with a missing kind list", R"({"OBJT": [{"name": "o", "events": [[{"sub": 0, "code": 1}], null, []]}]})"},
    {"special floats", R"({"PATH": [{"name": "p", "points": [[-0.0, "bits:0x7f800000", "bits:0x7fc00001"]]}]})"},
    {"sprite masks wider than a row dump", R"({"SPRT": [{"name": "big", "width": 70, "height": 1,
        "masks": [{"hex": "fffffffffffffffffc"}]}]})"},
    {"null and empty entries", R"({"SOND": [], "SPRT": [null], "TXTR": [null, {"flags": 1, "image": null}],
        "DAFL": [{"hex": "0102030405"}, null, {"hex": "ff"}], "STRG": null})"},
    {"custom code page", R"({"FONT": {"fonts": [], "code_page": "identity"}})"},
    {"raw extra chunks and GENL", R"({"GEN8": {"tag": "GENL", "room_order": []},
        "extra_chunks": [{"tag": "ZZZZ", "after": "GEN8", "data": null}, {"tag": "HELP", "after": "GEN8", "data": {"hex": "00"}}]})"},
    {"OPTN image not a PNG", R"({"OPTN": {"image": {"hex": "01020304050607"}}})"},
};

class RoundTripCases : public testing::TestWithParam<RoundCase> {};

TEST_P(RoundTripCases, RebuildsTheSameBytes) {
  const RoundCase& c = GetParam();
  std::vector<uint8_t> first = Build(c.json);
  // Two empty results would compare equal, so a failed build must not reach the comparison.
  ASSERT_FALSE(first.empty()) << c.name;
  std::string text;
  std::vector<uint8_t> second = Rewrite(first, &text);
  EXPECT_TRUE(first == second) << c.name << "\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Descriptions, RoundTripCases, testing::ValuesIn(kRoundCases),
                         [](const testing::TestParamInfo<RoundCase>& i) { return "case" + std::to_string(i.index); });

// The input never states "code_texts", so the reader has to work it out from the bytes. Script,
// event, action, room and instance texts are all in the source description; the instance text is
// the one looked up afterwards. The searches include the space after the colon and so depend on
// how the reader formats its JSON.
TEST(RoundTrip, CodeTextsAreDetected) {
  std::vector<uint8_t> bytes = Build(kRoundCases[3].json);
  std::string text, error;
  ASSERT_TRUE(container::Container_ReadToText(bytes.data(), bytes.size(), text, error)) << error;
  EXPECT_NE(text.find("\"code_texts\": true"), std::string::npos);
  EXPECT_NE(text.find("\"text\": \"inst();\""), std::string::npos);
  // The opposite case: with a plain code index the key must be missing altogether, not present as
  // false.
  bytes = Build(R"({"SCPT": [{"name": "s", "code": 3}]})");
  ASSERT_TRUE(container::Container_ReadToText(bytes.data(), bytes.size(), text, error)) << error;
  EXPECT_EQ(text.find("code_texts"), std::string::npos);
}

// STRG holds each distinct string once, and every reference to a string
// points at that one entry.
TEST(Strings, EachDistinctStringOnce) {
  std::vector<uint8_t> b = Build(R"({
    "SOND": [{"name": "same", "extension": ".wav", "file_name": "same"},
             {"name": "other", "extension": ".wav", "file_name": "same"}],
    "STRG": ["first"]})");
  // SOND: list at 16, records at 28 and 64; STRG after.
  ASSERT_EQ(RoundTripU32At(b, 16), 2u);
  // With two records the count is at 16 and the offsets at 20 and 24. Within a record the name is
  // at +0, the extension at +8 and the file name at +12. Equal offsets, not just equal text, prove
  // that an entry is shared.
  uint32_t r0 = RoundTripU32At(b, 20), r1 = RoundTripU32At(b, 24);
  EXPECT_EQ(RoundTripU32At(b, r0), RoundTripU32At(b, r0 + 12)) << "name and file name of record 0 share one entry";
  EXPECT_EQ(RoundTripU32At(b, r0), RoundTripU32At(b, r1 + 12));
  EXPECT_EQ(RoundTripU32At(b, r0 + 8), RoundTripU32At(b, r1 + 8)) << "\".wav\" interned once";
  json_object* desc = nullptr;
  std::string error;
  // The caller owns desc and releases it with json_object_put. The strg pointer found in it is
  // only borrowed, and the strings are copied into got before the release.
  ASSERT_TRUE(container::Container_Read(b.data(), b.size(), {}, &desc, nullptr, error)) << error;
  json_object* strg = nullptr;
  ASSERT_TRUE(json_object_object_get_ex(desc, "STRG", &strg));
  std::vector<std::string> got;
  for (size_t i = 0; i < json_object_array_length(strg); i++) got.push_back(json_object_get_string(json_object_array_get_idx(strg, i)));
  // The description's own STRG entries come first, then new strings in order of first use: record
  // 0 adds "same" and ".wav", its file name is already there, and record 1 adds only "other".
  EXPECT_EQ(got, (std::vector<std::string>{"first", "same", ".wav", "other"}));
  json_object_put(desc);
}

struct BadCase {
  const char* name;
  const char* json;
  const char* error;  // a part of the expected error text
};

// Most numbers lie just past a limit. A mask 9 pixels wide needs 2 bytes a row, so 2 rows make the
// 4 bytes named in the error; 4294967296 is one more than a 32-bit word holds; 70000 exceeds
// 65535; 1e39 is beyond single precision. The code entry of 4 bytes has no room for an
// occurrence's operand word, while the 8-byte one in "operand linked twice" does, so that case
// gets as far as the second link.
const BadCase kBadCases[] = {
    {"not JSON", "{\"GEN8\": ", "not valid JSON"},
    {"trailing text", "{} x", "not valid JSON"},
    {"unknown chunk key", R"({"SPRITES": []})", "unknown key \"SPRITES\""},
    {"misspelt field", R"({"SOND": [{"nmae": "x"}]})", "SOND[0]: unknown key \"nmae\""},
    {"texture item out of range", R"({"BGND": [{"name": "b", "tpag": 3}], "TPAG": [[0,0,0,0,0,0,0,0,0,0,0]]})",
     "BGND[0].tpag: texture-page item 3 does not exist"},
    {"texture item without TPAG", R"({"BGND": [{"name": "b", "tpag": 0}]})", "no TPAG chunk"},
    {"mask row too short", R"({"SPRT": [{"name": "s", "width": 3, "height": 1, "masks": [["##"]]}]})",
     "SPRT[0].masks[0][0]: a row has one character per pixel"},
    {"packed mask of the wrong size", R"({"SPRT": [{"name": "s", "width": 9, "height": 2, "masks": [{"hex": "ff"}]}]})",
     "has 4 bytes, not 1"},
    {"display name in version 8", R"({"GEN8": {"version": 8, "display_name": "x"}})", "no place in a format-version 8"},
    {"bad hex", R"({"AUDO": [{"hex": "0g"}]})", "AUDO[0]: bad hexadecimal data"},
    {"bad base64", R"({"AUDO": [{"base64": "abc"}]})", "bad base64"},
    {"missing blob file", R"({"AUDO": [{"file": "no-such-file.wav"}]})", "cannot open"},
    {"two blob forms", R"({"AUDO": [{"hex": "00", "base64": "AA=="}]})", "exactly one"},
    {"word out of range", R"({"SOND": [{"kind": 4294967296}]})", "SOND[0].kind: value 4294967296 out of range"},
    {"u16 out of range", R"({"TPAG": [[0,0,0,0,0,0,0,0,0,0,70000]]})", "TPAG[0][10]: value 70000 out of range"},
    {"float out of range", R"({"SOND": [{"volume": 1e39}]})", "SOND[0].volume: number out of the range"},
    {"occurrence outside its code", R"({"CODE": [{"name": "c", "bytecode": {"hex": "00000000"}}],
        "VARI": [{"name": "v", "occurrences": [{"code": 0, "at": 0}]}]})", "lie outside the code entry"},
    {"occurrence in a missing entry", R"({"CODE": [], "FUNC": [{"name": "f", "occurrences": [{"code": 2, "at": 0}]}]})",
     "code entry 2 does not exist"},
    {"operand linked twice", R"({"CODE": [{"name": "c", "bytecode": {"hex": "0000000000000000"}}],
        "VARI": [{"name": "v", "occurrences": [{"code": 0, "at": 0}]}], "FUNC": [{"name": "f", "occurrences": [{"code": 0, "at": 0}]}]})",
     "already linked"},
    {"script without code", R"({"SCPT": [{"name": "s"}]})", "needs \"code\""},
    {"both code and text", R"({"ROOM": [{"name": "r", "code": 1, "text": "x"}]})", "not both"},
    {"unknown event kind", R"({"OBJT": [{"name": "o", "events": {"stepp": []}}]})", "unknown event kind \"stepp\""},
    {"action word that is named", R"({"TMLN": [{"name": "t", "moments": [{"time": 0, "actions": [{"words": {"8": 1}}]}]}]})",
     "not one of the action's other words"},
    {"physics before version 6", R"({"GEN8": {"version": 5}, "OBJT": [{"name": "o", "physics": {}}]})", "from format version 6"},
    {"bad extra tag", R"({"extra_chunks": [{"tag": "TOOLONG"}]})", "four characters"},
    {"bad code page", R"({"FONT": {"fonts": [], "code_page": [1, 2]}})", "the code page is"},
    {"glyph with six fields", R"({"FONT": [{"name": "f", "glyphs": [[1, 2, 3, 4, 5, 6]]}]})", "a glyph is"},
    {"null function", R"({"EXTN": [{"name": "p", "files": [{"functions": [null]}]}]})", "cannot be null"},
    {"word 26 given as a word", R"({"OPTN": {"words": {"26": 5}}})", "give \"image\" instead"},
};

class BadDescriptions : public testing::TestWithParam<BadCase> {};

// Failing is not enough: the message must contain the expected part, so a description refused for
// some other reason still fails the test.
TEST_P(BadDescriptions, FailWithAClearError) {
  const BadCase& c = GetParam();
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(container::Container_WriteFromText(c.json, FixtureDir(), bytes, error)) << c.name;
  EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": got \"" << error << "\"";
}

INSTANTIATE_TEST_SUITE_P(Writer, BadDescriptions, testing::ValuesIn(kBadCases),
                         [](const testing::TestParamInfo<BadCase>& i) { return "case" + std::to_string(i.index); });

// Needs formwrite and formdump to be present in the build directory. The path is fixture to a.win,
// a.win to a.json, a.json to b.win, and the two containers must match. Each status is checked
// before the next step uses the output.
TEST(Tools, FormwriteAndFormdumpRoundTrip) {
  testutil::TempDir dir;
  std::string bin = testutil::BuildDir();
  // Starts as a failure, so a status that was never filled in cannot pass for success; the test
  // for bad descriptions starts at 0 for the same reason.
  int status = -1;
  testutil::RunCommand(bin + "/formwrite " + testutil::ShellQuote(FixtureDir() + "/all_chunks.json") + " " +
                           testutil::ShellQuote(dir.File("a.win")),
                       &status);
  ASSERT_EQ(status, 0);
  std::string json = testutil::RunCommand(bin + "/formdump --json " + testutil::ShellQuote(dir.File("a.win")), &status);
  ASSERT_EQ(status, 0);
  testutil::WriteFile(dir.File("a.json"), json);
  testutil::RunCommand(bin + "/formwrite " + testutil::ShellQuote(dir.File("a.json")) + " " + testutil::ShellQuote(dir.File("b.win")), &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(testutil::ReadFile(dir.File("a.win")), testutil::ReadFile(dir.File("b.win")));
  std::string text = testutil::RunCommand(bin + "/formdump " + testutil::ShellQuote(dir.File("a.win")), &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(text.find("SPRT at"), std::string::npos);
  // The plain listing prints compact JSON without a space after the colon. This name and the
  // 75-byte size below come from the fixture, so editing all_chunks.json can break them.
  EXPECT_NE(text.find("\"name\":\"sprBlock\""), std::string::npos);
  EXPECT_NE(text.find("<75 bytes>"), std::string::npos) << "blobs are shown by size";
}

TEST(Tools, FormwriteReportsBadDescriptions) {
  testutil::TempDir dir;
  testutil::WriteFile(dir.File("bad.json"), R"({"SOND": [{"nmae": 1}]})");
  int status = 0;
  // Joins standard error to the captured output, so the message is found on either stream.
  std::string out = testutil::RunCommand(testutil::BuildDir() + "/formwrite " + testutil::ShellQuote(dir.File("bad.json")) + " " +
                                             testutil::ShellQuote(dir.File("o.win")) + " 2>&1",
                                         &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("unknown key \"nmae\""), std::string::npos) << out;
}

}  // namespace
