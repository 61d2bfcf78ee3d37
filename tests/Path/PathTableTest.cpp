// The path table (PATH chunk, add, duplicate, assign, delete) and following a
// path with each end action.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Path/Path.h"
#include "Run/Instance.h"
#include "libcontainer/ContainerWriter.h"

namespace {

// Feeds the path table through the real loading route: the container writer turns this text into
// bytes, FindChunk locates the PATH chunk and Path_Load reads it. The tests address the records by
// index, 0 for pathMedusa, 1 for pathLine and 2 for pathHuge, so their order matters. pathLine is
// a straight 100 pixels, which turns a speed directly into a percentage of the way. pathHuge asks
// for a precision far above the 8 that SetPrecision allows.
const char* kPaths = R"({"PATH": [
  {"name": "pathMedusa", "kind": 1, "closed": 0, "precision": 4,
   "points": [[0, 0, 100], [100, 0, 100], [100, 100, 100]]},
  {"name": "pathLine", "kind": 0, "closed": 0, "precision": 4, "points": [[0, 0, 100], [100, 0, 100]]},
  {"name": "pathHuge", "kind": 1, "closed": 1, "precision": 40, "points": [[0, 0, 100], [100, 0, 100], [50, 90, 100]]}
]})";

// Walks the chunks from byte 8 on, each a 4-byte tag, a 4-byte size and then that many bytes of
// payload. The offset returned points at the payload, counted from the start of the container.
// Without a match the caller gets a default ChunkView.
ChunkView FindChunk(const std::vector<uint8_t>& bytes, const char* tag) {
  ChunkView out;
  // Going on only while 8 more bytes exist keeps the reads of tag and size inside the vector.
  for (size_t pos = 8; pos + 8 <= bytes.size();) {
    uint32_t size;
    std::memcpy(&size, &bytes[pos + 4], 4);
    if (std::memcmp(&bytes[pos], tag, 4) == 0) {
      std::memcpy(out.tag, tag, 4);
      out.offset = static_cast<uint32_t>(pos + 8);
      out.size = size;
      return out;
    }
    // The sum is made in 64 bits: in 32 bits a size of 0xFFFFFFF8 plus 8 would wrap to 0, and the
    // loop would never advance.
    pos += 8 + uint64_t{size};
  }
  return out;
}

class PathTable : public ::testing::Test {
 protected:
  // Capture starts only after loading has worked, so log_ holds just what the test itself causes.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(container::Container_WriteFromText(kPaths, ".", bytes_, error)) << error;
    const ChunkView chunk = FindChunk(bytes_, "PATH");
    ASSERT_TRUE(Path_Load(ContainerView(bytes_.data(), bytes_.size()), chunk, &error)) << error;
    Error_State().dialog_enabled = false;
    Console_SetEcho(false);
    Console_SetCapture(&log_);
  }
  void TearDown() override {
    // The console holds a pointer to log_, which dies with the fixture, so it has to be detached
    // here. gtest runs TearDown even when SetUp failed.
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
  }
  // ContainerView is given only a pointer and a size, so the bytes are owned here for the length
  // of the test.
  std::vector<uint8_t> bytes_;
  std::string log_;
};

TEST_F(PathTable, LoadNamesAndLookups) {
  EXPECT_EQ(Path_Count(), 3);
  EXPECT_STREQ(Path_GetName(0), "pathMedusa");
  EXPECT_EQ(Path_Find("pathMedusa"), 0);
  EXPECT_EQ(Path_Find("pathmedusa"), -1) << "names are case-sensitive";
  EXPECT_STREQ(Path_GetName(9), "<undefined>");
  EXPECT_EQ(Path_Data(2)->GetPrecision(), 40) << "kept as the record gives it";
  // The limit is 3 * 255 + 1 = 766 points for three control points, although the stored precision
  // stays at 40.
  EXPECT_LE(Path_Data(2)->Computed().size(), 3u * 255u + 1u) << "the subdivision itself is bounded";
  // The new path goes behind the three loaded ones, and its index 3 also ends its generated name.
  const int32_t added = Path_Add();
  EXPECT_EQ(added, 3);
  EXPECT_STREQ(Path_GetName(added), "__newpath3");
  EXPECT_TRUE(Path_Data(added)->GetClosed());
}

TEST_F(PathTable, DuplicateAssignDelete) {
  const int32_t copy = Path_Duplicate(1);
  EXPECT_FLOAT_EQ(Path_Data(copy)->GetLength(), 100);
  // A missing source gives -1 in place of an index.
  EXPECT_EQ(Path_Duplicate(42), -1);
  EXPECT_FALSE(Path_Assign(1, 1));
  EXPECT_NE(log_.find("ERROR: Can not assign a path to itself!"), std::string::npos);
  // Deleting empties the slot without moving the others: pathLine is still found at index 1 by the
  // assignment further down. A second delete of the same slot reports false.
  EXPECT_TRUE(Path_Delete(0));
  EXPECT_FALSE(Path_Delete(0));
  EXPECT_FALSE(Path_Exists(0));
  EXPECT_EQ(Path_Find("pathMedusa"), -1);
  EXPECT_TRUE(Path_Assign(0, 1)) << "an emptied slot is filled again";
  EXPECT_STREQ(Path_GetName(0), "") << "without a name";
  // The refilled slot 0 has an empty name, yet a search for the empty name must not find it.
  EXPECT_EQ(Path_Find(""), -1);
  EXPECT_FALSE(Path_Assign(99, 1));
}

TEST_F(PathTable, PointEditsAndSettings) {
  CPath* p = Path_Data(1);
  // The path has two points, so index 2 is the last that InsertPoint takes; 3 would leave a gap.
  p->InsertPoint(3, 1, 1, 1);
  EXPECT_EQ(p->GetNumber(), 2) << "past count + 0: ignored";
  p->InsertPoint(2, 100, 50, 100);
  EXPECT_EQ(p->GetNumber(), 3) << "at count: appended";
  // The old 100 plus the 50 down to the new point: an edit shows in the length at once.
  EXPECT_FLOAT_EQ(p->GetLength(), 150);
  p->SetPrecision(12);
  EXPECT_EQ(p->GetPrecision(), 8);
  p->SetPrecision(-1);
  EXPECT_EQ(p->GetPrecision(), 0);
  p->SetKind(2);
  EXPECT_EQ(p->GetKind(), 0);
  // Reading past the last of the three points gives a stand-alone default with speed 1.
  const PathPoint none = p->GetPoint(7);
  EXPECT_EQ(none.speed, 1);
  // Source and target are the same list here. A copy loop that checked the live size would chase
  // its own additions, so the result has to stop at exactly 3 + 3.
  p->Append(p);
  EXPECT_EQ(p->GetNumber(), 6) << "appending itself doubles the points";
}

// One run along pathLine: the end action and speed to start with, the number of advances, and the
// state expected afterwards. A path_index of -1 means that the instance no longer follows a path,
// and ended tells whether at least one advance reported the end.
struct Follow {
  const char* name;
  int32_t endaction;
  float speed;
  int steps;
  float position;
  float path_speed;
  int32_t path_index;
  bool ended;
};

TEST_F(PathTable, EndActions) {
  // pathLine is 100 pixels long: a speed of 51 passes the end in two steps,
  // 1.02 of the way.
  const Follow cases[] = {
      {"stop", 0, 51, 2, 1.0f, 51, -1, true},
      {"restart", 1, 51, 2, 0.02f, 51, 1, true},
      {"continue", 2, 51, 2, 0.02f, 51, 1, true},
      {"reverse", 3, 51, 2, 0.98f, -51, 1, true},
      {"unknown", 9, 51, 2, 1.0f, 51, -1, true},
      {"speed 0 never ends", 0, 0, 5, 0.0f, 0, 1, false},
  };
  // Each case gets its own instance, so no path state carries over. After two steps the position
  // would be 1.02: stopping holds it at 1, restarting and continuing keep the 0.02 left over, and
  // reversing counts it back from the end to 0.98 with the speed negated. An action of 9 behaves
  // like stopping.
  for (const Follow& c : cases) {
    Instance inst(10, 20, 100001, 0, false);
    Path_StartInstance(&inst, 1, c.speed, 1, 0, true, c.endaction);
    bool ended = false;
    // The call stands left of the || so that it runs in every step; the other way round, the first
    // reported end would skip the remaining advances.
    for (int i = 0; i < c.steps; ++i) ended = Path_AdvanceInstance(&inst) || ended;
    EXPECT_NEAR(inst.path_position, c.position, 1e-5) << c.name;
    EXPECT_FLOAT_EQ(inst.path_speed, c.path_speed) << c.name;
    EXPECT_EQ(inst.path_index, c.path_index) << c.name;
    EXPECT_EQ(ended, c.ended) << c.name;
    // Restart and continue leave the same path_position, so only the start point tells them apart.
    // Continuing shifts it by the path's 100 pixels, from 10 to 110, and 0.02 of the way further
    // on is 112.
    if (c.endaction == 2) {
      EXPECT_FLOAT_EQ(inst.path_xstart, 110) << "the path laid again from its end";
      EXPECT_NEAR(inst.x, 112, 1e-3);
    }
  }
}

TEST_F(PathTable, StartAbsoluteAndRelative) {
  Instance inst(10, 20, 100001, 0, false);
  Path_StartInstance(&inst, 0, 4, 1, 0, false, 0);
  EXPECT_FLOAT_EQ(inst.x, 0) << "absolute: on the path's start";
  EXPECT_FLOAT_EQ(inst.y, 0);
  Path_StartInstance(&inst, 99, 4, 1, 0, false, 0);
  EXPECT_EQ(inst.path_index, -1) << "a missing path stops path motion";
  // The absolute start moved the instance to the origin; it goes back so that the relative start
  // below has a known base.
  inst.SetPosition(10, 20);
  // Speed 10 covers a tenth of the 100 pixels. Turned by 90 degrees this goes against the downward
  // y axis, from 20 to 10, while x stays at 10.
  Path_StartInstance(&inst, 1, 10, 1, 90, true, 0);
  Path_AdvanceInstance(&inst);
  EXPECT_NEAR(inst.x, 10, 1e-4) << "turned by 90 degrees the line runs upwards";
  EXPECT_NEAR(inst.y, 10, 1e-4);
  // Path motion sets the direction but leaves the instance's own speed at 0, so nothing moves it a
  // second time.
  EXPECT_FLOAT_EQ(inst.speed, 0);
  EXPECT_NEAR(inst.direction, 90, 1e-4);
  // The path is still assigned at this point; only the scale stops the motion, and the advance
  // must not report an end.
  inst.path_scale = 0;
  EXPECT_FALSE(Path_AdvanceInstance(&inst)) << "scale 0 does not move";
  EXPECT_NEAR(inst.y, 10, 1e-4);
  Path_StartInstance(&inst, -1, 0, 1, 0, false, 0);
  EXPECT_EQ(inst.path_index, -1);
  EXPECT_NEAR(inst.y, 10, 1e-4) << "path_end leaves self where it is";
}

TEST_F(PathTable, HostileRecordIsRefused) {
  // The point count of the second path claims more points than the container holds.
  std::vector<uint8_t> bad = bytes_;
  const ChunkView chunk = FindChunk(bad, "PATH");
  uint32_t second;
  // The entry 8 bytes into the chunk is the second record's offset. It counts from the start of
  // the container, which is why it indexes bad directly.
  std::memcpy(&second, &bad[chunk.offset + 8], 4);
  const uint32_t huge = 0x10000000;
  // The count sits 16 bytes into the record. The new value claims over 268 million points, so the
  // loader has to check it against the bytes present before it uses it.
  std::memcpy(&bad[second + 16], &huge, 4);
  std::string error;
  EXPECT_FALSE(Path_Load(ContainerView(bad.data(), bad.size()), chunk, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
