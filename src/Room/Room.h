// A room: its backgrounds, views, tiles and instance lists, built from its
// record (Room/RoomRecord.h). The room table and order are in Room/RoomTable.h;
// the live rooms, entering and leaving them, in Room/RoomLive.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Room/RoomRecord.h"
#include "Run/Instance.h"

class PhysicsWorld;

constexpr int32_t kRoomLayerCount = 8;  // backgrounds and views per room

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

  // The room's record in a saved game (SaveGame.cpp). Deserialise fills a new
  // room; besides the room it touches only the objects' lists of its active
  // instances, and it fails on a record that does not read back whole.
  void Serialise(IBuffer* buffer);
  bool Deserialise(IBuffer* buffer);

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

