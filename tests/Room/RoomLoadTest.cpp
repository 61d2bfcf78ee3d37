// Reading the ROOM chunk on good and hostile bytes, the room table and order,
// and the rooms added, duplicated and assigned by script.
#include <cstring>

#include "RoomTestWorld.h"
#include "Services/Sprites.h"

namespace {

// Indexes matter here: the null entry keeps slot 1 as a hole, so roomTwo sits at index 2. The
// ninth background has index 9 so that a loader taking more than eight would show. The instance
// colour 2147549183 is 0x8000FFFF and the tile colour 1073741823 is 0x3FFFFFFF; their top bytes
// come back as alpha and the low 24 bits as blend.
const char* kRooms = R"({
  "OBJT": [{"name": "objA", "sprite": 0}],
  "ROOM": [
    {"name": "roomOne", "caption": "Hello", "width": 1024, "height": 768, "speed": 60, "persistent": 1,
     "colour": 255, "show_colour": 0, "code": 3, "views_enabled": 1, "physics": 1,
     "gravity_x": -2.5, "gravity_y": 9.8, "pixels_to_metres": 0.1,
     "backgrounds": [
       {"visible": 1, "foreground": 1, "index": 2, "x": 5, "y": 6, "htiled": 0, "vtiled": 1, "hspeed": 3, "vspeed": -1, "stretch": 1},
       {"index": 7, "stretch": 1}, {}, {}, {}, {}, {}, {}, {"index": 9}],
     "views": [{"visible": 1, "xview": 1, "yview": 2, "wview": 3, "hview": 4, "xport": 5, "yport": 6, "wport": 7,
                "hport": 8, "hborder": 9, "vborder": 10, "hspeed": 11, "vspeed": 12, "object": 0}],
     "instances": [{"x": 10, "y": 20, "object": 0, "id": 100001, "code": 4, "xscale": 2, "yscale": -1,
                    "colour": 2147549183, "rotation": 45}],
     "tiles": [{"x": 1, "y": 2, "background": 3, "left": 4, "top": 5, "width": 6, "height": 7, "depth": 8,
                "id": 10000001, "xscale": 1.5, "yscale": 2, "colour": 1073741823}]},
    null,
    {"name": "roomTwo"}
  ]
})";

class RoomLoad : public roomtest::RoomWorld {};

// Background 2 alone exists, 256 wide.
class BackgroundSprites : public NullSpriteService {
 public:
  bool BackgroundSize(int32_t index, int32_t* w, int32_t* h) override {
    if (index == 2) {
      *w = 256;
      *h = 0;  // a height of 0 leaves the scale at 1
      return true;
    }
    return false;
  }
};

// The first half reads the template that the load produced; the second half enters the room and
// reads the live copy. The split matters because instances and tiles stay in the record until the
// room is started.
TEST_F(RoomLoad, ReadsEveryField) {
  // Static, so that the address handed to the services is still valid while TearDown runs after
  // this body has returned.
  static BackgroundSprites sprites;
  Services_SetSprites(&sprites);
  LoadRooms(kRooms);
  ASSERT_EQ(Room_Count(), 3);
  EXPECT_FALSE(Room_Exists(1));
  EXPECT_STREQ(Room_GetName(1), "<undefined>");
  EXPECT_STREQ(Room_GetName(2), "roomTwo");
  EXPECT_EQ(Room_Find("roomTwo"), 2);
  EXPECT_EQ(Room_Find("roomtwo"), -1);
  CRoom* r = Room_Data(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->name, "roomOne");
  EXPECT_EQ(r->caption, "Hello");
  EXPECT_EQ(r->width, 1024);
  EXPECT_EQ(r->height, 768);
  EXPECT_EQ(r->speed, 60);
  EXPECT_EQ(r->persistent, 1);
  EXPECT_EQ(r->colour, 255u);
  EXPECT_EQ(r->show_colour, 0);
  EXPECT_EQ(r->views_enabled, 1);
  EXPECT_EQ(r->physics, 1);
  EXPECT_EQ(r->gravity_x, -2) << "truncated toward zero";
  EXPECT_EQ(r->gravity_y, 9) << "9.8 becomes 9";
  EXPECT_FLOAT_EQ(r->pixels_to_metres, 0.1f);
  ASSERT_NE(r->creation_code, nullptr);
  EXPECT_EQ(r->creation_code->index, 3);
  const RoomBackground& b = *r->backgrounds[0];
  EXPECT_EQ(b.visible, 1);
  EXPECT_EQ(b.foreground, 1);
  EXPECT_EQ(b.index, 2);
  EXPECT_FLOAT_EQ(b.x, 5);
  EXPECT_EQ(b.htiled, 0);
  EXPECT_FLOAT_EQ(b.hspeed, 3);
  EXPECT_FLOAT_EQ(b.vspeed, -1);
  // Stretching divides the room's width by the background's: 1024 / 256 = 4. The reported height
  // is 0, which cannot be divided by, so yscale stays 1.
  EXPECT_FLOAT_EQ(b.xscale, 4.0f);
  EXPECT_FLOAT_EQ(b.yscale, 1.0f);
  EXPECT_FLOAT_EQ(r->backgrounds[1]->xscale, 1.0f) << "a background that does not exist is not stretched";
  // Slot 7 comes from an empty entry and so holds the default index -1. A 9 here would mean the
  // ninth entry had been written into the last slot.
  EXPECT_EQ(r->backgrounds[7]->index, -1) << "only the first 8 entries are taken";
  const RoomView& v = *r->views[0];
  EXPECT_EQ(v.xview, 1);
  EXPECT_EQ(v.hport, 8);
  EXPECT_EQ(v.hborder, 9);
  EXPECT_EQ(v.vspeed, 12);
  EXPECT_EQ(v.object, 0);
  // The description has one view; the other slots still exist and carry defaults, such as a width
  // of 640.
  EXPECT_EQ(r->views[1]->wview, 640);
  EXPECT_EQ(r->TileCount(), 0) << "a template keeps its tiles in its record";
  ASSERT_EQ(r->record->instances.size(), 1u);
  ASSERT_NE(r->record->instances[0].code, nullptr);
  EXPECT_EQ(r->record->instances[0].code->index, 4);
  EXPECT_EQ(r->active.count, 0) << "templates hold no instances";

  // Building the live copy makes the instances and tiles from the record.
  Run_StartRoom(0, true);
  Instance* inst = Instance_Find(100001);
  ASSERT_NE(inst, nullptr);
  EXPECT_FLOAT_EQ(inst->image_xscale, 2);
  EXPECT_FLOAT_EQ(inst->image_yscale, -1);
  // 0x8000FFFF splits into alpha 0x80 = 128, scaled by 255, and blend 0x00FFFF.
  EXPECT_EQ(inst->image_blend, 0x00FFFFu);
  EXPECT_FLOAT_EQ(inst->image_alpha, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(inst->image_angle, 45);
  // Pointer equality: the live instance refers to the same code object as the record, not to a
  // copy of it.
  EXPECT_EQ(inst->creation_code, r->record->instances[0].code);
  CRoom* live = Room_Current();
  ASSERT_EQ(live->TileCount(), 1);
  const RoomTile& t = *live->Tile(0);
  EXPECT_FLOAT_EQ(t.x, 1);
  EXPECT_FLOAT_EQ(t.depth, 8);
  EXPECT_EQ(t.id, 10000001);
  EXPECT_FLOAT_EQ(t.xscale, 1.5f);
  EXPECT_EQ(t.blend, 0xFFFFFFu);
  // 0x3FFFFFFF has 0x3F = 63 in its top byte, hence an alpha of 63 / 255 with a blend of 0xFFFFFF.
  EXPECT_FLOAT_EQ(t.alpha, 63.0f / 255.0f);
  EXPECT_EQ(t.visible, 1);
}

// Patches a word of the first room record.
struct Patch {
  const char* name;
  uint32_t word;      // of the record
  // Overwrites the word at byte 4 * word of the record; for these words it is an offset into the
  // container.
  uint32_t value;
};

// Damages one spot at a time in a copy of a good container and expects the load to refuse it, then
// loads the untouched bytes to show that the earlier failures left nothing behind that blocks a
// good load.
TEST_F(RoomLoad, HostileRecordsFailTheLoad) {
  Load(kRooms);
  const ChunkView chunk = eventtest::FindChunk(bytes_, "ROOM");
  uint32_t record = 0;
  // The chunk starts with the room count, followed by the offsets of the records, so the word 4
  // bytes in locates the first room.
  std::memcpy(&record, &bytes_[chunk.offset + 4], 4);
  // The offsets range from far outside to just at the edge. The view list at size - 2 leaves two
  // bytes where a four-byte count is needed, and the tile list at size starts exactly at the end,
  // so a check for "greater than size" alone would let both through.
  const Patch patches[] = {
      {"name outside", 0, 0xFFFFFF00u},
      {"caption outside", 1, 0x7FFFFFF0u},
      {"background list outside", 10, 0xFFFFFFF0u},
      {"view list outside", 11, static_cast<uint32_t>(bytes_.size() - 2)},
      {"instance list outside", 12, 0xFFFFFFF0u},
      {"tile list outside", 13, static_cast<uint32_t>(bytes_.size())},
  };
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.name);
    std::vector<uint8_t> bad = bytes_;
    std::memcpy(&bad[record + 4 * p.word], &p.value, 4);
    EXPECT_FALSE(Room_Load(ContainerView(bad.data(), bad.size()), chunk, 13));
    EXPECT_EQ(Room_Count(), 0) << "the table is left empty";
    EXPECT_NE(LoadGame_LastError().find("ROOM"), std::string::npos);
  }
  // A list whose count runs past the end.
  {
    std::vector<uint8_t> bad = bytes_;
    uint32_t list = 0;
    std::memcpy(&list, &bad[record + 4 * 12], 4);
    // 0x40000000 entries of 4 bytes make 2^32, which wraps to 0 in 32-bit arithmetic. A bounds
    // check that multiplies without widening would accept this count.
    const uint32_t huge = 0x40000000u;
    std::memcpy(&bad[list], &huge, 4);
    EXPECT_FALSE(Room_Load(ContainerView(bad.data(), bad.size()), chunk, 13)) << "instance count";
  }
  // The chunk's own count, and a container cut short.
  {
    std::vector<uint8_t> bad = bytes_;
    const uint32_t huge = 0x10000000u;
    std::memcpy(&bad[chunk.offset], &huge, 4);
    EXPECT_FALSE(Room_Load(ContainerView(bad.data(), bad.size()), chunk, 13)) << "room count";
    // Cutting at record + 40 keeps words 0 to 9 and drops word 10, the background list offset. The
    // chunk view is unchanged, so the loader has to compare against the container's size and not
    // rely on the chunk alone.
    EXPECT_FALSE(Room_Load(ContainerView(bytes_.data(), record + 40), chunk, 13)) << "truncated";
  }
  EXPECT_TRUE(Room_Load(ContainerView(bytes_.data(), bytes_.size()), chunk, 13)) << LoadGame_LastError();
  // Before format version 6 the physics words are not read.
  EXPECT_TRUE(Room_Load(ContainerView(bytes_.data(), bytes_.size()), chunk, 5));
  EXPECT_EQ(Room_Data(0)->physics, 0);
  EXPECT_EQ(Room_Data(0)->gravity_y, 0);
}

TEST_F(RoomLoad, OrderAddDuplicateAssign) {
  LoadRooms(kRooms);
  // Replaces the order that LoadRooms set with one that disagrees with the indexes, so next and
  // previous must follow the order list: 2 comes before 0, and both ends answer -1.
  Room_LoadOrder({2, 0});
  EXPECT_EQ(Room_First(), 2);
  EXPECT_EQ(Room_Last(), 0);
  EXPECT_EQ(Room_Previous(2), -1);
  EXPECT_EQ(Room_Next(0), -1);
  EXPECT_EQ(Room_Next(2), 0);
  EXPECT_EQ(Room_Previous(0), 2);

  // New rooms go after the three loaded slots, the hole included, and the slot number becomes part
  // of the name. The hole at 1 is not reused.
  EXPECT_EQ(Room_Add(), 3);
  EXPECT_EQ(Room_Add(), 4);
  EXPECT_STREQ(Room_GetName(3), "__newroom3");
  EXPECT_STREQ(Room_GetName(4), "__newroom4");
  EXPECT_EQ(Room_Next(3), -1) << "added rooms are not in the order";
  EXPECT_EQ(Room_Previous(3), -1);
  EXPECT_EQ(Room_Data(3)->speed, 30);
  ASSERT_NE(Room_Data(3)->record, nullptr);
  EXPECT_EQ(Room_Data(3)->record->backgrounds.size(), 8u);

  // Copying the hole fails without using up a slot, which is why the next duplicate gets 5.
  EXPECT_EQ(Room_Duplicate(1), -1);
  const int32_t d = Room_Duplicate(0);
  EXPECT_EQ(d, 5);
  EXPECT_STREQ(Room_GetName(d), "__newroom5");
  EXPECT_EQ(Room_Data(d)->width, 1024);
  EXPECT_EQ(Room_Data(d)->TileCount(), 0);
  EXPECT_EQ(Room_Data(d)->record, Room_Data(0)->record) << "the record is shared";

  // The first argument is the room overwritten and the second the one copied. The hole at 1 is
  // refused in either place.
  EXPECT_FALSE(Room_Assign(1, 0));
  EXPECT_FALSE(Room_Assign(0, 1));
  EXPECT_TRUE(Room_Assign(2, 0));
  EXPECT_EQ(Room_Data(2)->width, 1024);
  EXPECT_EQ(Room_Data(2)->active.count, 0);
  EXPECT_EQ(Instance_Find(100001), nullptr) << "an assigned template makes no instances until entered";

  // The duplicate builds its instances and tiles from the shared record when entered.
  Run_StartRoom(d, true);
  EXPECT_NE(Instance_Find(100001), nullptr);
  EXPECT_EQ(Room_Current()->TileCount(), 1);
}

// Edits go to the record, not to a live room, so they become visible when the room is next built.
// The test adds an instance and a tile, enters, leaves, clears the record's instances and enters
// again.
TEST_F(RoomLoad, RecordEditsShowWhenTheRoomIsBuiltAgain) {
  LoadRooms(kRooms);
  CRoom* r = Room_Data(2);
  // Positions lose their fraction toward zero: 12.9 becomes 12 and -3.7 becomes -3, where rounding
  // down would give -4. The id follows the 100100 set by the fixture.
  const int32_t id = r->AddRecordInstance(12.9f, -3.7f, 0);
  EXPECT_EQ(id, 100101);
  const int32_t tile = r->AddRecordTile(1, 0, 0, 16, 16, 4, 5, -10, 1, 1, 0xFF00FF00u);
  // The fixture sets the last tile id to 10000000 and loading room 0's tile does not move that
  // counter, so the first new tile gets 10000001.
  EXPECT_EQ(tile, 10000001);
  Run_StartRoom(2, true);
  Instance* inst = Instance_Find(id);
  ASSERT_NE(inst, nullptr);
  EXPECT_FLOAT_EQ(inst->x, 12);
  EXPECT_FLOAT_EQ(inst->y, -3);
  ASSERT_EQ(Room_Current()->TileCount(), 1);
  EXPECT_FLOAT_EQ(Room_Current()->Tile(0)->depth, -10);
  Run_EndRoom(false);
  r->ClearRecordInstances();
  Run_StartRoom(2, false);
  EXPECT_EQ(Room_Current()->active.count, 0);
}

}  // namespace
