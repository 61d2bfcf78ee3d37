// The tile built-ins on a live room: registration, adding with run-wide ids,
// reading and changing fields, finding and deleting at points, and layers.
#include <string>
#include <vector>

#include "Background/Background.h"
#include "BuiltinCall.h"
#include "Core/Function.h"
#include "Function/Function_Graphic.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"

namespace builtintest {
namespace {

// Compared as a whole string, full stop included, against what the getters, setters and
// tile_delete report for an id that no tile has.
constexpr const char* kNoTile = "Tile does not exist.";

// Every test starts from the same state: backgrounds 0 and 1 exist, the id counter stands at
// 10000000 and one empty room is current. The first tile a test adds therefore has id 10000001.
class TileBuiltins : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    int32_t id;
    // Registration is skipped once tile_add can be found, so a function table that already holds
    // the family does not get it a second time.
    if (!Function_Find("tile_add", &id)) InitGraphicFunctions();
    Background_CreateEmpty();
    Background_CreateEmpty();
    // Reset before any tile is added, so the exact ids expected below do not depend on which tests
    // ran earlier.
    Room_SetLastTileId(10000000);
    room_ = new CRoom();
    // The live list takes the room over: TearDown deletes it through Room_DeleteLiveRooms, and
    // room_ is just a pointer for looking at its tiles.
    Room_SetLive({room_}, 0);
  }
  void TearDown() override {
    Room_DeleteLiveRooms();
    Background_DeleteAll();
    BuiltinTest::TearDown();
  }
  // tile_add(back, left, top, width, height, x, y, depth): the new id.
  double Add(double x, double y, double depth, double w = 10, double h = 10, double back = 1) {
    // Left and top are fixed at 0, and the arguments come in another order than the built-in's:
    // position and depth first, then size, then background.
    return Call("tile_add", {R(back), R(0), R(0), R(w), R(h), R(x), R(y), R(depth)}).real;
  }
  // Drops the error and its message, so a missing tile reads as 0. Tests that care about the
  // failure use Call directly.
  double Get(const char* name, double id) { return Call(name, {R(id)}).real; }
  // Ids of the room's tiles in array order.
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> out;
    for (const RoomTile& t : room_->tiles) out.push_back(t.id);
    return out;
  }
  CRoom* room_ = nullptr;
};

TEST_F(TileBuiltins, AddGivesRunWideIdsAndDefaults) {
  const CallResult first = Call("tile_add", {R(1), R(2.5), R(3.5), R(16), R(8), R(10.25), R(20.1), R(1000.3)});
  EXPECT_FALSE(first.error);
  EXPECT_EQ(first.real, 10000001);
  EXPECT_EQ(Add(0, 0, 0), 10000002);
  // The counter is run-wide: a tile of another room takes the next id.
  Room_SetLive({new CRoom()}, 0);
  // Add works on the current room while Ids and the tile checks read room_, so the pointer has to
  // follow each change of room.
  room_ = Room_Current();
  EXPECT_EQ(Add(0, 0, 0), 10000003);
  Room_SetLive({new CRoom()}, 0);
  room_ = Room_Current();

  const double id = Add(0, 0, 0);
  struct Case {
    const char* getter;
    double want;
  } defaults[] = {{"tile_get_xscale", 1},  {"tile_get_yscale", 1}, {"tile_get_blend", 16777215},
                  {"tile_get_alpha", 1},   {"tile_get_visible", 1}, {"tile_get_background", 1}};
  for (const Case& c : defaults) EXPECT_EQ(Get(c.getter, id), c.want) << c.getter;

  // Left, top, width and height become integers with halves going to even: 2.5 gives 2, 3.5 gives
  // 4 and 16.5 gives 16. Position and depth keep their fraction but only in single precision,
  // hence the casts on 20.1f and 1000.3f; 10.25 is exact in both and needs none.
  const double b = Call("tile_add", {R(0), R(2.5), R(3.5), R(16.5), R(8), R(10.25), R(20.1), R(1000.3)}).real;
  const Case fields[] = {{"tile_get_left", 2},
                         {"tile_get_top", 4},
                         {"tile_get_width", 16},
                         {"tile_get_height", 8},
                         {"tile_get_x", 10.25},
                         {"tile_get_y", static_cast<double>(20.1f)},
                         {"tile_get_depth", static_cast<double>(1000.3f)},
                         {"tile_get_background", 0}};
  for (const Case& c : fields) EXPECT_EQ(Get(c.getter, b), c.want) << c.getter;
}

TEST_F(TileBuiltins, AddWithAMissingBackgroundFails) {
  // With backgrounds 0 and 1 present, these are one below the first, one past the last and one far
  // outside.
  for (double back : {-1.0, 2.0, 7.0}) {
    const CallResult r = Call("tile_add", {R(back), R(0), R(0), R(1), R(1), R(0), R(0), R(0)});
    EXPECT_EQ(r.real, -1) << back;
    EXPECT_EQ(r.message, "Background does not exist.") << back;
  }
  EXPECT_TRUE(room_->tiles.empty());
  EXPECT_EQ(Room_LastTileId(), 10000000);  // no id was spent
}

TEST_F(TileBuiltins, SettersWriteTheirFields) {
  const double id = Add(0, 0, 5);
  // The values follow the tile id in the setter call. Expected integers show halves going to even
  // (1.5 and 2.5 both give 2, 255.5 gives 256), and visible turns true from 0.5 on.
  struct Case {
    const char* setter;
    std::vector<double> values;
    const char* getter;
    double want;
  } cases[] = {
      {"tile_set_visible", {0.4}, "tile_get_visible", 0},
      {"tile_set_visible", {0.5}, "tile_get_visible", 1},
      {"tile_set_background", {77}, "tile_get_background", 77},  // not checked
      {"tile_set_background", {2.5}, "tile_get_background", 2},
      {"tile_set_region", {1.5, 2.5, 30, 40}, "tile_get_left", 2},
      {"tile_set_region", {1.5, 2.5, 30, 40}, "tile_get_top", 2},
      {"tile_set_region", {1.5, 2.5, 30, 40}, "tile_get_height", 40},
      {"tile_set_position", {-3.7, 8.1}, "tile_get_x", static_cast<double>(-3.7f)},
      {"tile_set_position", {-3.7, 8.1}, "tile_get_y", static_cast<double>(8.1f)},
      {"tile_set_depth", {-100.1}, "tile_get_depth", static_cast<double>(-100.1f)},
      {"tile_set_scale", {2, 0.3}, "tile_get_yscale", static_cast<double>(0.3f)},
      {"tile_set_blend", {255.5}, "tile_get_blend", 256},
      {"tile_set_blend", {-1}, "tile_get_blend", -1},  // signed
      {"tile_set_alpha", {1.5}, "tile_get_alpha", 1.5},  // not clamped
  };
  // All rows write to the same tile, so changes pile up; each getter is read right after its own
  // setter, before a later row can overwrite the field.
  for (const Case& c : cases) {
    std::vector<GameValue> args{R(id)};
    for (double v : c.values) args.push_back(R(v));
    EXPECT_FALSE(Call(c.setter, std::move(args)).error) << c.setter;
    EXPECT_EQ(Get(c.getter, id), c.want) << c.setter << " -> " << c.getter;
  }
}

TEST_F(TileBuiltins, AMissingIdReportsAndChangesNothing) {
  const double id = Add(4, 4, 0);
  for (const char* getter : {"tile_get_x", "tile_get_y", "tile_get_left", "tile_get_top", "tile_get_width",
                             "tile_get_height", "tile_get_depth", "tile_get_visible", "tile_get_xscale",
                             "tile_get_yscale", "tile_get_blend", "tile_get_alpha", "tile_get_background"}) {
    // One above the only tile's id, a number the counter has not handed out yet.
    const CallResult r = Call(getter, {R(id + 1)});
    EXPECT_EQ(r.message, kNoTile) << getter;
    EXPECT_EQ(r.real, 0) << getter;
  }
  // The count is of the arguments after the id, so tile_delete has 0.
  const struct {
    const char* setter;
    int args;
  } setters[] = {{"tile_set_visible", 1}, {"tile_set_background", 1}, {"tile_set_region", 4},
                 {"tile_set_position", 2}, {"tile_set_depth", 1},     {"tile_set_scale", 2},
                 {"tile_set_blend", 1},    {"tile_set_alpha", 1},     {"tile_delete", 0}};
  for (const auto& s : setters) {
    // One below the first id is the counter's starting value, 10000000, which no tile ever gets.
    std::vector<GameValue> args{R(id - 1)};
    // Zeros differ from the real tile's x of 4 and visible of 1, so a setter that hit the wrong
    // tile would show up in the reads after the loop.
    for (int i = 0; i < s.args; ++i) args.push_back(R(0));
    EXPECT_EQ(Call(s.setter, std::move(args)).message, kNoTile) << s.setter;
  }
  EXPECT_EQ(Get("tile_get_x", id), 4);
  EXPECT_EQ(Get("tile_get_visible", id), 1);
  const CallResult exists = Call("tile_exists", {R(id + 1)});
  // For tile_exists a missing id is an ordinary answer of 0, not an error as it is for the
  // getters.
  EXPECT_FALSE(exists.error);
  EXPECT_EQ(exists.real, 0);
  EXPECT_EQ(Get("tile_exists", id), 1);
  // Without a current room nothing exists.
  Room_DeleteLiveRooms();
  // room_ must not be used from here on, as its room is gone. TearDown deletes the live rooms once
  // more, so that call has to cope with an empty list.
  EXPECT_EQ(Call("tile_get_x", {R(id)}).message, kNoTile);
  EXPECT_EQ(Get("tile_exists", id), 0);
  // The tile at (4, 4) covered this point at depth 0, so -1 comes from the missing room.
  EXPECT_EQ(Call("tile_find", {R(5), R(5), R(0)}).real, -1);
  // Background 1 still exists, so here too the lack of a room is what gives -1.
  EXPECT_EQ(Call("tile_add", {R(1), R(0), R(0), R(1), R(1), R(0), R(0), R(0)}).real, -1);
}

TEST_F(TileBuiltins, DeleteKeepsTheOrderOfTheRest) {
  const double a = Add(0, 0, 0), b = Add(0, 0, 0), c = Add(0, 0, 0);
  EXPECT_FALSE(Call("tile_delete", {R(b)}).error);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{static_cast<int32_t>(a), static_cast<int32_t>(c)}));
  EXPECT_EQ(Get("tile_exists", b), 0);
  Call("tile_delete", {R(a)});
  Call("tile_delete", {R(c)});
  EXPECT_TRUE(room_->tiles.empty());
  // Clearing a vector keeps its capacity, so emptiness alone would not prove that the storage was
  // released.
  EXPECT_EQ(room_->tiles.capacity(), 0u);  // the array is freed
}

TEST_F(TileBuiltins, FindAndDeleteAtAPoint) {
  // Three 10 x 10 tiles at (0, 0): depth 5, depth 0, depth -5, in that order.
  const double back = Add(0, 0, 5), zero = Add(0, 0, 0), front = Add(0, 0, -5);
  // The flag picks the side: below 0.5 finds the depth 5 tile, from 0.5 on the depth -5 tile. The
  // depth 0 tile comes before front in the array yet is passed over with the flag set. Points are
  // rounded first, so 9.4 becomes 9 and hits, while 9.5 becomes 10 and misses the 10-wide tile.
  struct Case {
    double x, y, foreground;
    double want;
  } finds[] = {
      {5, 5, 0, back},     {5, 5, 1, front},    {0, 0, 0, back},    {9.4, 9.4, 0, back},  // rounded to 9
      {10, 5, 0, -1},      {5, 10, 1, -1},      {9.5, 5, 0, -1},    {-1, 5, 0, -1},
      {5, 5, 0.5, front},  {5, 5, 0.49, back},
  };
  for (const Case& c : finds)
    EXPECT_EQ(Call("tile_find", {R(c.x), R(c.y), R(c.foreground)}).real, c.want)
        << "(" << c.x << ", " << c.y << ", " << c.foreground << ")";
  // Once the depth-5 tile moves to the front it stays first in the array.
  Call("tile_set_depth", {R(back), R(-1)});
  // Depths -1 and -5 both qualify with the flag set, and the first match in array order wins, not
  // the lowest depth.
  EXPECT_EQ(Call("tile_find", {R(5), R(5), R(1)}).real, back);
  // Back to a positive depth, so that the deletion with the flag set spares this tile.
  Call("tile_set_depth", {R(back), R(5)});

  // The right edge is outside for finding but inside for deleting; depth 0
  // goes with either flag.
  Call("tile_delete_at", {R(10), R(10), R(1)});
  EXPECT_EQ(Ids(), (std::vector<int32_t>{static_cast<int32_t>(back)}));
  // Gives the flag-0 deletion one tile of depth 5 and one of depth 0 to remove together.
  Add(0, 0, 0);
  Call("tile_delete_at", {R(11), R(10), R(0)});  // outside: nothing
  EXPECT_EQ(room_->TileCount(), 2);
  Call("tile_delete_at", {R(10), R(0), R(0)});
  EXPECT_TRUE(room_->tiles.empty());
  (void)zero;
}

TEST_F(TileBuiltins, AScaledTileCoversItsScaledRectangle) {
  // Scaled by 2.5 and 0.5, the 4 x 4 tile covers x 10 to 19 and y 10 to 11. The hit at x 19 lies
  // beyond the unscaled edge at 14; 20 and 12 are the first points outside.
  const double id = Add(10, 10, 0, 4, 4);
  Call("tile_set_scale", {R(id), R(2.5), R(0.5)});  // 10 wide, 2 high
  EXPECT_EQ(Call("tile_find", {R(19), R(11), R(0)}).real, id);
  EXPECT_EQ(Call("tile_find", {R(20), R(11), R(0)}).real, -1);
  EXPECT_EQ(Call("tile_find", {R(19), R(12), R(0)}).real, -1);
}

TEST_F(TileBuiltins, LayersActOnOneDepthInSinglePrecision) {
  // The tile at depth 1000 is the control: calls on layer 1000.3 must leave it alone.
  const double a = Add(0, 0, 1000.3), b = Add(20, 0, 1000), c = Add(40, 0, 1000.3);
  // 1000.3 in single precision: the real differs from the tiles' depth.
  Call("tile_layer_hide", {R(1000.3)});
  EXPECT_EQ(Get("tile_get_visible", a), 0);
  EXPECT_EQ(Get("tile_get_visible", b), 1);
  EXPECT_EQ(Get("tile_get_visible", c), 0);
  Call("tile_layer_show", {R(static_cast<double>(1000.3f))});
  EXPECT_EQ(Get("tile_get_visible", a), 1);

  Call("tile_layer_shift", {R(1000.3), R(5.5), R(-2)});
  EXPECT_EQ(Get("tile_get_x", c), 45.5);
  EXPECT_EQ(Get("tile_get_y", c), -2);
  EXPECT_EQ(Get("tile_get_x", b), 20);

  // After the shift the third tile spans x 45.5 to 55.5 and y -2 to 8: its left and top edges
  // count as inside, its right edge does not. Point (25, 5) lies on the depth 1000 tile and so is
  // a miss for layer 1000.3.
  struct Case {
    double depth, x, y, want;
  } finds[] = {{1000.3, 46, 0, c}, {1000.3, 45.5, -2, c}, {1000.3, 55.5, 0, -1}, {1000, 25, 5, b},
               {1000, 30, 5, -1},  {999, 25, 5, -1},      {1000.3, 25, 5, -1}};
  for (const Case& f : finds)
    EXPECT_EQ(Call("tile_layer_find", {R(f.depth), R(f.x), R(f.y)}).real, f.want)
        << f.depth << " (" << f.x << ", " << f.y << ")";

  Call("tile_layer_depth", {R(1000.3), R(-7)});
  EXPECT_EQ(Get("tile_get_depth", a), -7);
  EXPECT_EQ(Get("tile_get_depth", c), -7);
  // Changing depth does not sort the array; tiles stay in the order they were added.
  EXPECT_EQ(Ids(), (std::vector<int32_t>{static_cast<int32_t>(a), static_cast<int32_t>(b), static_cast<int32_t>(c)}));

  // Right edge excluded when deleting in a layer.
  Call("tile_layer_delete_at", {R(-7), R(15.5), R(5)});
  EXPECT_EQ(room_->TileCount(), 3);
  // The first tile was shifted to x 5.5 and is 10 wide, so it ends at 15.5, where the call above
  // missed; 15.4 is still inside.
  Call("tile_layer_delete_at", {R(-7), R(15.4), R(5)});
  EXPECT_EQ(Ids(), (std::vector<int32_t>{static_cast<int32_t>(b), static_cast<int32_t>(c)}));

  Call("tile_layer_delete", {R(123)});  // no such layer
  EXPECT_EQ(room_->TileCount(), 2);
  Call("tile_layer_delete", {R(-7)});
  EXPECT_EQ(Ids(), (std::vector<int32_t>{static_cast<int32_t>(b)}));
}

}  // namespace
}  // namespace builtintest
