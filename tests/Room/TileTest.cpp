// A room's tiles: adding, finding, deleting, layer edits and sorting.
#include <gtest/gtest.h>

#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"

namespace {

// Leaves the id and visibility at the defaults of RoomTile; AddTile assigns the id.
RoomTile MakeTile(float x, float y, int32_t w, int32_t h, float depth, float xscale = 1, float yscale = 1) {
  RoomTile t;
  t.x = x;
  t.y = y;
  t.width = w;
  t.height = h;
  t.depth = depth;
  t.xscale = xscale;
  t.yscale = yscale;
  return t;
}

// Works on a bare room with no game loaded. The id counter lives outside the room, so it is reset
// for each test to keep the expected ids independent of test order.
class Tiles : public ::testing::Test {
 protected:
  void SetUp() override { Room_SetLastTileId(10000000); }
  CRoom room;
};

TEST_F(Tiles, AddGrowsByTenAndTakesTheNextId) {
  EXPECT_EQ(room.AddTile(MakeTile(0, 0, 8, 8, 0)), 0);
  EXPECT_EQ(room.tile_capacity, 10);
  EXPECT_EQ(room.Tile(0)->id, 10000001);
  // Adds tiles two to eleven. The first ten fit the initial capacity; the eleventh forces the
  // growth to 20.
  for (int i = 1; i < 11; ++i) room.AddTile(MakeTile(0, 0, 8, 8, 0));
  EXPECT_EQ(room.tile_capacity, 20);
  // The cache holds the index of the tile last added or found: 10 after the eleventh addition,
  // then 4 once id 10000005 has been looked up.
  EXPECT_EQ(room.tile_cache, 10);
  EXPECT_EQ(Room_LastTileId(), 10000011);
  EXPECT_EQ(room.FindTile(10000005), 4);
  EXPECT_EQ(room.tile_cache, 4);
  EXPECT_EQ(room.FindTile(10000005), 4);
  EXPECT_EQ(room.FindTile(1), -1);
}

struct PointCase {
  const char* name;
  float tx, ty, xscale;
  float depth;
  int32_t px, py;
  // Asks for tiles in front (negative depth) instead of those behind.
  bool foreground;
  bool found;    // by FindTileAt
  bool deleted;  // by DeleteTilesAt
};

// The tile covers 10 to 26 on both axes. Finding excludes 26 and deleting includes it. Depth 0
// counts as background when finding, but deleting takes it with either flag. With xscale -1 the
// right edge is 10 - 16 = -6, left of the start at 10, so no point lies between them.
TEST_F(Tiles, FindAtIsHalfOpenDeleteAtIsClosed) {
  const PointCase cases[] = {
      {"inside", 10, 10, 1, 5, 12, 12, false, true, true},
      {"right edge", 10, 10, 1, 5, 26, 12, false, false, true},
      {"bottom edge", 10, 10, 1, 5, 12, 26, false, false, true},
      {"left edge", 10, 10, 1, 5, 10, 12, false, true, true},
      {"past the edge", 10, 10, 1, 5, 27, 12, false, false, false},
      {"depth 0 is background for find", 10, 10, 1, 0, 12, 12, true, false, true},
      {"depth 0 as background", 10, 10, 1, 0, 12, 12, false, true, true},
      {"negative depth in front", 10, 10, 1, -1, 12, 12, true, true, true},
      {"negative depth not behind", 10, 10, 1, -1, 12, 12, false, false, false},
      {"positive depth not in front", 10, 10, 1, 3, 12, 12, true, false, false},
      {"negative xscale covers nothing", 10, 10, -1, 5, 10, 12, false, false, false},
      {"negative xscale, left of x", 10, 10, -1, 5, 0, 12, false, false, false},
  };
  for (const PointCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from an empty room, so the tile under test has index 0.
    room.ClearTiles();
    room.AddTile(MakeTile(c.tx, c.ty, 16, 16, c.depth, c.xscale));
    EXPECT_EQ(room.FindTileAt(c.px, c.py, c.foreground), c.found ? 0 : -1);
    room.DeleteTilesAt(c.px, c.py, c.foreground);
    EXPECT_EQ(room.TileCount(), c.deleted ? 0 : 1);
    if (c.deleted) {
      EXPECT_EQ(room.tile_capacity, 0) << "an empty array is freed";
    }
  }
}

TEST_F(Tiles, DeleteKeepsOrderAndFreesWhenEmpty) {
  // Gives x 0, 10, 20, 30 with depths 0, 1, 0, 1. Removing index 1 leaves 0, 20, 30, and deleting
  // layer 0 then leaves just the tile at 30.
  for (int i = 0; i < 4; ++i) room.AddTile(MakeTile(static_cast<float>(i * 10), 0, 8, 8, static_cast<float>(i % 2)));
  room.DeleteTile(-1);
  room.DeleteTile(4);
  EXPECT_EQ(room.TileCount(), 4);
  room.DeleteTile(1);
  ASSERT_EQ(room.TileCount(), 3);
  EXPECT_FLOAT_EQ(room.Tile(1)->x, 20);
  room.DeleteTileLayer(0);
  ASSERT_EQ(room.TileCount(), 1);
  EXPECT_FLOAT_EQ(room.Tile(0)->x, 30);
  // The id is read before the deletion, because the tile's storage is gone afterwards.
  const int32_t id = room.Tile(0)->id;
  room.DeleteTile(0);
  EXPECT_EQ(room.TileCount(), 0);
  EXPECT_EQ(room.tile_capacity, 0);
  EXPECT_EQ(room.FindTile(id), -1);
}

TEST_F(Tiles, LayerEdits) {
  room.AddTile(MakeTile(0, 0, 10, 10, 7));
  room.AddTile(MakeTile(20, 0, 10, 10, 7));
  room.AddTile(MakeTile(0, 0, 10, 10, 8));
  room.HideTileLayer(7);
  EXPECT_EQ(room.Tile(0)->visible, 0);
  EXPECT_EQ(room.Tile(1)->visible, 0);
  EXPECT_EQ(room.Tile(2)->visible, 1);
  room.ShowTileLayer(7);
  EXPECT_EQ(room.Tile(1)->visible, 1);
  // Moves the second tile to x 22.5 to 32.5 and y -1 to 9, which is why (25, 0) hits it below and
  // x = 32.5 does not.
  room.ShiftTileLayer(7, 2.5f, -1);
  EXPECT_FLOAT_EQ(room.Tile(1)->x, 22.5f);
  EXPECT_FLOAT_EQ(room.Tile(1)->y, -1);
  EXPECT_FLOAT_EQ(room.Tile(2)->x, 0);
  EXPECT_EQ(room.FindTileInLayer(7, 25, 0), 1);
  EXPECT_EQ(room.FindTileInLayer(7, 32.5f, 0), -1) << "half-open";
  EXPECT_EQ(room.FindTileInLayer(8, 25, 0), -1);
  // Removes the first tile, now at x 2.5 to 12.5. The layer 8 tile also covers (3, 0) but
  // survives, and moves down to index 1.
  room.DeleteTileLayerAt(7, 3, 0);
  ASSERT_EQ(room.TileCount(), 2);
  room.SetTileLayerDepth(8, 7);
  EXPECT_FLOAT_EQ(room.Tile(1)->depth, 7);
}

TEST_F(Tiles, SortByDescendingDepthKeepsEqualOrder) {
  // Two tiles, the later one deeper: it goes behind (first) after the sort.
  room.AddTile(MakeTile(0, 0, 1, 1, 5));
  room.AddTile(MakeTile(1, 0, 1, 1, 10));
  room.SortTiles();
  EXPECT_FLOAT_EQ(room.Tile(0)->depth, 10);
  EXPECT_FLOAT_EQ(room.Tile(1)->depth, 5);
  room.ClearTiles();
  // Each x records the order of adding. Depths 3, 9, 3, 1, 9 sort to 9, 9, 3, 3, 1, and the ties
  // must keep their order, giving x 1, 4, 0, 2, 3.
  const float depths[] = {3, 9, 3, 1, 9};
  for (int i = 0; i < 5; ++i) room.AddTile(MakeTile(static_cast<float>(i), 0, 1, 1, depths[i]));
  room.SortTiles();
  const float want_x[] = {1, 4, 0, 2, 3};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(room.Tile(i)->x, want_x[i]) << "position " << i;
}

}  // namespace
