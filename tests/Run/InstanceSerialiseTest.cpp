// The instance record of a saved game: its byte layout, a full round trip, the
// object binding on reading, slot-count mismatches and damaged records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Buffer/Buffer.h"
#include "Base/Console.h"
#include "InstanceFakes.h"

namespace insttest {
namespace {

// Checks the saved form of an instance by writing it with Serialise and reading it back with
// Deserialise through a buffer. The record is a run of 4-byte words for the fixed fields, followed
// by a slot count and the slot values. Writing leaves the buffer position at the end, so tests
// take the bytes first or seek to the start before reading. Reading also binds the instance to its
// object. The slot count is global and is set before the instances that depend on it are made.
constexpr int32_t kSavedObj = 3;
constexpr int32_t kOtherObj = 4;
// Words before the variables: 4 + 6 + 4 + 13 + 4 + 3 + 12 + 1 + 9 + 6.
constexpr size_t kFixedBytes = 62 * 4;

// Copies up to the write position, not the buffer's capacity, so it must be called after writing
// and before any seek back to the start.
std::vector<uint8_t> Bytes(const IBuffer& b) {
  return std::vector<uint8_t>(b.data, b.data + b.position);
}

// Takes an offset in words, not bytes, and does not check it against the size. Copying with memcpy
// avoids reading an int through a misaligned or wrongly typed pointer.
int32_t S32At(const std::vector<uint8_t>& bytes, size_t word) {
  int32_t n = 0;
  std::memcpy(&n, bytes.data() + word * 4, 4);
  return n;
}

float F32At(const std::vector<uint8_t>& bytes, size_t word) {
  float f = 0;
  std::memcpy(&f, bytes.data() + word * 4, 4);
  return f;
}

class InstanceSerialise : public ::testing::Test, public InstanceFixtureBase {
 protected:
  void SetUp() override {
    sprites.Add(1, 10, 20, 0, 0, 4);
    objects.Add(kSavedObj, 1, 50, 2);
    objects.Add(kOtherObj, 1, -7, 7, 1);
    Console_SetEcho(false);
    Console_SetCapture(&log);
  }
  void TearDown() override {
    // The capture points at a member of this fixture, so it has to be released before the fixture
    // is destroyed.
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
  }
  // A source instance with every field set to a value of its own.
  void Fill(Instance& s) {
    s.sprite_index = 1;
    s.image_index = 2.5f;
    s.image_speed = 0.25f;
    s.image_xscale = 2.0f;
    s.image_yscale = -1.5f;
    s.image_angle = 0.0f;
    s.image_alpha = 0.75f;
    s.image_blend = 0xFFEEDDu;
    s.mask_index = -1;
    s.depth = -12.5f;
    s.x = 100.25f;
    s.y = 50.5f;
    s.xstart = 1.0f;
    s.ystart = 2.0f;
    s.xprevious = 3.0f;
    s.yprevious = 4.0f;
    s.direction = 33.0f;
    s.speed = 5.5f;
    s.friction = 0.125f;
    s.gravity_direction = 180.0f;
    s.gravity = 0.5f;
    s.hspeed = 4.5f;
    s.vspeed = -3.0f;
    s.visible = 0;
    s.solid = 1;
    s.persistent = 1;
    // Gives -1, 9, 19 up to 109, so each alarm differs from the others and a shifted or swapped
    // one shows up.
    for (int32_t i = 0; i < kInstanceAlarmCount; ++i) s.alarm[i] = i * 10 - 1;
    s.marked = 1;
    s.path_index = 6;
    s.path_position = 0.5f;
    s.path_positionprevious = 0.25f;
    s.path_speed = -2.0f;
    s.path_scale = 3.0f;
    s.path_orientation = 90.0f;
    s.path_endaction = 2;
    s.path_xstart = 11.0f;
    s.path_ystart = 12.0f;
    s.timeline_index = 9;
    s.timeline_position = 7.5f;
    s.timeline_speed = 1.5f;
    s.timeline_running = 1;
    s.timeline_loop = 1;
    s.was_outside = 1;
    // Forces the box to be worked out again from the position, sprite and scale assigned above,
    // which went straight to the fields.
    s.bbox_dirty = 1;
  }
  std::string log;
};

TEST_F(InstanceSerialise, LayoutOfTheRecord) {
  Instance s(0, 0, 100123, kSavedObj, false);
  Fill(s);
  Buffer_Standard out(16, eBuffer_Grow, 1);
  s.Serialise(&out);
  std::vector<uint8_t> b = Bytes(out);
  // Has to be an ASSERT, since the word readers below would run past the end of a shorter record.
  // The expected size counts on a slot count of 0, which this test does not set itself.
  ASSERT_EQ(b.size(), kFixedBytes + 4) << "the fixed fields, then a slot count of 0";
  struct Word {
    size_t at;
    double want;
    bool is_float;
    const char* what;
  } words[] = {
      {0, 100123, false, "id"},          {1, 0, false, "deactivated"},
      {2, kSavedObj, false, "object_index"},  {3, 1, false, "sprite_index"},
      {4, 2.5, true, "image_index"},     {9, 0.75, true, "image_alpha"},
      {10, 0xFFEEDD, false, "image_blend"}, {11, -1, false, "mask_index"},
      {12, -12.5, true, "depth"},        {13, 0, false, "precise"},
      {14, 100.25, true, "x"},           {26, -3.0, true, "vspeed"},
      {27, 100, false, "bbox_left"},     {28, 119, false, "bbox_right (before top)"},
      {29, 19, false, "bbox_top"},       {30, 50, false, "bbox_bottom"},
      {31, 0, false, "visible"},         {32, 1, false, "solid"},
      {33, 1, false, "persistent"},      {34, -1, false, "alarm 0"},
      {45, 109, false, "alarm 11"},      {46, 1, false, "marked"},
      {47, 6, false, "path_index"},      {53, 2, false, "path_endaction"},
      {55, 12.0, true, "path_ystart"},   {56, 9, false, "timeline_index"},
      {58, 1.5, true, "timeline_speed"}, {61, 1, false, "was_outside"},
      {62, 0, false, "slot count"},
  };
  // The box words follow from Fill: a 10-pixel sprite at x scale 2 is 20 wide and covers 100 to
  // 119, and the negative y scale places the box above y, from 19 to 50.
  for (const Word& w : words) {
    double got = w.is_float ? F32At(b, w.at) : static_cast<double>(S32At(b, w.at));
    if (w.at == 10) got = static_cast<uint32_t>(S32At(b, w.at));
    EXPECT_EQ(got, w.want) << w.what << " at word " << w.at;
  }
  EXPECT_EQ(s.bbox_dirty, 0) << "a dirty box is recomputed before writing";
}

TEST_F(InstanceSerialise, RoundTripRestoresEveryField) {
  Variable_SetSlotCount(3);
  Instance s(0, 0, 100200, kSavedObj, false);
  Fill(s);
  *s.slots.Cell(0) = Value_Real(42.0);
  *s.slots.Cell(2) = Value_Real(-1.5);
  Buffer_Standard out(16, eBuffer_Grow, 1);
  s.Serialise(&out);
  out.Seek(eBuffer_SeekStart, 0);

  // Starts with other ids and no relation to the saved object, so matching values afterwards must
  // come from the record.
  Instance d(0, 0, 0, 0, false);
  ASSERT_TRUE(d.Deserialise(&out));
  EXPECT_EQ(d.id, 100200);
  EXPECT_EQ(d.object_index, kSavedObj);
  EXPECT_EQ(d.object, objects.Ptr(kSavedObj));
  EXPECT_EQ(d.depth, -12.5f) << "the stored depth wins over the object's";
  EXPECT_EQ(d.visible, 0) << "the stored flag wins over the object's";
  EXPECT_EQ(d.image_blend, 0xFFEEDDu);
  EXPECT_EQ(d.image_yscale, -1.5f);
  EXPECT_EQ(d.x, 100.25f);
  EXPECT_EQ(d.vspeed, -3.0f);
  EXPECT_EQ(d.bbox_left, 100);
  EXPECT_EQ(d.bbox_top, 19);
  EXPECT_EQ(d.bbox_bottom, 50);
  for (int32_t i = 0; i < kInstanceAlarmCount; ++i) EXPECT_EQ(d.alarm[i], i * 10 - 1) << "alarm " << i;
  EXPECT_EQ(d.marked, 1);
  EXPECT_EQ(d.path_speed, -2.0f);
  EXPECT_EQ(d.path_ystart, 12.0f);
  EXPECT_EQ(d.timeline_index, 9);
  EXPECT_EQ(d.timeline_loop, 1);
  EXPECT_EQ(d.was_outside, 1);
  EXPECT_EQ(d.slots.Peek(0)->Real(), 42.0);
  // Slot 1 was not written before saving, and must come back as 0 between its two filled
  // neighbours.
  EXPECT_EQ(d.slots.Peek(1)->Real(), 0.0);
  EXPECT_EQ(d.slots.Peek(2)->Real(), -1.5);
  EXPECT_EQ(log.find("mismatch"), std::string::npos);
  // The source instance has the same object index, yet the list holds one entry: constructing an
  // instance does not add it, reading a live one does.
  EXPECT_EQ(objects.Of(kSavedObj).size(), 1u) << "a live instance joins its object's list";
}

// A load leaves the pages of zero cells unmade, and keeps a negative zero.
TEST_F(InstanceSerialise, LoadedZerosMakeNoSlotPages) {
  constexpr int32_t kCount = InstanceSlots::kPageCells * 3;
  Variable_SetSlotCount(kCount);
  Instance s(0, 0, 100250, kSavedObj, false);
  *s.slots.Cell(1) = Value_Real(2.5);
  *s.slots.Cell(InstanceSlots::kPageCells * 2) = Value_Real(-0.0);
  Value_SetString(s.slots.Cell(InstanceSlots::kPageCells * 2 + 1), "");
  Buffer_Standard out(16, eBuffer_Grow, 1);
  s.Serialise(&out);
  out.Seek(eBuffer_SeekStart, 0);
  Instance d(0, 0, 0, 0, false);
  ASSERT_TRUE(d.Deserialise(&out));
  int32_t pages = 0;
  d.slots.ForEachPage([&](const GameValue*, int32_t) { ++pages; });
  EXPECT_EQ(pages, 2) << "the middle page held only zeros";
  EXPECT_EQ(d.slots.Peek(1)->Real(), 2.5);
  // The sign bit is tested because -0.0 == 0.0 holds, so a plain comparison would miss a lost
  // sign, and a loader that skips zeros by comparison would drop this cell.
  EXPECT_TRUE(std::signbit(d.slots.Peek(InstanceSlots::kPageCells * 2)->Real()));
  EXPECT_TRUE(d.slots.Peek(InstanceSlots::kPageCells * 2 + 1)->IsString());
}

TEST_F(InstanceSerialise, DeactivatedInstanceStaysOutOfTheObjectList) {
  Instance s(0, 0, 100300, kOtherObj, false);
  s.deactivated = 1;
  Buffer_Standard out(16, eBuffer_Grow, 1);
  s.Serialise(&out);
  out.Seek(eBuffer_SeekStart, 0);
  Instance d(0, 0, 0, 0, false);
  ASSERT_TRUE(d.Deserialise(&out));
  EXPECT_EQ(d.deactivated, 1);
  EXPECT_EQ(d.object, objects.Ptr(kOtherObj));
  // The instance still knows its object, but is kept out of the list while deactivated.
  EXPECT_TRUE(objects.Of(kOtherObj).empty());
}

TEST_F(InstanceSerialise, SlotCountMismatchWarnsAndStaysInsideTheSlots) {
  struct Case {
    int32_t saved, loaded;
  } cases[] = {{5, 2}, {2, 5}};
  for (const Case& c : cases) {
    log.clear();
    Variable_SetSlotCount(c.saved);
    Instance s(0, 0, 100400, kSavedObj, false);
    for (int32_t i = 0; i < c.saved; ++i) *s.slots.Cell(i) = Value_Real(i + 1);
    Buffer_Standard out(16, eBuffer_Grow, 1);
    s.Serialise(&out);
    // A marker placed right behind the record. It reads back as 777 only if loading consumed
    // exactly the bytes that saving wrote.
    GameValue tail = Value_Real(777);
    out.Write(eBuffer_S32, &tail);
    out.Seek(eBuffer_SeekStart, 0);

    Variable_SetSlotCount(c.loaded);
    Instance d(0, 0, 0, 0, false);
    ASSERT_TRUE(d.Deserialise(&out)) << c.saved << " -> " << c.loaded;
    EXPECT_NE(log.find("WARNING! game_load variable mismatch - unpredictable results!"), std::string::npos)
        << c.saved << " -> " << c.loaded;
    // Saving 5 and loading 2 keeps 1 and 2 and discards the other three values; saving 2 and
    // loading 5 gives 1, 2, 0, 0, 0.
    for (int32_t i = 0; i < c.loaded; ++i)
      EXPECT_EQ(d.slots.Peek(i)->Real(), i < c.saved ? i + 1 : 0) << c.saved << " -> " << c.loaded << " slot " << i;
    GameValue next{};
    out.Read(eBuffer_S32, &next);
    EXPECT_EQ(next.Real(), 777) << "every stored value was read: " << c.saved << " -> " << c.loaded;
  }
}

TEST_F(InstanceSerialise, DamagedRecordsFailCleanly) {
  // The count must not be 0, or a cut at kFixedBytes + 4 would be a complete record and load
  // successfully.
  Variable_SetSlotCount(2);
  Instance s(0, 0, 100500, kSavedObj, false);
  *s.slots.Cell(1) = Value_Real(3);
  Buffer_Standard out(16, eBuffer_Grow, 1);
  s.Serialise(&out);
  std::vector<uint8_t> whole = Bytes(out);
  // Every cut of the record fails; so does a negative slot count.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{8}, kFixedBytes / 2, kFixedBytes, kFixedBytes + 4,
                     whole.size() - 1}) {
    std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
    Buffer_Standard in(part.data(), static_cast<int32_t>(part.size()), eBuffer_Fixed, 1, false);
    Instance d(0, 0, 0, 0, false);
    EXPECT_FALSE(d.Deserialise(&in)) << "cut at " << cut;
  }
  std::vector<uint8_t> bad = whole;
  int32_t negative = -1;
  // Overwrites only the slot count, so the rest of the record stays valid and the failure can be
  // put down to the negative number.
  std::memcpy(bad.data() + kFixedBytes, &negative, 4);
  Buffer_Standard in(bad.data(), static_cast<int32_t>(bad.size()), eBuffer_Fixed, 1, false);
  Instance d(0, 0, 0, 0, false);
  EXPECT_FALSE(d.Deserialise(&in)) << "negative slot count";
}

}  // namespace
}  // namespace insttest
