// A room's tiles: the tile array, finding, deleting and editing tiles and
// layers, and sorting them for drawing.
#include <algorithm>
#include <utility>

#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"

namespace {

// The tile's right and bottom edges (x + width * xscale, y + height * yscale).
double Right(const RoomTile& t) { return static_cast<double>(t.x) + static_cast<double>(t.width) * t.xscale; }
double Bottom(const RoomTile& t) { return static_cast<double>(t.y) + static_cast<double>(t.height) * t.yscale; }

// Half-open: the right and bottom edges are outside.
bool HoldsHalfOpen(const RoomTile& t, double px, double py) {
  return t.x <= px && px < Right(t) && t.y <= py && py < Bottom(t);
}

bool HoldsClosed(const RoomTile& t, double px, double py) {
  return t.x <= px && px <= Right(t) && t.y <= py && py <= Bottom(t);
}

// Removes the tiles that match, keeping the order of the rest; an array left
// empty is freed.
template <typename Match>
void RemoveTiles(CRoom& room, Match match) {
  std::vector<RoomTile>& tiles = room.tiles;
  size_t kept = 0;
  for (size_t i = 0; i < tiles.size(); ++i)
    if (!match(tiles[i])) tiles[kept++] = tiles[i];
  tiles.resize(kept);
  if (tiles.empty()) room.ClearTiles();
}

// The first tile that matches, remembered as the last one found; -1 for none.
template <typename Match>
int32_t FindFirst(CRoom& room, Match match) {
  for (int32_t i = 0; i < room.TileCount(); ++i) {
    if (match(room.tiles[static_cast<size_t>(i)])) {
      room.tile_cache = i;
      return i;
    }
  }
  return -1;
}

template <typename Act>
void ForLayer(CRoom& room, float depth, Act act) {
  for (RoomTile& t : room.tiles)
    if (t.depth == depth) act(t);
}

}  // namespace

RoomTile* CRoom::Tile(int32_t index) {
  if (index < 0 || index >= TileCount()) return nullptr;
  return &tiles[static_cast<size_t>(index)];
}

int32_t CRoom::AddTile(const RoomTile& tile) {
  // The counted capacity grows by 10 records; the vector itself grows
  // geometrically, so a run of additions stays linear.
  if (TileCount() >= tile_capacity) tile_capacity = TileCount() + 10;
  tiles.push_back(tile);
  tiles.back().id = Room_TakeTileId();
  tile_cache = TileCount() - 1;
  return tile_cache;
}

int32_t CRoom::FindTile(int32_t id) {
  if (RoomTile* cached = Tile(tile_cache); cached && cached->id == id) return tile_cache;
  return FindFirst(*this, [&](const RoomTile& t) { return t.id == id; });
}

int32_t CRoom::FindTileAt(int32_t px, int32_t py, bool foreground) {
  return FindFirst(*this, [&](const RoomTile& t) {
    const bool layer = foreground ? t.depth < 0 : t.depth >= 0;
    return layer && HoldsHalfOpen(t, px, py);
  });
}

int32_t CRoom::FindTileInLayer(float depth, float px, float py) {
  return FindFirst(*this, [&](const RoomTile& t) { return t.depth == depth && HoldsHalfOpen(t, px, py); });
}

void CRoom::DeleteTile(int32_t index) {
  if (index < 0 || index >= TileCount()) return;
  tiles.erase(tiles.begin() + index);
  if (tiles.empty()) ClearTiles();
}

void CRoom::DeleteTilesAt(int32_t px, int32_t py, bool foreground) {
  RemoveTiles(*this, [&](const RoomTile& t) {
    const bool layer = foreground ? t.depth <= 0 : t.depth >= 0;
    return layer && HoldsClosed(t, px, py);
  });
}

void CRoom::DeleteTileLayer(float depth) {
  RemoveTiles(*this, [&](const RoomTile& t) { return t.depth == depth; });
}

void CRoom::DeleteTileLayerAt(float depth, float px, float py) {
  RemoveTiles(*this, [&](const RoomTile& t) { return t.depth == depth && HoldsHalfOpen(t, px, py); });
}

void CRoom::HideTileLayer(float depth) {
  ForLayer(*this, depth, [](RoomTile& t) { t.visible = 0; });
}

void CRoom::ShowTileLayer(float depth) {
  ForLayer(*this, depth, [](RoomTile& t) { t.visible = 1; });
}

void CRoom::ShiftTileLayer(float depth, float dx, float dy) {
  ForLayer(*this, depth, [&](RoomTile& t) {
    t.x = static_cast<float>(static_cast<double>(t.x) + dx);
    t.y = static_cast<float>(static_cast<double>(t.y) + dy);
  });
}

void CRoom::SetTileLayerDepth(float depth, float new_depth) {
  ForLayer(*this, depth, [&](RoomTile& t) { t.depth = new_depth; });
}

void CRoom::ClearTiles() {
  tiles.clear();
  tiles.shrink_to_fit();
  tile_capacity = 0;
  tile_cache = -1;
}

void CRoom::SortTiles() {
  bool sorted = true;
  for (size_t i = 1; i < tiles.size() && sorted; ++i) sorted = tiles[i].depth <= tiles[i - 1].depth;
  if (sorted) return;
  // By descending depth, equal depths keeping their order; a stable merge sort
  // so that a room a script filled with many tiles out of order sorts quickly.
  std::stable_sort(tiles.begin(), tiles.end(),
                   [](const RoomTile& a, const RoomTile& b) { return a.depth > b.depth; });
}

void CRoom::TilesFromRecord() {
  ClearTiles();
  if (!record) return;
  const std::vector<RoomTileEntry>& entries = record->tiles;
  tiles.reserve(entries.size());
  for (const RoomTileEntry& e : entries) {
    RoomTile t;
    t.x = static_cast<float>(e.x);
    t.y = static_cast<float>(e.y);
    t.background = e.background;
    t.left = e.left;
    t.top = e.top;
    t.width = e.width;
    t.height = e.height;
    t.depth = static_cast<float>(e.depth);
    t.id = e.id;
    t.xscale = e.xscale;
    t.yscale = e.yscale;
    t.blend = e.colour & 0xFFFFFF;
    t.alpha = static_cast<float>(static_cast<double>(e.colour >> 24) / 255.0);
    t.visible = 1;
    tiles.push_back(t);
  }
  tile_capacity = TileCount();
}

void CRoom::TilesFromRoom(const CRoom& source) {
  ClearTiles();
  // A room of the room table has no tile array: its copy gets none either and
  // takes its tiles from the shared record when it is entered.
  tiles = source.tiles;
  tile_capacity = TileCount();
}
