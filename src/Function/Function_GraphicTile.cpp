// The tile built-ins: adding, finding, reading, changing and deleting the
// current room's tiles, one by id or all of one depth as a layer.
#include "Background/Background.h"
#include "Function/BuiltinArgs.h"
#include "Function/Function_Graphic.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"

namespace {

// Reported by the shared lookup and by tile_delete, which does its own lookup because it needs the
// index.
constexpr const char* kTileMissing = "Tile does not exist.";
constexpr const char* kTileNoBackground = "Background does not exist.";

// Goes through single precision before rounding, so 16777217 becomes 16777216, while
// Builtin_ArgRounded is used where that step is not wanted.
int32_t TileRoundSingle(int argc, const GameValue* args, int i) {
  return Builtin_RoundToInt32(static_cast<double>(Builtin_ArgSingle(argc, args, i)));
}

// The tile that argument 0 names in the current room; reports and gives null
// when there is none. tile_get_x and tile_get_y pass the id through single
// precision first.
RoomTile* TileById(int argc, const GameValue* args, bool single_id = false) {
  // Both forms agree for ids up to 16777216. Above that, single precision can no longer hold the
  // odd numbers, so the two forms may look for different ids.
  const int32_t id = single_id ? TileRoundSingle(argc, args, 0) : Builtin_ArgRounded(argc, args, 0);
  CRoom* room = Room_Current();
  // FindTile gives an index, negative when the id is unknown, and Tile turns it into a pointer or
  // null. No current room and no such tile therefore end in the same report. Callers use the
  // pointer at once and do not keep it.
  RoomTile* tile = room ? room->Tile(room->FindTile(id)) : nullptr;
  if (!tile) Builtin_ReportError(kTileMissing);
  return tile;
}

// ---- Getters ----

template <typename Field>
void TileGet(GameValue& result, int argc, const GameValue* args, Field field, bool single_id = false) {
  // The 0 is set before the lookup, so a missing tile reads as 0 in addition to the reported
  // error. The field function runs only on a tile that was found.
  Builtin_SetReal(result, 0);
  if (const RoomTile* t = TileById(argc, args, single_id)) Builtin_SetReal(result, field(*t));
}

// The last argument asks for the single-precision id; only this getter and tile_get_y pass it.
BUILTIN_ROUTINE(F_TileGetX) {
  TileGet(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.x); }, true);
}
BUILTIN_ROUTINE(F_TileGetY) {
  TileGet(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.y); }, true);
}
BUILTIN_ROUTINE(F_TileGetLeft) {
  TileGet(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.left); });
}
BUILTIN_ROUTINE(F_TileGetTop) {
  TileGet(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.top); });
}
BUILTIN_ROUTINE(F_TileGetWidth) {
  TileGet(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.width); });
}
BUILTIN_ROUTINE(F_TileGetHeight) {
  TileGet(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.height); });
}
BUILTIN_ROUTINE(F_TileGetDepth) {
  TileGet(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.depth); });
}
// Gives exactly 1 or 0, whatever nonzero number the field holds.
BUILTIN_ROUTINE(F_TileGetVisible) {
  TileGet(result, argc, args, [](const RoomTile& t) { return t.visible ? 1.0 : 0.0; });
}
BUILTIN_ROUTINE(F_TileGetXscale) {
  TileGet(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.xscale); });
}
BUILTIN_ROUTINE(F_TileGetYscale) {
  TileGet(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.yscale); });
}
// The unsigned colour is read as a signed 32-bit number before it becomes a real: 0x00FFFFFF gives
// 16777215, but 0xFFFFFFFF gives -1 and not 4294967295. This mirrors the conversion in
// tile_set_blend.
BUILTIN_ROUTINE(F_TileGetBlend) {
  TileGet(result, argc, args, [](const RoomTile& t) { return static_cast<double>(static_cast<int32_t>(t.blend)); });
}
BUILTIN_ROUTINE(F_TileGetAlpha) {
  TileGet(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.alpha); });
}
BUILTIN_ROUTINE(F_TileGetBackground) {
  TileGet(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.background); });
}

// ---- Setters ----

BUILTIN_ROUTINE(F_TileSetVisible) {
  // The flag is stored as 1 or 0 only, whatever number game code passed. As in the other setters,
  // a missing tile is reported and nothing changes.
  if (RoomTile* t = TileById(argc, args)) t->visible = Builtin_ArgSingleFlag(argc, args, 1) ? 1 : 0;
}
// The index is rounded from single precision here, while tile_add rounds its background argument
// directly.
BUILTIN_ROUTINE(F_TileSetBackground) {
  if (RoomTile* t = TileById(argc, args)) t->background = TileRoundSingle(argc, args, 1);
}
// All four numbers become whole, so a left of 10.4 is stored as 10. The tile is looked up once and
// the whole region is replaced.
BUILTIN_ROUTINE(F_TileSetRegion) {
  if (RoomTile* t = TileById(argc, args)) {
    t->left = TileRoundSingle(argc, args, 1);
    t->top = TileRoundSingle(argc, args, 2);
    t->width = TileRoundSingle(argc, args, 3);
    t->height = TileRoundSingle(argc, args, 4);
  }
}
// Positions stay fractional, unlike the region: an x of 10.25 is kept as 10.25.
BUILTIN_ROUTINE(F_TileSetPosition) {
  if (RoomTile* t = TileById(argc, args)) {
    t->x = Builtin_ArgSingle(argc, args, 1);
    t->y = Builtin_ArgSingle(argc, args, 2);
  }
}
// Layers are groups of equal depth, so this also moves the tile to another layer. The depth is
// stored in single precision, as the layer built-ins pass theirs, so a value such as 0.1 still
// compares equal.
BUILTIN_ROUTINE(F_TileSetDepth) {
  if (RoomTile* t = TileById(argc, args)) t->depth = Builtin_ArgSingle(argc, args, 1);
}
BUILTIN_ROUTINE(F_TileSetScale) {
  if (RoomTile* t = TileById(argc, args)) {
    t->xscale = Builtin_ArgSingle(argc, args, 1);
    t->yscale = Builtin_ArgSingle(argc, args, 2);
  }
}
// Rounds to a signed number and keeps its bits as unsigned, so -1 is stored as 0xFFFFFFFF and read
// back by tile_get_blend as -1.
BUILTIN_ROUTINE(F_TileSetBlend) {
  if (RoomTile* t = TileById(argc, args)) t->blend = static_cast<uint32_t>(Builtin_ArgRounded(argc, args, 1));
}
// The number is stored as passed; it is not limited to 0..1 here.
BUILTIN_ROUTINE(F_TileSetAlpha) {
  if (RoomTile* t = TileById(argc, args)) t->alpha = Builtin_ArgSingle(argc, args, 1);
}

// ---- Adding, finding and deleting ----

BUILTIN_ROUTINE(F_TileAdd) {
  // Set first so every way out that adds no tile answers -1. An unknown background is also
  // reported, while a missing room is passed over silently.
  Builtin_SetReal(result, -1);
  const int32_t back = Builtin_ArgRounded(argc, args, 0);
  if (!Background_Exists(back)) return Builtin_ReportError(kTileNoBackground);
  CRoom* room = Room_Current();
  if (!room) return;
  // Only the fields that have an argument are filled in. Scale, blend, alpha and visibility keep
  // what a new RoomTile starts with.
  RoomTile t;
  t.background = back;
  t.left = Builtin_ArgRounded(argc, args, 1);
  t.top = Builtin_ArgRounded(argc, args, 2);
  t.width = Builtin_ArgRounded(argc, args, 3);
  t.height = Builtin_ArgRounded(argc, args, 4);
  t.x = Builtin_ArgSingle(argc, args, 5);
  t.y = Builtin_ArgSingle(argc, args, 6);
  t.depth = Builtin_ArgSingle(argc, args, 7);
  // AddTile answers with an index, not an id, so the tile is fetched again to read the id the room
  // holds for it. Game code must get this id, since all the by-id built-ins search for it.
  const RoomTile* added = room->Tile(room->AddTile(t));
  if (added) Builtin_SetReal(result, added->id);
}

// Finding nothing is an ordinary answer here: -1, with no error report.
BUILTIN_ROUTINE(F_TileFind) {
  Builtin_SetReal(result, -1);
  CRoom* room = Room_Current();
  if (!room) return;
  // The position is rounded to whole numbers before the search, whereas tile_layer_find searches
  // with the unrounded one.
  const int32_t found = room->FindTileAt(Builtin_ArgRounded(argc, args, 0), Builtin_ArgRounded(argc, args, 1),
                                         Builtin_ArgFlag(argc, args, 2));
  if (const RoomTile* t = room->Tile(found)) Builtin_SetReal(result, t->id);
}

// Asks for the index only and reports nothing, so game code can test an id before using it. Index
// 0 is a valid tile, hence the comparison with >= 0.
BUILTIN_ROUTINE(F_TileExists) {
  CRoom* room = Room_Current();
  Builtin_SetBool(result, room && room->FindTile(Builtin_ArgRounded(argc, args, 0)) >= 0);
}

// Uses the index directly because DeleteTile takes one. A missing room is turned into -1 so that
// it shares the report for an unknown id.
BUILTIN_ROUTINE(F_TileDelete) {
  CRoom* room = Room_Current();
  const int32_t index = room ? room->FindTile(Builtin_ArgRounded(argc, args, 0)) : -1;
  if (index < 0) return Builtin_ReportError(kTileMissing);
  room->DeleteTile(index);
}

// Without a current room nothing happens, and the result is not written in either case.
BUILTIN_ROUTINE(F_TileDeleteAt) {
  if (CRoom* room = Room_Current())
    room->DeleteTilesAt(Builtin_ArgRounded(argc, args, 0), Builtin_ArgRounded(argc, args, 1),
                        Builtin_ArgFlag(argc, args, 2));
}

// ---- Layers: every tile of one depth, compared in single precision ----

BUILTIN_ROUTINE(F_TileLayerHide) {
  // A missing room is ignored without a report, as in all the layer built-ins.
  if (CRoom* room = Room_Current()) room->HideTileLayer(Builtin_ArgSingle(argc, args, 0));
}
BUILTIN_ROUTINE(F_TileLayerShow) {
  if (CRoom* room = Room_Current()) room->ShowTileLayer(Builtin_ArgSingle(argc, args, 0));
}
BUILTIN_ROUTINE(F_TileLayerDelete) {
  if (CRoom* room = Room_Current()) room->DeleteTileLayer(Builtin_ArgSingle(argc, args, 0));
}
// The three numbers are passed on unrounded, so a shift by 0.5 keeps its fraction.
BUILTIN_ROUTINE(F_TileLayerShift) {
  if (CRoom* room = Room_Current())
    room->ShiftTileLayer(Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1),
                         Builtin_ArgSingle(argc, args, 2));
}
// Answers the id of the tile found, or -1 when there is no room or no match, the same convention
// as tile_find.
BUILTIN_ROUTINE(F_TileLayerFind) {
  Builtin_SetReal(result, -1);
  CRoom* room = Room_Current();
  if (!room) return;
  const int32_t found = room->FindTileInLayer(Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1),
                                              Builtin_ArgSingle(argc, args, 2));
  if (const RoomTile* t = room->Tile(found)) Builtin_SetReal(result, t->id);
}
// Takes its position in single precision without rounding, so it can tell apart points that
// tile_delete_at would round to the same one.
BUILTIN_ROUTINE(F_TileLayerDeleteAt) {
  if (CRoom* room = Room_Current())
    room->DeleteTileLayerAt(Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1),
                            Builtin_ArgSingle(argc, args, 2));
}
// Both depths go through single precision, so the new one can be used at once as the layer's key
// in later calls.
BUILTIN_ROUTINE(F_TileLayerDepth) {
  if (CRoom* room = Room_Current())
    room->SetTileLayerDepth(Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1));
}

// The number in each row is one more than the highest argument index its routine reads:
// tile_set_region reads 0 to 4 and has 5. Keep the two in step when a routine changes.
const BuiltinEntry kTileEntries[] = {
    {"tile_get_x", F_TileGetX, 1},
    {"tile_get_y", F_TileGetY, 1},
    {"tile_get_left", F_TileGetLeft, 1},
    {"tile_get_top", F_TileGetTop, 1},
    {"tile_get_width", F_TileGetWidth, 1},
    {"tile_get_height", F_TileGetHeight, 1},
    {"tile_get_depth", F_TileGetDepth, 1},
    {"tile_get_visible", F_TileGetVisible, 1},
    {"tile_get_xscale", F_TileGetXscale, 1},
    {"tile_get_yscale", F_TileGetYscale, 1},
    {"tile_get_blend", F_TileGetBlend, 1},
    {"tile_get_alpha", F_TileGetAlpha, 1},
    {"tile_get_background", F_TileGetBackground, 1},
    {"tile_set_visible", F_TileSetVisible, 2},
    {"tile_set_background", F_TileSetBackground, 2},
    {"tile_set_region", F_TileSetRegion, 5},
    {"tile_set_position", F_TileSetPosition, 3},
    {"tile_set_depth", F_TileSetDepth, 2},
    {"tile_set_scale", F_TileSetScale, 3},
    {"tile_set_blend", F_TileSetBlend, 2},
    {"tile_set_alpha", F_TileSetAlpha, 2},
    {"tile_add", F_TileAdd, 8},
    {"tile_find", F_TileFind, 3},
    {"tile_exists", F_TileExists, 1},
    {"tile_delete", F_TileDelete, 1},
    {"tile_delete_at", F_TileDeleteAt, 3},
    {"tile_layer_hide", F_TileLayerHide, 1},
    {"tile_layer_show", F_TileLayerShow, 1},
    {"tile_layer_delete", F_TileLayerDelete, 1},
    {"tile_layer_shift", F_TileLayerShift, 3},
    {"tile_layer_find", F_TileLayerFind, 3},
    {"tile_layer_delete_at", F_TileLayerDeleteAt, 3},
    {"tile_layer_depth", F_TileLayerDepth, 2},
};

}  // namespace

// Until this has run, game code cannot reach any of the tile built-ins by name.
void RegisterTileFunctions() { Builtin_RegisterTable(kTileEntries); }
