// The resource family's room group and the asset lookup.
//
// The room built-ins change the rooms of the room table, the templates that a
// room is built from when it is entered; the room being run is a copy of its
// own and keeps its lists whatever happens to its template.
#include <string>

#include "Background/Background.h"
#include "Core/Constants.h"
#include "Font/Font.h"
#include "Function/BuiltinArgs.h"
#include "Function/Function_Resource.h"
#include "Function/ResourceInternal.h"
#include "Object/Object.h"
#include "Path/Path.h"
#include "Room/RoomTable.h"
#include "Script/Script.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Legacy.h"
#include "Sprite/Sprite.h"
#include "TimeLine/TimeLine.h"

namespace {

// Gives the room table's own record, or null, which callers must test. Writes through the pointer
// change the template at once.
CRoom* RoomArg(int argc, const GameValue* args) { return Room_Data(Resource_Index(argc, args)); }

BUILTIN_ROUTINE(F_RoomName) { Builtin_SetText(result, Room_GetName(Resource_Index(argc, args))); }
BUILTIN_ROUTINE(F_RoomExists) { Builtin_SetBool(result, Room_Exists(Resource_Index(argc, args))); }

BUILTIN_ROUTINE(F_RoomSetWidth) {
  if (CRoom* room = RoomArg(argc, args)) room->width = Builtin_ArgRounded(argc, args, 1);
}
BUILTIN_ROUTINE(F_RoomSetHeight) {
  if (CRoom* room = RoomArg(argc, args)) room->height = Builtin_ArgRounded(argc, args, 1);
}
BUILTIN_ROUTINE(F_RoomSetCaption) {
  if (CRoom* room = RoomArg(argc, args)) room->SetCaption(Builtin_ArgText(argc, args, 1));
}
BUILTIN_ROUTINE(F_RoomSetPersistent) {
  if (CRoom* room = RoomArg(argc, args)) room->persistent = Builtin_ArgFlag(argc, args, 1) ? 1 : 0;
}
BUILTIN_ROUTINE(F_RoomSetCode) {
  // The text is only stored in the template; nothing is compiled or run at this point.
  if (CRoom* room = RoomArg(argc, args)) room->code_text = Builtin_ArgTextOrEmpty(argc, args, 1);
}
BUILTIN_ROUTINE(F_RoomSetBackgroundColour) {
  CRoom* room = RoomArg(argc, args);
  if (!room) return;
  // The number is rounded to a signed integer and then converted to unsigned, which keeps its
  // bits: 255 stays 255, and -1 becomes 0xFFFFFFFF.
  room->colour = static_cast<uint32_t>(Builtin_ArgRounded(argc, args, 1));
  room->show_colour = Builtin_ArgFlag(argc, args, 2) ? 1 : 0;
}

BUILTIN_ROUTINE(F_RoomSetBackground) {
  CRoom* room = RoomArg(argc, args);
  const int32_t layer = Builtin_ArgRounded(argc, args, 1);
  // The layer must lie from 0 to kRoomLayerCount - 1, and the test has to come before the array is
  // indexed below. A bad room or layer changes nothing and raises no error.
  if (!room || layer < 0 || layer >= kRoomLayerCount) return;
  // A reference, so each line below writes straight into the room's layer. The pointer in the slot
  // isn't tested, so every slot must hold a layer.
  RoomBackground& b = *room->backgrounds[layer];
  b.visible = Builtin_ArgFlag(argc, args, 2) ? 1 : 0;
  b.foreground = Builtin_ArgFlag(argc, args, 3) ? 1 : 0;
  b.index = Builtin_ArgRounded(argc, args, 4);
  b.x = Builtin_ArgSingle(argc, args, 5);
  b.y = Builtin_ArgSingle(argc, args, 6);
  b.htiled = Builtin_ArgFlag(argc, args, 7) ? 1 : 0;
  b.vtiled = Builtin_ArgFlag(argc, args, 8) ? 1 : 0;
  // Any stretch of the layer is dropped.
  b.xscale = b.yscale = 1.0f;
  b.hspeed = Builtin_ArgSingle(argc, args, 9);
  b.vspeed = Builtin_ArgSingle(argc, args, 10);
  b.alpha = Builtin_ArgSingle(argc, args, 11);
}

// The view's angle stays as it was.
BUILTIN_ROUTINE(F_RoomSetView) {
  CRoom* room = RoomArg(argc, args);
  const int32_t index = Builtin_ArgRounded(argc, args, 1);
  if (!room || index < 0 || index >= kRoomLayerCount) return;
  RoomView& v = *room->views[index];
  v.visible = Builtin_ArgFlag(argc, args, 2) ? 1 : 0;
  // The order of this list is the order of the script's arguments: argument 3 goes to xview, 4 to
  // yview, and so on up to 15 for object. Moving or adding an entry shifts the meaning of all that
  // follow, and the 16 in the table must match.
  int32_t* const fields[] = {&v.xview,   &v.yview,   &v.wview,  &v.hview,  &v.xport,  &v.yport, &v.wport,
                             &v.hport,   &v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.object};
  // Arguments 0 to 2 are already used for the room, the view number and the visible flag.
  int at = 3;
  for (int32_t* field : fields) *field = Builtin_ArgRounded(argc, args, at++);
}

BUILTIN_ROUTINE(F_RoomSetViewEnabled) {
  if (CRoom* room = RoomArg(argc, args)) room->views_enabled = Builtin_ArgFlag(argc, args, 1) ? 1 : 0;
}

BUILTIN_ROUTINE(F_RoomAdd) { Builtin_SetReal(result, Room_Add()); }

BUILTIN_ROUTINE(F_RoomDuplicate) {
  Builtin_SetReal(result, 0);
  const int32_t index = Resource_Index(argc, args);
  if (!Room_Exists(index)) return Builtin_ReportError("Trying to duplicate non-existing room.");
  Builtin_SetReal(result, Room_Duplicate(index));
}

// Room_Assign replaces the template only: the running room, a copy, keeps its
// instances and tiles, and its creation code lives on in the shared record.
BUILTIN_ROUTINE(F_RoomAssign) {
  if (!Room_Assign(Resource_Index(argc, args), Builtin_ArgRounded(argc, args, 1)))
    Builtin_ReportError("Error assigning a room.");
}

BUILTIN_ROUTINE(F_RoomInstanceAdd) {
  Builtin_SetReal(result, -1);
  // The room number is read with the truncating reader here, not through RoomArg as in the
  // routines around it. A missing room gives -1 with no error.
  CRoom* room = Room_Data(Builtin_ArgTruncated(argc, args, 0));
  if (!room) return;
  Builtin_SetReal(result, room->AddRecordInstance(Builtin_ArgSingle(argc, args, 1), Builtin_ArgSingle(argc, args, 2),
                                                  Builtin_ArgTruncated(argc, args, 3)));
}

BUILTIN_ROUTINE(F_RoomInstanceClear) {
  if (CRoom* room = RoomArg(argc, args)) room->ClearRecordInstances();
}

BUILTIN_ROUTINE(F_RoomTileAdd) {
  Builtin_SetReal(result, -1);
  // The background is tested before the room, so a bad background is reported even if the room is
  // missing too. A missing room alone just leaves -1.
  const int32_t back = Builtin_ArgRounded(argc, args, 1);
  if (!Background_Exists(back)) return Builtin_ReportError("Background does not exist.");
  CRoom* room = RoomArg(argc, args);
  if (!room) return;
  // Position and depth are rounded to whole numbers here, and the last three values are fixed: no
  // scaling, and the same blend constant that the extended form stores.
  Builtin_SetReal(result, room->AddRecordTile(back, Builtin_ArgRounded(argc, args, 2), Builtin_ArgRounded(argc, args, 3),
                                              Builtin_ArgRounded(argc, args, 4), Builtin_ArgRounded(argc, args, 5),
                                              Builtin_ArgRounded(argc, args, 6), Builtin_ArgRounded(argc, args, 7),
                                              Builtin_ArgRounded(argc, args, 8), 1.0f, 1.0f, 0xFFFFFFFFu));
}

BUILTIN_ROUTINE(F_RoomTileAddExt) {
  const int32_t back = Builtin_ArgRounded(argc, args, 1);
  if (!Background_Exists(back)) return Builtin_ReportError("Background does not exist.");
  CRoom* room = RoomArg(argc, args);
  if (!room) return;
  // The tile is filled in locally and handed over in one piece. Position and depth are read as
  // singles, so fractions survive that room_tile_add rounds away; the scales and the alpha come
  // from the caller, while the blend stays fixed.
  RoomTile tile;
  tile.background = back;
  tile.left = Builtin_ArgRounded(argc, args, 2);
  tile.top = Builtin_ArgRounded(argc, args, 3);
  tile.width = Builtin_ArgRounded(argc, args, 4);
  tile.height = Builtin_ArgRounded(argc, args, 5);
  tile.x = Builtin_ArgSingle(argc, args, 6);
  tile.y = Builtin_ArgSingle(argc, args, 7);
  tile.depth = Builtin_ArgSingle(argc, args, 8);
  tile.xscale = Builtin_ArgSingle(argc, args, 9);
  tile.yscale = Builtin_ArgSingle(argc, args, 10);
  tile.blend = 0xFFFFFFFFu;
  tile.alpha = Builtin_ArgSingle(argc, args, 11);
  tile.visible = 1;
  Builtin_SetReal(result, room->AddTile(tile));
}

BUILTIN_ROUTINE(F_RoomTileClear) {
  if (CRoom* room = RoomArg(argc, args)) room->ClearTiles();
}

// The argument counts include the room index. The widest rows match the highest argument read:
// room_set_background reads up to 11 and has 12, room_set_view reads up to 15 and has 16.
const BuiltinEntry kRoomEntries[] = {
    {"room_name", F_RoomName, 1},
    {"room_exists", F_RoomExists, 1},
    {"room_get_name", F_RoomName, 1},
    {"room_set_width", F_RoomSetWidth, 2},
    {"room_set_height", F_RoomSetHeight, 2},
    {"room_set_caption", F_RoomSetCaption, 2},
    {"room_set_persistent", F_RoomSetPersistent, 2},
    {"room_set_code", F_RoomSetCode, 2},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3},
    {"room_set_background", F_RoomSetBackground, 12},
    {"room_set_view", F_RoomSetView, 16},
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2},
    {"room_add", F_RoomAdd, 0},
    {"room_duplicate", F_RoomDuplicate, 1},
    {"room_assign", F_RoomAssign, 2},
    {"room_instance_add", F_RoomInstanceAdd, 4},
    {"room_instance_clear", F_RoomInstanceClear, 1},
    {"room_tile_add", F_RoomTileAdd, 9},
    {"room_tile_add_ext", F_RoomTileAddExt, 12},
    {"room_tile_clear", F_RoomTileClear, 1},
};

// ---- Asset lookup ------------------------------------------------------------------

int32_t FindSound(const char* name) { return Sound_Find(name); }
// Sounds and audio are searched separately, each through a wrapper with the signature that the
// find pointer of AssetKind needs.
int32_t FindAudio(const char* name) { return Audio_Find(name); }

// One row serves two uses: the asset lookup pairs find with type, and the name finders pair find
// with kind. A find function must return a negative number when nothing matches, since 0 counts as
// a hit.
struct AssetKind {
  CodeResourceKind kind;
  int32_t (*find)(const char* name);
  int32_t type;  // the asset_ constant's value
};

// In the order the lookups try them.
constexpr AssetKind kAssetKinds[] = {
    {RESOURCE_OBJECT, Object_Find, 0},         {RESOURCE_SPRITE, Sprite_Find, 1},
    {RESOURCE_SOUND, FindSound, 2},            {RESOURCE_AUDIO, FindAudio, 2},
    {RESOURCE_BACKGROUND, Background_Find, 4}, {RESOURCE_PATH, Path_Find, 5},
    {RESOURCE_FONT, Font_Find, 7},             {RESOURCE_TIMELINE, TimeLine_Find, 8},
    {RESOURCE_SCRIPT, Script_Find, 6},         {RESOURCE_ROOM, Room_Find, 3},
};

// The name when the call is exactly one string with a text; null otherwise.
const char* AssetName(int argc, const GameValue* args) {
  // The kind is tested before str is read, as the field is meaningful only for a string. A call
  // with two arguments is refused even if the first is a good name.
  if (argc != 1 || !args || args[0].kind != VALUE_STRING || !args[0].str) return nullptr;
  return args[0].str;
}

// The first resource of that name: its kind's row, and its index.
const AssetKind* FindAsset(const char* name, int32_t* index) {
  for (const AssetKind& k : kAssetKinds) {
    *index = k.find(name);
    // The first hit wins. If an object and a sprite share a name, the object's index comes back
    // and its type is 0, as objects are tried first.
    if (*index >= 0) return &k;
  }
  // The index then holds the last search's negative number, so callers go by the returned pointer
  // instead.
  return nullptr;
}

BUILTIN_ROUTINE(F_AssetGetIndex) {
  Builtin_SetReal(result, -1);
  const char* name = AssetName(argc, args);
  if (!name) return;
  int32_t index;
  if (FindAsset(name, &index)) return Builtin_SetReal(result, index);
  // Then the constants, newest first (the resources found nothing above).
  GameValue value{};
  // A constant may be of any kind, so the whole value is handed over, not just a number. The old
  // result is freed first, and value isn't freed on this path because the result now owns its
  // contents.
  if (Code_Constant_Find(name, &value)) {
    Value_Free(&result);
    result = value;
    return;
  }
  Value_Free(&value);
}

// Constants aren't consulted here, so a name that asset_get_index resolves to a constant still has
// type -1. A sound gives 2 whichever of the two sound searches finds it.
BUILTIN_ROUTINE(F_AssetGetType) {
  Builtin_SetReal(result, -1);
  const char* name = AssetName(argc, args);
  if (!name) return;
  int32_t index;
  if (const AssetKind* k = FindAsset(name, &index)) Builtin_SetReal(result, k->type);
}

const BuiltinEntry kAssetEntries[] = {
    {"asset_get_index", F_AssetGetIndex, 1},
    {"asset_get_type", F_AssetGetType, 1},
};

}  // namespace

void Resource_RegisterRoomEntries() { Builtin_RegisterTable(kRoomEntries); }
void Resource_RegisterAssetEntries() { Builtin_RegisterTable(kAssetEntries); }

void Resource_InstallNameFinders() {
  // Uses the same rows as the asset lookup, so a kind added to the table is known to both. Sound
  // and audio are installed as two finders, since their kinds differ although they share a type
  // number.
  for (const AssetKind& k : kAssetKinds) Code_Constant_SetResourceFinder(k.kind, k.find);
}
