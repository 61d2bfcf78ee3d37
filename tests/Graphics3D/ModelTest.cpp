// Models: the text file they are saved to and read from, the table, and the
// recordings their draws keep per texture.
#include <cstdlib>

#include "../IO/FileArea.h"
#include "D3DFixture.h"
#include "Graphics/Draw.h"
#include "Graphics/Model.h"
#include "Room/GlobalBuiltins.h"
#include "Runner/CommandLine.h"
#include "Base/Paths.h"
#include "TestUtil.h"

namespace d3dtest {
namespace {

// Drives the model functions through their script names, then looks behind them at the stored
// commands, the saved text and the vertices that reached the recording device. A model is known to
// scripts by a real number, which ModelAt turns into the C3DModel it stands for. Commands pile up
// in the model first; a draw turns them into a recording for the texture given, and later draws
// with that texture replay it. The fixture joins a recording device with a file area, whose save_
// and program_ folders the load tests write to or read from.
class ModelTest : public D3DTest, protected FileArea {
 protected:
  // The device fixture comes up first and the file area second; TearDown undoes them in the
  // opposite order.
  void SetUp() override {
    D3DTest::SetUp();
    EnterFileArea();
  }
  void TearDown() override {
    LeaveFileArea();
    D3DTest::TearDown();
  }
  double NewModel() { return CallReals("d3d_model_create", {}).real; }
  static C3DModel* ModelAt(double m) { return Model_Get(static_cast<int32_t>(m)); }
  // Splits at LF alone, so a CR would stay at the end of its line. A last line without an LF is
  // kept, and an LF at the very end adds no empty line.
  std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> out;
    std::string text = testutil::ReadFile(path), line;
    for (char ch : text) {
      if (ch == '\n') {
        out.push_back(line);
        line.clear();
      } else {
        line += ch;
      }
    }
    if (!line.empty()) out.push_back(line);
    return out;
  }
};

TEST_F(ModelTest, SavedCommandsTakeTheFileFormatAndReadBack) {
  const double m = NewModel();
  CallReals("d3d_model_block", {m, 0, 0, 0, 10, 20, 30, 1, 2});
  CallReals("d3d_model_cylinder", {m, 1, 2, 3, 4, 5, 6, 1, 1, 1, 24});
  CallReals("d3d_model_vertex_colour", {m, 1.5, -2.25, 3, 255, 0.5});
  CallReals("d3d_model_primitive_begin", {m, 4});
  CallReals("d3d_model_primitive_end", {m});
  EXPECT_EQ(Call("d3d_model_save", {m, std::string("m.d3d")}).real, -1);
  const std::vector<std::string> lines = Lines(save_ + "m.d3d");
  // Version, command count, then one line for each of the five commands: 1 + 1 + 5 = 7.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "100");
  EXPECT_EQ(lines[1], "5");
  // After the type come ten numbers of four decimals, each padded to 11 characters. The block was
  // given eight values, so its last two slots are written as zero.
  EXPECT_EQ(lines[2],
            "10     0.0000     0.0000     0.0000    10.0000    20.0000    30.0000     1.0000     2.0000     0.0000     "
            "0.0000");
  // Slots 9 and 10 of a cylinder are integers in memory, yet the text has them with decimals like
  // the others.
  EXPECT_EQ(lines[3],
            "11     1.0000     2.0000     3.0000     4.0000     5.0000     6.0000     1.0000     1.0000     1.0000    "
            "24.0000");
  EXPECT_EQ(lines[4],
            "3     1.5000    -2.2500     3.0000   255.0000     0.5000     0.0000     0.0000     0.0000     0.0000     "
            "0.0000");
  // Twelve characters are the one-digit type and the first 11-character number, here the primitive
  // kind 4.
  EXPECT_EQ(lines[5].substr(0, 12), "0     4.0000");

  const double back = NewModel();
  EXPECT_EQ(Call("d3d_model_load", {back, std::string("m.d3d")}).real, 1);
  const auto& a = ModelAt(m)->Commands();
  const auto& b = ModelAt(back)->Commands();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].type, b[i].type);
    for (int n = 1; n <= 10; ++n) {
      // Type and slot number together decide whether a slot holds an integer or a float, so both
      // models are read through the accessor that fits.
      if (ModelCommand_IntegerSlot(a[i].type, n)) {
        EXPECT_EQ(a[i].Int(n), b[i].Int(n)) << i << " slot " << n;
      } else {
        EXPECT_EQ(a[i].Float(n), b[i].Float(n)) << i << " slot " << n;
      }
    }
  }
  // Command 1 is the cylinder, with its closed flag in slot 9 and its steps in slot 10; command 2
  // is the coloured vertex, with its colour in slot 4.
  EXPECT_EQ(b[1].Int(9), 1);
  EXPECT_EQ(b[1].Int(10), 24);
  EXPECT_EQ(b[2].Int(4), 255);

  // Both draw the same block.
  CallReals("d3d_model_draw", {m, 0, 0, 0, -1});
  CallReals("d3d_model_draw", {back, 0, 0, 0, -1});
  const auto& draws = device_->draws;
  ASSERT_GE(draws.size(), 2u);
  // The first half of the draws came from the saved model and the second from the loaded one, so
  // draw i is compared with draw half + i.
  const size_t half = draws.size() / 2;
  for (size_t i = 0; i < half; ++i) EXPECT_EQ(draws[i].vertices, draws[half + i].vertices) << i;
}

TEST_F(ModelTest, LoadingLooksInBothFoldersAndLogsAMissingFile) {
  const double m = NewModel();
  // A missing file gives 0 and a log line, which sets it apart from the 1 of a file that was found
  // but not understood.
  CallOut out = Call("d3d_model_load", {m, std::string("none.d3d")});
  EXPECT_EQ(out.real, 0);
  EXPECT_NE(out.log.find("d3d_model_load - unable to find file none.d3d\n"), std::string::npos);
  // A version other than 100 leaves the model empty, yet the file was found.
  testutil::WriteFile(program_ + "old.d3d", "101\n1\n2 1 2 3 0 0 0 0 0 0 0\n");
  // Puts a command into the model first, so that the empty list below shows that loading discards
  // what was there.
  CallReals("d3d_model_vertex", {m, 1, 2, 3});
  EXPECT_EQ(Call("d3d_model_load", {m, std::string("old.d3d")}).real, 1);
  EXPECT_TRUE(ModelAt(m)->Commands().empty());
  // CR LF line ends and blank lines between lines are skipped.
  testutil::WriteFile(program_ + "crlf.d3d", "100\r\n\r\n2\r\n2 1 2 3 0 0 0 0 0 0 0\r\n\r\n3 4 5 6 255 1 0 0 0 0 0\r\n");
  EXPECT_EQ(Call("d3d_model_load", {m, std::string("crlf.d3d")}).real, 1);
  ASSERT_EQ(ModelAt(m)->Commands().size(), 2u);
  // The colour in slot 4 of the second command shows that CR characters and blank lines did not
  // shift the numbers.
  EXPECT_EQ(ModelAt(m)->Commands()[1].Int(4), 255);
  // Not a real and a string: -1 and nothing read.
  EXPECT_EQ(CallReals("d3d_model_load", {m, 5}).real, -1);
  EXPECT_EQ(ModelAt(m)->Commands().size(), 2u);
}

TEST_F(ModelTest, AShortFileKeepsTheCommandsItHoldsAndAHugeCountAllocatesNothing) {
  const double m = NewModel();
  // The header promises two billion commands and the file holds two.
  testutil::WriteFile(program_ + "short.d3d", "100\n2000000000\n2 1 2 3 0 0 0 0 0 0 0\n6 1 1 1 0 0 1 0 0 0 0\n");
  EXPECT_EQ(Call("d3d_model_load", {m, std::string("short.d3d")}).real, 1);
  EXPECT_EQ(ModelAt(m)->Commands().size(), 2u);
  // The small capacity shows that memory follows the commands read and not the count in the
  // header.
  EXPECT_LE(ModelAt(m)->Commands().capacity(), 32u);
  // Slots beyond an int32 do not become undefined conversions.
  testutil::WriteFile(program_ + "big.d3d", "100\n1\n11 0 0 0 1 1 1 1 1 1e30 nan\n");
  EXPECT_EQ(Call("d3d_model_load", {m, std::string("big.d3d")}).real, 1);
  ASSERT_EQ(ModelAt(m)->Commands().size(), 1u);
  // The cylinder's closed flag was read from 1e30 and its steps from nan; drawing must get through
  // with whatever integers they became.
  CallReals("d3d_model_draw", {m, 0, 0, 0, -1});
}

TEST_F(ModelTest, BadIndicesAreIgnoredAndSlotsAreReused) {
  const double a = NewModel(), b = NewModel();
  // Numbers are handed out from 0, so this relies on the model table being empty when the test
  // starts.
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  CallReals("d3d_model_destroy", {a});
  EXPECT_EQ(ModelAt(a), nullptr);
  // One argument list serves all four functions. The indices tried are a destroyed slot, one past
  // the table's models and a negative one.
  for (const char* name : {"d3d_model_vertex", "d3d_model_clear", "d3d_model_draw", "d3d_model_destroy"}) {
    EXPECT_FALSE(CallReals(name, {a, 0, 0, 0, -1}).error) << name;
    EXPECT_FALSE(CallReals(name, {99, 0, 0, 0, -1}).error) << name;
    EXPECT_FALSE(CallReals(name, {-1, 0, 0, 0, -1}).error) << name;
  }
  // Slot 0 is free while slot 1 is still taken, so the new model gets 0 and not 2.
  EXPECT_EQ(NewModel(), a);
}

TEST_F(ModelTest, EachTextureKeepsItsRecordingAndANewColourRecoloursIt) {
  const double m = NewModel();
  CallReals("d3d_model_primitive_begin", {m, 4});
  CallReals("d3d_model_vertex", {m, 0, 0, 0});
  // Script colours have red in the low byte: 0x0000FF with alpha 1 is stored as 0xFFFF0000.
  CallReals("d3d_model_vertex_colour", {m, 1, 0, 0, 0x0000FF, 1});
  CallReals("d3d_model_vertex", {m, 0, 1, 0});
  CallReals("d3d_model_primitive_end", {m});
  Graphics_SetColour(0xFFFFFF);
  Graphics_SetAlpha(1);
  // The counter runs on across recorders, so the checks use the difference from this value.
  const int32_t made = GraphicsRecorder_BuffersMade();
  CallReals("d3d_model_draw", {m, 0, 0, 0, -1});
  CallReals("d3d_model_draw", {m, 0, 0, 0, 12345});
  C3DModel* model = ModelAt(m);
  EXPECT_EQ(model->Recordings().size(), 2u);
  // Another position with a known texture reuses its recording; the position is not part of what
  // was recorded.
  CallReals("d3d_model_draw", {m, 5, 0, 0, -1});
  EXPECT_EQ(model->Recordings().size(), 2u);
  EXPECT_EQ(GraphicsRecorder_BuffersMade() - made, 2) << "drawn again in the same colour: no new buffer";

  Graphics_SetColour(0x00FF00);
  CallReals("d3d_model_draw", {m, 0, 0, 0, -1});
  // Two buffers came from the first draw with each texture. The new colour remakes the one for
  // texture -1, which gives three.
  EXPECT_EQ(GraphicsRecorder_BuffersMade() - made, 3);
  const GraphicsRecorder& first = *model->Recordings().front();
  EXPECT_EQ(first.lists[0].vertices[0].colour, 0xFF00FF00u);
  EXPECT_EQ(first.lists[0].vertices[1].colour, 0xFFFF0000u) << "its own colour stays";
  EXPECT_EQ(first.lists[0].vertices[2].colour, 0xFF00FF00u);
  const GraphicsRecorder& second = *model->Recordings().back();
  // Drawn in white, a plain vertex holds 0xFFFFFFFE, because the draw colour is stored with the
  // low bit of blue cleared.
  EXPECT_EQ(second.lists[0].vertices[0].colour, 0xFFFFFFFEu) << "the other texture's recording is not touched";

  // Commands added later do not change a recording until the model is cleared.
  CallReals("d3d_model_block", {m, 0, 0, 0, 1, 1, 1, 1, 1});
  CallReals("d3d_model_draw", {m, 0, 0, 0, -1});
  // Still the three vertices of the first recording, though the model now holds a block as well.
  EXPECT_EQ(model->Recordings().front()->lists[0].count, 3);
  CallReals("d3d_model_clear", {m});
  EXPECT_TRUE(model->Recordings().empty());
  EXPECT_TRUE(model->Commands().empty());
}

TEST_F(ModelTest, ARecordingWithoutDrawColourVerticesKeepsColourZero) {
  const double m = NewModel();
  CallReals("d3d_model_primitive_begin", {m, 1});
  CallReals("d3d_model_vertex_colour", {m, 1, 0, 0, 0x0000FF, 1});
  CallReals("d3d_model_primitive_end", {m});
  CallReals("d3d_model_draw", {m, 0, 0, 0, -1});
  // The single vertex has its own colour, so no draw colour was noted and the field keeps its
  // initial 0.
  EXPECT_EQ(ModelAt(m)->Recordings().front()->recorded_colour, 0);
}

}  // namespace
}  // namespace d3dtest
