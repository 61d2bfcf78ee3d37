// Containers built by the writer, read by the runner's own chunk readers: the
// two sides were written separately from the same record layouts, so a field
// one of them puts in the wrong place shows up here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/NativeCode.h"
#include "Core/Container.h"
#include "Run/LoadGame.h"
#include "Runner/CommandLine.h"
#include "Script/Script.h"
#include "Variable/Variable.h"
#include "LoaderTest.h"
#include "libcontainer/ContainerWriter.h"

namespace {


std::vector<uint8_t> Write(const std::string& json) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(container::Container_WriteFromText(json, ".", bytes, error)) << error;
  return bytes;
}

uint32_t WordAt(const std::vector<uint8_t>& b, uint64_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, &b[at], 4);
  return v;
}

ChunkView Find(const std::vector<uint8_t>& b, const char* tag) {
  ChunkView out;
  for (uint64_t pos = 8; pos + 8 <= b.size(); pos += 8 + uint64_t{WordAt(b, pos + 4)}) {
    if (std::memcmp(&b[pos], tag, 4) == 0) {
      std::memcpy(out.tag, tag, 4);
      out.offset = static_cast<uint32_t>(pos + 8);
      out.size = WordAt(b, pos + 4);
      break;
    }
  }
  return out;
}

// The offsets of a pointer list.
std::vector<uint32_t> ListAt(const std::vector<uint8_t>& b, uint32_t at) {
  std::vector<uint32_t> out(WordAt(b, at));
  for (size_t i = 0; i < out.size(); ++i) out[i] = WordAt(b, at + 4 + 4 * i);
  return out;
}

class WriterToRunner : public testutil::LoaderTest {
 protected:
  void TearDown() override {
    LoadGame_SetTextureCreator(nullptr);
    Script_Free();
    LoaderTest::TearDown();
  }
};

// push.v self (operand: top bits 101, a link below), call.i with one argument,
// push.s (operand: a STRG index); words little-endian.
constexpr const char* kPushV = "ffff05c0";
constexpr const char* kCallI = "010002da";
constexpr const char* kPushS = "000006c0";

TEST_F(WriterToRunner, CodeStringsPagesAndLinksReadAsWritten) {
  const std::string json = std::string(R"({
    "GEN8": {"version": 13, "game_name": "Tiny", "display_name": "Tiny", "room_order": []},
    "TPAG": [[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1], [-1, 0, 16, 16, 0, 0, 16, 16, 16, 16, 7]],
    "CODE": [{"name": "gml_code_a", "bytecode": {"hex": ")") + kPushV + " 000000a0 " + kCallI + " 00000000 " + kPushS +
                           R"( 01000000"}},
             null,
             {"name": "gml_code_b", "bytecode": {"hex": ")" + kPushV + R"( ffffffbf"}}],
    "VARI": [{"name": "score", "occurrences": [{"code": 2, "at": 0}, {"code": 0, "at": 0}]}],
    "FUNC": [{"name": "test_builtin", "occurrences": [{"code": 0, "at": 8}]}],
    "STRG": ["score", "test_builtin"],
    "TXTR": [{"flags": 0, "image": {"hex": "89504e47 7a65726f"}}, {"flags": 1, "image": {"hex": "89504e47 6f6e65"}}]
  })";
  std::vector<uint8_t> bytes = Write(json);
  ASSERT_FALSE(bytes.empty());
  const std::vector<uint32_t> code = ListAt(bytes, Find(bytes, "CODE").offset);
  const std::vector<uint32_t> tpag = ListAt(bytes, Find(bytes, "TPAG").offset);
  ASSERT_EQ(code.size(), 3u);
  ASSERT_EQ(tpag.size(), 2u);

  static std::vector<std::string> pages;
  pages.clear();
  LoadGame_SetTextureCreator([](const uint8_t* data, size_t size, uint32_t, bool flag) -> int32_t {
    pages.push_back(std::string(reinterpret_cast<const char*>(data), size) + (flag ? "+1" : "+0"));
    return 40 + static_cast<int32_t>(pages.size());
  });
  ASSERT_TRUE(Load(bytes)) << log_;

  // Code entries {name, length, byte code}, numbered by their place; an empty slot stays empty.
  const GameData& d = LoadGame_Data();
  ASSERT_EQ(d.code.size(), 3u);
  EXPECT_EQ(d.code[0].name, "gml_code_a");
  EXPECT_EQ(d.code[0].code_size, 24u);
  EXPECT_EQ(d.code[0].code_offset, code[0] + 8);
  EXPECT_EQ(d.code[1].offset, 0u);
  EXPECT_EQ(d.code[2].name, "gml_code_b");
  EXPECT_EQ(d.code[2].code_size, 8u);
  EXPECT_TRUE(d.byte_code);

  // Strings by STRG index: the explicit ones first, in order.
  EXPECT_STREQ(LoadGame_String(0), "score");
  EXPECT_STREQ(LoadGame_String(1), "test_builtin");

  // Every variable occurrence got the id in its low 29 bits, top bits kept;
  // the call's operand got the function's id.
  const int32_t var = Code_Variable_Lookup("score");
  ASSERT_GE(var, 0);
  for (uint32_t operand : {code[2] + 8 + 4, code[0] + 8 + 4}) {
    EXPECT_EQ(BlockWord(operand) & 0x1FFFFFFFu, static_cast<uint32_t>(var) & 0x1FFFFFFFu) << operand;
    EXPECT_EQ(BlockWord(operand) & 0xE0000000u, 0xA0000000u) << operand;
  }
  int32_t fn = -1;
  ASSERT_TRUE(Function_Find("test_builtin", &fn));
  EXPECT_EQ(BlockWord(code[0] + 8 + 12), static_cast<uint32_t>(fn));
  EXPECT_EQ(BlockWord(code[0] + 8 + 20), 1u) << "push.s keeps its STRG index";

  // Texture-page items: eleven signed 16-bit fields in their order.
  ASSERT_EQ(d.tpag.size(), 2u);
  const TexturePageItem& a = d.tpag[0];
  EXPECT_EQ(std::vector<int>({a.x, a.y, a.w, a.h, a.xoffset, a.yoffset, a.crop_w, a.crop_h, a.width, a.height}),
            std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(d.tpag[1].x, -1);
  EXPECT_EQ(LoadGame_TexturePageIndex(tpag[1]), 1);

  // Pages {flags, image}: each image reaches the page maker with its flag bit;
  // the item on page 1 now holds that page's texture id (in the loader's table,
  // not the container's block), the one on page 7 is kept.
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].substr(0, 8), std::string("\x89PNGzero"));
  EXPECT_EQ(pages[0].substr(pages[0].size() - 2), "+0");
  EXPECT_EQ(pages[1].substr(0, 7), std::string("\x89PNGone"));
  EXPECT_EQ(pages[1].substr(pages[1].size() - 2), "+1");
  ASSERT_EQ(d.textures.size(), 2u);
  EXPECT_EQ(d.textures[1].flags, 1u);
  EXPECT_EQ(d.textures[1].image_offset % 128, 0u);
  EXPECT_EQ(d.tpag[0].page, 42);
  EXPECT_EQ(BlockWord(tpag[0] + 20) & 0xFFFF, 1u) << "the container's own item keeps its page number";
  EXPECT_EQ(d.tpag[1].page, 7);
  EXPECT_NE(log_.find("what!!!!\n"), std::string::npos);
}

struct ScriptCase {
  const char* name;
  bool compiled;  // records carry code indices
  const char* json;
  std::vector<const char*> names;  // nullptr: an empty slot
  std::vector<int32_t> indices;
  std::vector<const char*> texts;
};

TEST_F(WriterToRunner, ScriptRecordsReadAsWritten) {
  const ScriptCase cases[] = {
      {"code indices", true, R"({"SCPT": [{"name": "scrA", "code": 5}, null, {"name": "scrB", "code": 71}]})",
       {"scrA", nullptr, "scrB"}, {5, 0, 71}, {"", "", ""}},
      {"source texts", false,
       R"({"SCPT": [{"name": "scrA", "text": "return 1;"}, {"name": "scrB", "text": "x = 2;"}, null]})",
       {"scrA", "scrB", nullptr}, {-1, -1, 0}, {"return 1;", "x = 2;", ""}},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    NativeCode_SetTable(NativeCodeTable{nullptr, 0, c.compiled});
    std::vector<uint8_t> bytes = Write(c.json);
    std::string error;
    ASSERT_TRUE(Script_Load(ContainerView(bytes.data(), bytes.size()), Find(bytes, "SCPT"), &error)) << error;
    ASSERT_EQ(Script_Count(), static_cast<int32_t>(c.names.size()));
    for (size_t i = 0; i < c.names.size(); ++i) {
      SCOPED_TRACE(i);
      if (!c.names[i]) {
        EXPECT_FALSE(Script_Exists(static_cast<int32_t>(i)));
        continue;
      }
      const CScript* s = Script_Data(static_cast<int32_t>(i));
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->name, c.names[i]);
      EXPECT_EQ(s->index, c.indices[i]);
      EXPECT_EQ(s->GetText(), c.texts[i]);
    }
    Script_Free();
  }
}

}  // namespace
