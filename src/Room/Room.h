// Rooms: the ROOM chunk's records, the room table (the templates) and the room
// order, the live copies of the rooms being run, entering and leaving rooms with
// their persistent instances, and a room's own data (backgrounds, views, its
// instance lists and tiles).
//
// A room record is read from the container into an owned RoomRecord; the
// template and every live copy made from it share it. Room built-ins that edit
// a record (room_instance_add, room_tile_add ...) edit that shared record, so the
// change shows the next time the room is built.
//
// Entering a room (Run_StartRoom) and leaving it (Run_EndRoom) run the create,
// creation code, game start, room creation code, room start, room end and game
// end steps in their fixed order. What they need of input, effects, drawing,
// the window and physics comes through RoomHooks; until those modules install
// theirs, nothing is drawn and no physics world is made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Run/Container.h"
#include "Run/Instance.h"

class CCode;
class PhysicsWorld;

constexpr int32_t kRoomLayerCount = 8;  // backgrounds and views per room

// ---- The record as read from the container ------------------------------------

struct RoomBackgroundEntry {
  int32_t visible = 0, foreground = 0, index = -1, x = 0, y = 0;
  int32_t htiled = 0, vtiled = 0, hspeed = 0, vspeed = 0, stretch = 0;
};

struct RoomViewEntry {
  int32_t visible = 0, xview = 0, yview = 0, wview = 0, hview = 0;
  int32_t xport = 0, yport = 0, wport = 0, hport = 0;
  int32_t hborder = 0, vborder = 0, hspeed = 0, vspeed = 0, object = -1;
};

struct RoomInstanceEntry {
  int32_t x = 0, y = 0;
  int32_t object_index = -1;  // negative: skipped when the room is built
  int32_t id = 0;
  int32_t code_word = -1;     // code index (-1 none), or text offset in a text game
  CCode* code = nullptr;      // made from code_word; owned by the record
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFF;  // low 24 bits blend, top 8 bits alpha * 255
  float rotation = 0.0f;
};

struct RoomTileEntry {
  int32_t x = 0, y = 0, background = -1;
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t depth = 0, id = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
};

struct RoomRecord {
  RoomRecord() = default;
  ~RoomRecord();  // deletes the creation codes it made
  RoomRecord(const RoomRecord&) = delete;
  RoomRecord& operator=(const RoomRecord&) = delete;

  std::string name;
  std::string caption;
  bool has_caption = false;
  int32_t width = 0, height = 0, speed = 0, persistent = 0;
  uint32_t colour = 0;
  int32_t show_colour = 0;
  int32_t code_word = -1;      // as in RoomInstanceEntry
  std::string code_text;       // the creation code's text in a text game
  CCode* code = nullptr;       // the room's creation code; owned by the record
  int32_t flags = 0;           // non-zero: views enabled
  std::vector<RoomBackgroundEntry> backgrounds;
  std::vector<RoomViewEntry> views;
  std::vector<RoomInstanceEntry> instances;
  // Per instance entry, the creation code's text (text games; empty otherwise).
  // Held by pointer: the entry's code object points into it.
  std::vector<std::unique_ptr<std::string>> instance_texts;
  std::vector<RoomTileEntry> tiles;
  // Codes and texts of cleared entries, kept while their code may still run.
  std::vector<CCode*> retired;
  std::vector<std::unique_ptr<std::string>> retired_texts;
  int32_t physics = 0;
  float gravity_x = 0.0f, gravity_y = 0.0f, pixels_to_metres = 0.0f;
};

// Reads the record at offset. False with *error naming what does not fit when
// a field, list or string lies outside the container. text_code: creation codes
// are text offsets (a game compiled from text) rather than code indices.
bool RoomRecord_Read(const ContainerView& view, uint32_t offset, int32_t version, bool text_code,
                     RoomRecord* out, std::string* error);

// ---- A room -------------------------------------------------------------------

struct RoomBackground {
  uint8_t visible = 0;
  uint8_t foreground = 0;
  int32_t index = -1;
  float x = 0.0f, y = 0.0f;
  uint8_t htiled = 1, vtiled = 1;
  float hspeed = 0.0f, vspeed = 0.0f;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1.0f;
};

struct RoomView {
  uint8_t visible = 0;
  int32_t xview = 0, yview = 0, wview = 640, hview = 480;
  int32_t xport = 0, yport = 0, wport = 640, hport = 480;
  float angle = 0.0f;
  int32_t hborder = 32, vborder = 32;
  int32_t hspeed = -1, vspeed = -1;
  int32_t object = -1;
  int32_t surface_id = -1;  // set only when the view is made; a reset keeps it
};

struct RoomTile {
  float x = 0.0f, y = 0.0f;
  int32_t background = -1;
  int32_t left = 0, top = 0, width = 0, height = 0;
  float depth = 0.0f;
  int32_t id = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1.0f;
  uint8_t visible = 1;
};

class CRoom {
 public:
  CRoom();
  ~CRoom();
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  // Defaults; deletes both instance lists (each instance first leaves the id
  // table), frees the creation-id list and the tiles. Surface ids stay.
  void Reset();
  // Takes a record read from the container (a template room).
  void Load(std::shared_ptr<RoomRecord> rec);
  // A new record made in memory: "NewRoom", speed 30, eight empty backgrounds.
  void NewRoom();
  // This room becomes a copy of source: with from_record, its instances and
  // tiles are built from the record, else the tiles are copied; then the
  // source's own instances are copied.
  void CopyFrom(CRoom* source, bool from_record);

  void SetName(const char* text);
  void SetCaption(const char* text);  // null: none

  // A new instance with the next id, in the object's lists, the active list and
  // the id table. Its create event is the caller's.
  Instance* CreateInstance(float x, float y, int32_t object_index);
  // Leaves the id table and its list, then is deleted.
  void DeleteInstance(Instance* inst);
  // Deletes the marked instances of the active list.
  void RemoveMarked();
  // Moves reactivated instances to the active list and deactivated ones out.
  void UpdateActivation();
  void ScrollBackgrounds();
  // Deletes every instance of both lists.
  void ClearInstanceLists();

  // Record edits (shown the next time the room is built from its record).
  int32_t AddRecordInstance(float x, float y, int32_t object_index);
  void ClearRecordInstances();
  int32_t AddRecordTile(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height,
                        int32_t x, int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour);

  // ---- Tiles (Tiles.cpp) ----
  int32_t AddTile(const RoomTile& tile);
  int32_t FindTile(int32_t id);
  int32_t FindTileAt(int32_t px, int32_t py, bool foreground);
  int32_t FindTileInLayer(float depth, float px, float py);
  void DeleteTile(int32_t index);
  void DeleteTilesAt(int32_t px, int32_t py, bool foreground);
  void DeleteTileLayer(float depth);
  void DeleteTileLayerAt(float depth, float px, float py);
  void HideTileLayer(float depth);
  void ShowTileLayer(float depth);
  void ShiftTileLayer(float depth, float dx, float dy);
  void SetTileLayerDepth(float depth, float new_depth);
  void ClearTiles();
  void SortTiles();
  void TilesFromRecord();
  void TilesFromRoom(const CRoom& source);
  int32_t TileCount() const { return static_cast<int32_t>(tiles.size()); }
  RoomTile* Tile(int32_t index);

  int32_t tile_cache = -1;
  std::string caption;
  bool has_caption = false;
  int32_t speed = 30;
  int32_t width = 640, height = 480;
  uint8_t persistent = 0;
  uint32_t colour = 0xC0C0C0;
  uint8_t show_colour = 1;
  RoomBackground* backgrounds[kRoomLayerCount] = {};
  uint8_t views_enabled = 0;
  RoomView* views[kRoomLayerCount] = {};
  std::string code_text;
  CCode* creation_code = nullptr;  // shared, owned by the record
  uint8_t physics = 0;
  int32_t gravity_x = 0, gravity_y = 0;
  float pixels_to_metres = 0.0f;
  InstanceList active;
  InstanceList deactivated;
  std::vector<int32_t> creation_ids;
  std::shared_ptr<RoomRecord> record;
  PhysicsWorld* world = nullptr;
  // The tile array: the records in use, and the capacity it was given (a room
  // of the room table has none: its tiles are made from the record on entry).
  int32_t tile_capacity = 0;
  std::vector<RoomTile> tiles;
  std::string name;

 private:
  void ResetLayers();
  void BuildFromRecord();
};

// Appends the instance at the tail of a list (the deactivated list keeps the
// order of deactivation).
void InstanceList_Append(InstanceList& list, Instance* inst);

// ---- What rooms need of other modules ------------------------------------------

struct RoomHooks {
  void (*io_clear)() = nullptr;                 // IO_Clear
  void (*effect_clear)() = nullptr;             // Effect_Clear
  void (*io_clear_virtual_keys)() = nullptr;    // IO_ClearVirtualKeys
  void (*update_window_size)() = nullptr;       // Room_UpdateWindowSize
  void (*draw)() = nullptr;                     // Room_Draw
  bool (*draw_enabled)() = nullptr;             // draw_enable_drawevent (on without a hook)
  // The physics world of a room and the bodies of its instances.
  PhysicsWorld* (*world_create)(float pixels_to_metres, int32_t speed, int32_t gx, int32_t gy) = nullptr;
  PhysicsWorld* (*world_copy)(const PhysicsWorld* world) = nullptr;
  void (*world_delete)(PhysicsWorld* world) = nullptr;
  void (*create_body)(Instance* inst, CRoom* room) = nullptr;  // Instance::CreatePhysicsBody
  void (*setup_physics)(Instance* inst) = nullptr;             // Instance::SetupPhysics
  // The width and height of a background (stretched room backgrounds); false
  // when it does not exist.
  bool (*background_size)(int32_t index, int32_t* width, int32_t* height) = nullptr;
};
void Room_SetHooks(const RoomHooks& hooks);
const RoomHooks& Room_Hooks();

// ---- The room table and the room order ----------------------------------------

// Installs the ROOM reader, the table's clearing and the creation code step
// with the container loader.
void Room_InstallLoader();
// The ROOM chunk: a pointer list of records (0 leaves the slot empty). Also
// takes the room order and the last instance and tile ids from the general
// chunk. False with the loader's error set when anything lies outside.
bool Room_Load(const ContainerView& view, const ChunkView& chunk, int32_t version);
void Room_LoadOrder(const std::vector<int32_t>& order);
void Room_SetLastInstanceId(int32_t n);
void Room_SetLastTileId(int32_t n);
int32_t Room_LastTileId();
int32_t Room_TakeTileId();
// Empties the room table, the names and the order (before the chunks are read).
void Room_ResetTables();
// Compiles the creation codes of a game compiled from text.
bool Room_Prepare();
// Clears the current room, deletes the templates, frees the order.
void Room_FreeAll();

int32_t Room_Count();
bool Room_Exists(int32_t n);
CRoom* Room_Data(int32_t n);
const char* Room_GetName(int32_t n);  // "<undefined>" when the room does not exist
int32_t Room_Find(const char* name);
int32_t Room_First();                 // -1 with an empty order
int32_t Room_Last();
int32_t Room_Previous(int32_t r);
int32_t Room_Next(int32_t r);
const std::vector<int32_t>& Room_Order();
int32_t Room_Add();
int32_t Room_Duplicate(int32_t n);
bool Room_Assign(int32_t n, int32_t m);

// ---- The live rooms -------------------------------------------------------------

// The room being run and its number (null and -1 when none).
CRoom* Room_Current();
int32_t Room_CurrentIndex();
// The live copy in slot n (null when none).
CRoom* Room_Live(int32_t n);
int32_t Room_LiveCount();
// StartGame: the live table sized to the room count, every slot empty; the
// carry list emptied (its carried instances deleted).
void Room_ResetLive();
// Run_EndGame: every live copy deleted; no current room afterwards.
void Room_DeleteLiveRooms();
// A saved game's live table replaces the one here (rooms owned by the table).
void Room_SetLive(std::vector<CRoom*> rooms, int32_t current);

// Entering and leaving rooms.
void Run_StartRoom(int32_t n, bool game_start);
void Run_EndRoom(bool game_end);
// The persistent instances between leaving one room and entering the next.
const std::vector<Instance*>& Room_CarryList();
// Deletes every carried instance and frees the list (shut-down, restart).
void Run_FreeCarryList();
