// Sprites and backgrounds read from a container through the loader's chunk
// pass: records, masks, page items, name lookups and hostile records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Background/Background.h"
#include "LoaderTest.h"
#include "Run/GameData.h"
#include "Run/LoadGame.h"
#include "Sprite/Sprite.h"
#include "libcontainer/ContainerWriter.h"

namespace {

// Five sprite slots, one of them null, so a record's place in the list is its index: sprLast is 4,
// not 3. Two sprites share the name sprA to show which one a lookup finds. Page item 1 is a
// trimmed frame: an 8x1 piece placed at (1, 1) inside a 10x2 frame.
const char* kGame = R"({
  "GEN8": {"room_order": []},
  "SPRT": [
    {"name": "sprA", "width": 10, "height": 2, "bbox_left": 1, "bbox_right": 8, "bbox_bottom": 1, "bbox_top": 0,
     "transparent": 1, "smooth": 0, "preload": 1, "bbox_mode": 2, "precise": 1, "xorigin": 5, "yorigin": 1,
     "frames": [0, 1], "masks": [["#........#", ".########."], ["..........", "#........."]]},
    null,
    {"name": "sprB", "width": 256, "height": 256, "xorigin": 300, "yorigin": 300, "frames": [2]},
    {"name": "sprA", "width": 3, "height": 1, "frames": [1, 2, 0], "masks": [["#.#"]]},
    {"name": "sprLast", "width": 4, "height": 4, "frames": []}
  ],
  "BGND": [{"name": "bgSky", "tpag": 2}, null, {"name": "bgNone"}],
  "TPAG": [[0, 0, 10, 2, 0, 0, 10, 2, 10, 2, 0], [10, 0, 8, 1, 1, 1, 8, 1, 10, 2, 0],
           [0, 2, 200, 100, 3, 4, 200, 100, 256, 256, 0]]
})";

class SpriteLoad : public testutil::LoaderTest {
 protected:
  // The container is built afresh for each test, so one test can spoil its bytes without touching
  // the next. A failed ASSERT here makes gtest skip the test body.
  void SetUp() override {
    LoaderTest::SetUp();
    Sprite_InstallLoader();
    std::string error;
    ASSERT_TRUE(container::Container_WriteFromText(kGame, ".", bytes_, error)) << error;
  }
  std::vector<uint8_t> bytes_;
};

TEST_F(SpriteLoad, RecordsMasksAndLookups) {
  ASSERT_TRUE(Load(bytes_)) << log_;
  // The null entry is counted: it keeps a slot so that later sprites keep their indices.
  ASSERT_EQ(Sprite_Count(), 5);
  const CSprite* a = Sprite_Data(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->width, 10);
  EXPECT_EQ(a->height, 2);
  // Stored left, right, bottom, top.
  EXPECT_EQ(a->bbox_left, 1);
  EXPECT_EQ(a->bbox_right, 8);
  EXPECT_EQ(a->bbox_bottom, 1);
  EXPECT_EQ(a->bbox_top, 0);
  EXPECT_EQ(a->bbox_mode, 2);
  EXPECT_EQ(a->xorigin, 5);
  EXPECT_EQ(a->frame_count, 2);
  EXPECT_TRUE(a->transparent && a->precise && a->preload && !a->smooth);
  ASSERT_TRUE(a->masks_made);
  ASSERT_EQ(a->masks.size(), 2u);
  // One byte per pixel after unpacking, taken from the '#' marks of the first mask in kGame.
  const std::vector<uint8_t> row0 = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, row1 = {0, 1, 1, 1, 1, 1, 1, 1, 1, 0};
  // Unpacked when first used.
  EXPECT_TRUE(a->masks[0].bytes.empty());
  ASSERT_NE(a->Mask(0), nullptr);
  // 10 x 2 pixels give 20 bytes, so row 1 starts at byte 10.
  ASSERT_EQ(a->masks[0].bytes.size(), 20u);
  EXPECT_EQ(std::vector<uint8_t>(a->masks[0].bytes.begin(), a->masks[0].bytes.begin() + 10), row0);
  EXPECT_EQ(std::vector<uint8_t>(a->masks[0].bytes.begin() + 10, a->masks[0].bytes.end()), row1);
  // 3 % 2 = 1, so both calls give mask 1. They also unpack it, which the direct reads of its bytes
  // below depend on.
  ASSERT_EQ(a->Mask(3), a->Mask(1)) << "frames beyond the masks wrap";
  // Byte 10 is row 1, column 0: the only '#' in the second mask.
  EXPECT_EQ(a->masks[1].bytes[10], 1);
  EXPECT_EQ(std::count(a->masks[1].bytes.begin(), a->masks[1].bytes.end(), 1), 1);
  // ceil(sqrt(5^2 + 1^2)) for the corner farthest from the origin (5, 1).
  EXPECT_EQ(a->cull_radius, 6);

  // A slot without a sprite and an index outside the table answer alike: null data and the name
  // "<undefined>", so a name is never a null pointer.
  EXPECT_EQ(Sprite_Data(1), nullptr);
  EXPECT_FALSE(Sprite_Exists(1));
  EXPECT_STREQ(Sprite_GetName(1), "<undefined>");
  EXPECT_STREQ(Sprite_GetName(99), "<undefined>");
  EXPECT_STREQ(Sprite_GetName(-1), "<undefined>");
  EXPECT_EQ(Sprite_Data(-1), nullptr);
  EXPECT_EQ(Sprite_Find("sprA"), 0);  // the first of two equal names
  EXPECT_EQ(Sprite_Find("sprLast"), 4);
  // Names are compared with their case.
  EXPECT_EQ(Sprite_Find("spra"), -1);
  EXPECT_EQ(Sprite_Data(4)->frame_count, 0);
  EXPECT_FALSE(Sprite_Data(4)->masks_made);
  ASSERT_TRUE(Sprite_Delete(0));
  EXPECT_EQ(Sprite_Find("sprA"), 3);  // a deleted name is not found
  EXPECT_EQ(Sprite_Count(), 5);       // the slot stays
  EXPECT_FALSE(Sprite_Delete(0));

  // An origin outside the frame.
  EXPECT_EQ(Sprite_Data(2)->cull_radius, 425);
}

TEST_F(SpriteLoad, FramesDrawThroughTheContainersPageItems) {
  ASSERT_TRUE(Load(bytes_)) << log_;
  const CSprite* a = Sprite_Data(0);
  // Page items are handed to scripts as handles, wrapping the frame index.
  EXPECT_EQ(a->GetTexture(0), kTexturePageHandleBase + 0);
  EXPECT_EQ(a->GetTexture(1), kTexturePageHandleBase + 1);
  // Negative frames wrap from the end: -1 of 2 frames is frame 1, and 3 % 2 is frame 1 as well.
  EXPECT_EQ(a->GetTexture(-1), kTexturePageHandleBase + 1);
  EXPECT_EQ(a->GetTexture(3), kTexturePageHandleBase + 1);
  // This sprite lists items 1, 2, 0, so a result that mixed up frame number and item number would
  // show here, while sprite 0 would hide it.
  const CSprite* b = Sprite_Data(3);
  EXPECT_EQ(b->GetTexture(-1), kTexturePageHandleBase + 0);  // frame 2 of 3
  EXPECT_EQ(b->GetTexture(4), kTexturePageHandleBase + 2);   // frame 1
  // With no frames there is nothing to wrap by, so the answer is -1 and not a handle.
  EXPECT_EQ(Sprite_Data(4)->GetTexture(0), -1);
  // The box is the item's placement inside the full frame: left 1 and width 8 give right 9, top 1
  // and height 1 give bottom 2. Right and bottom are therefore one past the last pixel.
  const FrameBox box = a->GetFrameBox(1);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.top, 1);
  EXPECT_EQ(box.right, 9);
  EXPECT_EQ(box.bottom, 2);
  // Unlike GetTexture, GetFrameBox does not wrap: frame 2 of 2 gives an all-zero box.
  const FrameBox outside = a->GetFrameBox(2);
  EXPECT_EQ(outside.left + outside.top + outside.right + outside.bottom, 0);
}

// Frames and backgrounds hold their items' indices from the load on (the SPRT
// and BGND chunks come before TPAG); later they read neither the container's
// block nor the item offsets.
TEST_F(SpriteLoad, PageItemsAreResolvedToIndicesAtLoad) {
  ASSERT_TRUE(Load(bytes_)) << log_;
  EXPECT_EQ(Sprite_Data(0)->tpe_items, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(Sprite_Data(3)->tpe_items, (std::vector<int32_t>{1, 2, 0}));
  EXPECT_TRUE(Sprite_Data(4)->tpe_items.empty());
  EXPECT_EQ(Background_Data(0)->tpe_item, 2);
  // -1 marks a background without a page item; 0 could not, as it is a real index.
  EXPECT_EQ(Background_Data(2)->tpe_item, -1);

  GameData& data = LoadGame_Data();
  ASSERT_EQ(data.tpag_offsets.size(), 3u);
  // Overwrites all of item 1 in the loaded block: 11 values of 2 bytes are 22 bytes. With the
  // offsets zeroed too, the checks below pass only if the answers come from what the load kept.
  std::memset(data.block.data() + data.tpag_offsets[1], 0x7F, 22);
  data.tpag_offsets.assign(3, 0);
  const FrameBox box = Sprite_Data(0)->GetFrameBox(1);
  EXPECT_EQ(std::vector<int>({box.left, box.top, box.right, box.bottom}), std::vector<int>({1, 1, 9, 2}));
  EXPECT_EQ(Sprite_Data(3)->GetTexture(1), kTexturePageHandleBase + 2);
  EXPECT_EQ(Background_Data(0)->GetTexture(), kTexturePageHandleBase + 2);
}

TEST_F(SpriteLoad, BackgroundsTakeTheSizeOfTheirPageItem) {
  ASSERT_TRUE(Load(bytes_)) << log_;
  ASSERT_EQ(Background_Count(), 3);
  const CBackground* sky = Background_Data(0);
  ASSERT_NE(sky, nullptr);
  // The size comes from the last pair of item 2's sizes, the full 256x256, and not from its
  // 200x100 piece.
  EXPECT_EQ(sky->width, 256);
  EXPECT_EQ(sky->height, 256);
  EXPECT_EQ(sky->GetTexture(), kTexturePageHandleBase + 2);
  EXPECT_EQ(Background_Data(1), nullptr);
  EXPECT_EQ(Background_Data(2)->width, 0);
  EXPECT_EQ(Background_Data(2)->GetTexture(), -1);
  EXPECT_EQ(Background_Find("bgNone"), 2);
  EXPECT_STREQ(Background_GetName(1), "<undefined>");
  ASSERT_TRUE(Background_Delete(2));
  EXPECT_EQ(Background_Find("bgNone"), -1);
}

// The offset of sprite i's record in the SPRT chunk.
uint32_t SpriteRecord(const std::vector<uint8_t>& bytes, int i) {
  // Walks the chunks, each a 4-byte tag, a 4-byte size and then its data. The walk starts at 8,
  // past the tag and size of the chunk that wraps them all.
  for (size_t pos = 8; pos + 8 <= bytes.size();) {
    uint32_t size;
    std::memcpy(&size, &bytes[pos + 4], 4);
    if (std::memcmp(&bytes[pos], "SPRT", 4) == 0) {
      uint32_t record;
      // The chunk's data opens with a count, so the offset table starts 4 + 4 + 4 = 12 bytes after
      // the tag. The offsets count from the start of the container, which lets callers index the
      // bytes with them directly.
      std::memcpy(&record, &bytes[pos + 12 + 4 * i], 4);
      return record;
    }
    // Added in 64 bits: in 32 bits, 8 + 0xFFFFFFFF would wrap to 7 and the walk could go on from a
    // wrong place.
    pos += 8 + uint64_t{size};
  }
  // 0 means no SPRT chunk; callers assert against it before they write through the offset.
  return 0;
}

TEST_F(SpriteLoad, RecordsReachingOutsideTheContainerFailTheLoad) {
  struct Case {
    const char* what;
    // The frame count sits at 56 and sprA's two frame items at 60 and 64, which puts the mask
    // count at 60 + 2 * 4 = 68. Changing sprA's frames in kGame moves that last field.
    uint32_t field;  // byte offset in sprA's record
    uint32_t value;
  } cases[] = {
      {"frame count", 56, 0x3FFFFFFF},
      {"frame item", 60, 0xFFFFFFF0},
      {"mask count", 68, 0x7FFFFFFF},
      {"mask count negative", 68, 0xFFFFFFFF},
      {"height for the masks", 8, 0x01000000},
      {"negative width", 4, 0xFFFFFFF6},
  };
  for (const Case& c : cases) {
    // Each case starts from a good copy, so just one field is wrong and the failure belongs to it.
    std::vector<uint8_t> bad = bytes_;
    const uint32_t record = SpriteRecord(bad, 0);
    ASSERT_NE(record, 0u);
    std::memcpy(&bad[record + c.field], &c.value, 4);
    EXPECT_FALSE(Load(bad)) << c.what;
    // The message must name the sprite, which shows that the load stopped at this record and not
    // at some later one.
    EXPECT_NE(LoadGame_LastError().find("sprite 0"), std::string::npos) << c.what << ": " << LoadGame_LastError();
  }
}

TEST_F(SpriteLoad, AHugeCountOfEmptyMasksFailsTheLoad) {
  // A width of 0 makes every mask empty: no byte bounds their count, which
  // asked for gigabytes of masks.
  std::vector<uint8_t> bad = bytes_;
  const uint32_t record = SpriteRecord(bad, 0);
  ASSERT_NE(record, 0u);
  // The largest positive 32-bit count, so a test for negative counts alone would let it through.
  const uint32_t zero = 0, huge = 0x7FFFFFFF;
  std::memcpy(&bad[record + 4], &zero, 4);
  std::memcpy(&bad[record + 68], &huge, 4);
  EXPECT_FALSE(Load(bad));
  EXPECT_NE(LoadGame_LastError().find("sprite 0"), std::string::npos) << LoadGame_LastError();
}

}  // namespace
