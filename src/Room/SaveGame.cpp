// The saved-game stream: run state, globals, the live rooms, the virtual keys.
// Writing goes field by field through the buffer's typed writes; reading goes
// into a staged game that is swapped in only when every part read back.
#include "Room/SaveGame.h"

#include <sys/mman.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Background/Background.h"
#include "Base/Console.h"
#include "Base/Error.h"
#include "Base/ProcessReset.h"
#include "Buffer/Buffer.h"
#include "Buffer/SaveFields.h"
#include "Core/Value.h"
#include "File/FileData.h"
#include "File/FileLocations.h"
#include "IO/VirtualKeys.h"
#include "Object/Object.h"
#include "Path/Path.h"
#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "Room/RoomDraw.h"
#include "Room/RoomLive.h"
#include "Room/RoomModuleState.h"
#include "Room/RoomTable.h"
#include "Room/Transition.h"
#include "Run/GameData.h"
#include "Run/Instance.h"
#include "Run/InstanceObjects.h"
#include "Run/RunValues.h"
#include "Services/Graphics.h"
#include "Sprite/Sprite.h"
#include "TimeLine/TimeLine.h"
#include "Variable/Variable.h"

namespace {

SaveGameState& Queue() { return Room_State().save_game; }

// The fewest bytes each repeated record takes, for checking a stored count
// against the bytes left: a slot's flag; a tile's 14 fields; an instance's 63
// fixed fields (the last its variable count). Aligned buffers only add bytes.
constexpr int32_t kMinSlotBytes = 4;
constexpr int32_t kMinTileBytes = 14 * 4;
constexpr int32_t kMinInstanceBytes = 63 * 4;
constexpr int32_t kSaveFileInitialSize = 131072;

// ---- Writing ------------------------------------------------------------------------

void WriteBackground(SaveWriter& w, const RoomBackground& b) {
  w.Bool(b.visible);
  w.Bool(b.foreground);
  w.S32(b.index);
  w.F32(b.x);
  w.F32(b.y);
  w.Bool(b.htiled);
  w.Bool(b.vtiled);
  w.F32(b.hspeed);
  w.F32(b.vspeed);
  w.F32(b.xscale);
  w.F32(b.yscale);
  w.S32(static_cast<int32_t>(b.blend));
  w.F32(b.alpha);
}

void WriteView(SaveWriter& w, const RoomView& v) {
  w.Bool(v.visible);
  for (int32_t n : {v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport, v.hport}) w.S32(n);
  w.F32(v.angle);
  for (int32_t n : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.object, v.surface_id}) w.S32(n);
}

void WriteTile(SaveWriter& w, const RoomTile& t) {
  w.F32(t.x);
  w.F32(t.y);
  for (int32_t n : {t.background, t.left, t.top, t.width, t.height}) w.S32(n);
  w.F32(t.depth);
  w.S32(t.id);
  w.F32(t.xscale);
  w.F32(t.yscale);
  w.S32(static_cast<int32_t>(t.blend));
  w.F32(t.alpha);
  w.Bool(t.visible);
}

void Game_SaveState(IBuffer* buffer) {
  SaveWriter w(buffer);
  const RunValues& v = Run_Values();
  w.S32(kSaveGameVersion);
  w.S32(LoadGame_Data().general.game_id);
  w.S32(Room_CurrentIndex());
  w.S32(Run_Flags().new_room);
  w.S32(Transition_Kind());
  w.S32(v.score);
  w.Bool(v.show_score);
  w.Bool(v.captions_changed);
  w.Text(v.caption_score ? v.caption_score->c_str() : nullptr);
  w.S32(v.lives);
  w.Bool(v.show_lives);
  w.Text(v.caption_lives ? v.caption_lives->c_str() : nullptr);
  w.F64(v.health);
  w.Bool(v.show_health);
  w.Text(v.caption_health ? v.caption_health->c_str() : nullptr);
  w.S32(v.cursor_sprite);
  w.S32(Room_CursorImageIndex());
  w.Bool(v.draw_events);
}

void Game_SaveRooms(IBuffer* buffer) {
  SaveWriter w(buffer);
  const int32_t count = Room_LiveCount();
  w.S32(count);
  w.S32(Instance_LastId());
  w.S32(Room_LastTileId());
  for (int32_t i = 0; i < count; ++i) {
    CRoom* room = Room_Live(i);
    w.Bool(room != nullptr);
    if (room) room->Serialise(buffer);
  }
}

// ---- Reading aside --------------------------------------------------------------------

struct StagedRunState {
  int32_t version = kSaveGameVersion;
  int32_t game_id = 0;
  int32_t room = -1;
  int32_t new_room = ROOM_CHANGE_NONE;
  int32_t transition_kind = 0;
  int32_t score = 0, lives = 0, cursor_sprite = -1, cursor_image = 0;
  uint8_t show_score = 0, captions_changed = 0, show_lives = 0, show_health = 0, draw_events = 1;
  std::optional<std::string> caption_score, caption_lives, caption_health;
  double health = 0.0;
};

struct StagedGame {
  StagedRunState run;
  SavedGlobals globals;
  int32_t last_instance_id = 0;
  int32_t last_tile_id = 0;
  std::vector<std::unique_ptr<CRoom>> rooms;
  std::unique_ptr<VirtualKey[]> keys;
};

bool Game_LoadState(SaveReader& r, StagedRunState* s) {
  const int32_t version = r.S32();
  if (!r.ok()) return false;
  if (version != kSaveGameVersion) {
    s->version = version;
    return false;
  }
  s->game_id = r.S32();
  s->room = r.S32();
  s->new_room = r.S32();
  s->transition_kind = r.S32();
  s->score = r.S32();
  s->show_score = r.Bool();
  s->captions_changed = r.Bool();
  s->caption_score = r.Text();
  s->lives = r.S32();
  s->show_lives = r.Bool();
  s->caption_lives = r.Text();
  s->health = r.F64();
  s->show_health = r.Bool();
  s->caption_health = r.Text();
  s->cursor_sprite = r.S32();
  s->cursor_image = r.S32();
  s->draw_events = r.Bool();
  return r.ok();
}

bool Game_LoadRooms(SaveReader& r, StagedGame* game) {
  const int32_t count = r.Count(kMinSlotBytes);
  game->last_instance_id = r.S32();
  game->last_tile_id = r.S32();
  // Slots past the game's rooms would name rooms it does not have.
  if (!r.ok() || count > Room_Count()) return false;
  game->rooms.resize(static_cast<size_t>(count));
  for (auto& slot : game->rooms) {
    const uint8_t stored = r.Bool();
    if (!r.ok()) return false;
    if (!stored) continue;
    slot = std::make_unique<CRoom>();
    if (!slot->Deserialise(r.buffer())) return false;
  }
  // A game is saved from inside a room: a stream without its current room
  // would leave the game running in none.
  const int32_t current = game->run.room;
  return current >= 0 && current < count && game->rooms[static_cast<size_t>(current)];
}

void ReadBackground(SaveReader& r, RoomBackground* b) {
  b->visible = r.Bool();
  b->foreground = r.Bool();
  b->index = r.S32();
  b->x = r.F32();
  b->y = r.F32();
  b->htiled = r.Bool();
  b->vtiled = r.Bool();
  b->hspeed = r.F32();
  b->vspeed = r.F32();
  b->xscale = r.F32();
  b->yscale = r.F32();
  b->blend = static_cast<uint32_t>(r.S32());
  b->alpha = r.F32();
}

void ReadView(SaveReader& r, RoomView* v) {
  v->visible = r.Bool();
  for (int32_t* n : {&v->xview, &v->yview, &v->wview, &v->hview, &v->xport, &v->yport, &v->wport, &v->hport})
    *n = r.S32();
  v->angle = r.F32();
  for (int32_t* n : {&v->hborder, &v->vborder, &v->hspeed, &v->vspeed, &v->object, &v->surface_id}) *n = r.S32();
}

void ReadTile(SaveReader& r, RoomTile* t) {
  t->x = r.F32();
  t->y = r.F32();
  for (int32_t* n : {&t->background, &t->left, &t->top, &t->width, &t->height}) *n = r.S32();
  t->depth = r.F32();
  t->id = r.S32();
  t->xscale = r.F32();
  t->yscale = r.F32();
  t->blend = static_cast<uint32_t>(r.S32());
  t->alpha = r.F32();
  t->visible = r.Bool();
}

// The instance goes to the list its deactivated flag names: a save made in the
// middle of a phase may hold an activation change not applied yet, and an
// instance's list must agree with its flag (and with its objects' lists, which
// Instance::Deserialise joined by the flag).
void PlaceLoaded(CRoom* room, Instance* inst) {
  if (inst->deactivated) InstanceList_Append(room->deactivated, inst);
  else room->active.Insert(inst);  // a stream from a sorted list lands at the tail each time
}

bool ReadInstances(SaveReader& r, CRoom* room) {
  const int32_t count = r.Count(kMinInstanceBytes);
  if (!r.ok()) return false;
  for (int32_t i = 0; i < count; ++i) {
    auto inst = std::make_unique<Instance>(0.0f, 0.0f, 0, 0, false);
    if (!inst->Deserialise(r.buffer())) return false;
    inst->created = 1;  // its create event ran before it was saved
    PlaceLoaded(room, inst.release());
  }
  return true;
}

// ---- Putting a staged game in force ------------------------------------------------------

void TakeRunState(const StagedRunState& s) {
  RunValues& v = Run_Values();
  Run_Flags().new_room = s.new_room;
  Transition_Kind() = s.transition_kind;
  v.score = s.score;
  v.show_score = s.show_score;
  v.captions_changed = s.captions_changed;
  v.caption_score = s.caption_score;
  v.lives = s.lives;
  v.show_lives = s.show_lives;
  v.caption_lives = s.caption_lives;
  v.health = s.health;
  v.show_health = s.show_health;
  v.caption_health = s.caption_health;
  v.cursor_sprite = s.cursor_sprite;
  Room_CursorImageIndex() = s.cursor_image;
  v.draw_events = s.draw_events;
}

// The live rooms are replaced: the old rooms go with their instances (each
// leaving the id table); the current room's instances enter the id table, and
// a kept room's active instances leave their objects' lists, as for a
// persistent room that was left.
void TakeRooms(StagedGame& game) {
  // Changes queued by the last frame name instances that are about to go.
  Instance_ChangedList().clear();
  Instance_DepthList().clear();
  Instance_ActivationList().clear();
  std::vector<CRoom*> rooms;
  rooms.reserve(game.rooms.size());
  for (auto& room : game.rooms) rooms.push_back(room.release());
  const int32_t current = game.run.room;
  Room_SetLive(std::move(rooms), current);
  IObjectTable& objects = Instance_ObjectTable();
  for (int32_t i = 0; i < Room_LiveCount(); ++i) {
    CRoom* room = Room_Live(i);
    if (!room) continue;
    if (i != current) {
      for (Instance* inst = room->active.head; inst; inst = inst->next)
        if (inst->object) objects.RemoveInstance(inst->object, inst);
      continue;
    }
    for (InstanceList* list : {&room->active, &room->deactivated}) {
      for (Instance* inst = list->head; inst; inst = inst->next) {
        Instance_Remove(inst);
        Instance_Add(inst);
      }
    }
  }
  Instance_SetLastId(game.last_instance_id);
  Room_SetLastTileId(game.last_tile_id);
  Services_Graphics().UpdateWindowSize();
}

// ---- Indices checked against the game ------------------------------------------------------

// A view's object word from here on is an instance id.
constexpr int32_t kViewObjectLimit = 100000;

bool IsChangeWord(int32_t n) {
  return n == ROOM_CHANGE_NONE || n == ROOM_CHANGE_END_GAME || n == ROOM_CHANGE_RESTART ||
         n == ROOM_CHANGE_LOAD_GAME || n == ROOM_CHANGE_ABORT;
}

// Every index the stream holds must name something the running game has (a
// negative one stands for none where the field may hold none): a save of
// another game or a damaged one would otherwise be put in force and stop the
// game later, far from its cause. The first miss is kept as the refusal's words.
class IndexCheck {
 public:
  explicit IndexCheck(std::string* miss) : miss_(miss) {}
  bool Need(bool there, const char* what, int32_t index) {
    if (!there && miss_->empty()) *miss_ = std::string(what) + " " + std::to_string(index) + " is not in this game";
    return there;
  }
  bool NoneOr(int32_t index, bool (*exists)(int32_t), const char* what) {
    return Need(index < 0 || exists(index), what, index);
  }
  bool ok() const { return miss_->empty(); }

 private:
  std::string* miss_;
};

void CheckInstance(IndexCheck& c, const Instance* inst, std::unordered_set<int32_t>* ids) {
  // The stored object word is not kept when it names none (-1 reads as 0).
  c.Need(inst->object != nullptr, "the object of instance", inst->id);
  c.NoneOr(inst->sprite_index, Sprite_Exists, "sprite");
  c.NoneOr(inst->mask_index, Sprite_Exists, "mask sprite");
  c.NoneOr(inst->path_index, Path_Exists, "path");
  c.NoneOr(inst->timeline_index, TimeLine_Exists, "time line");
  // Two instances of one id would share one entry of the id table.
  if (!ids->insert(inst->id).second) c.Need(false, "a second instance of id", inst->id);
}

void CheckRoom(IndexCheck& c, const CRoom& room, std::unordered_set<int32_t>* ids) {
  for (const RoomBackground* b : room.backgrounds) c.NoneOr(b->index, Background_Exists, "background");
  for (const RoomView* v : room.views)
    c.Need(v->object < 0 || v->object >= kViewObjectLimit || Object_Exists(v->object), "view object", v->object);
  for (const RoomTile& t : room.tiles) c.NoneOr(t.background, Background_Exists, "tile background");
  for (const InstanceList* list : {&room.active, &room.deactivated})
    for (const Instance* inst = list->head; inst && c.ok(); inst = inst->next) CheckInstance(c, inst, ids);
}

// Empty when every index of the staged game is one of the game's; else the
// first that is not, in words.
std::string MissingIndex(const StagedGame& game) {
  std::string miss;
  IndexCheck c(&miss);
  const StagedRunState& run = game.run;
  c.Need(Room_Exists(run.room), "room", run.room);
  c.Need(IsChangeWord(run.new_room) || Room_Exists(run.new_room), "pending room", run.new_room);
  c.NoneOr(run.cursor_sprite, Sprite_Exists, "cursor sprite");
  const int32_t count = static_cast<int32_t>(game.rooms.size());
  std::unordered_set<int32_t> ids;
  for (int32_t i = 0; i < count && c.ok(); ++i) {
    const CRoom* room = game.rooms[static_cast<size_t>(i)].get();
    if (!room) continue;
    if (c.Need(Room_Exists(i), "room", i)) CheckRoom(c, *room, &ids);
  }
  return miss;
}

// ---- Reading a whole stream aside ---------------------------------------------------------

std::string Damaged(const std::string& what) {
  return "WARNING: Game load failed, the saved game is damaged (" + what + ")\n";
}

// Reads the four parts of the stream at the buffer's position aside and checks
// their indices; nothing of the running game changes. False with the line for
// the log in *refusal.
bool StageGame(IBuffer* buffer, StagedGame* game, std::string* refusal) {
  SaveReader r(buffer);
  if (!Game_LoadState(r, &game->run)) {
    if (!r.ok()) *refusal = Damaged("run state");
    else
      *refusal = "WARNING: Game load failed, the saved game's version is " + std::to_string(game->run.version) +
                 ", not " + std::to_string(kSaveGameVersion) + "\n";
    return false;
  }
  // Another game's save could name indices this game has and load as nonsense.
  const int32_t game_id = LoadGame_Data().general.game_id;
  if (game->run.game_id != game_id) {
    *refusal = "WARNING: Game load failed, the saved game is of game id " + std::to_string(game->run.game_id) +
               ", not " + std::to_string(game_id) + "\n";
    return false;
  }
  if (!Variable_Global_ReadSaved(buffer, &game->globals)) {
    *refusal = Damaged("global variables");
    return false;
  }
  if (!Game_LoadRooms(r, game)) {
    *refusal = Damaged("rooms");
    return false;
  }
  if (!IO_ReadVirtualKeyState(buffer, &game->keys)) {
    *refusal = Damaged("virtual keys");
    return false;
  }
  const std::string miss = MissingIndex(*game);
  if (!miss.empty()) {
    *refusal = Damaged(miss);
    return false;
  }
  return true;
}

// A saved file is read only as far as its stream reaches. The stream is tried
// over a block of the file's size that stays zero (and unmade) past the bytes
// read so far, so its counts are judged against the file's real size; a try
// that runs into the unread part is made again with more read. A file that
// holds more than its stream is refused.
constexpr size_t kSaveFileFirstRead = 131072;

class SaveFileBlock {
 public:
  explicit SaveFileBlock(size_t size) : size_(size) {
    if (size_ == 0) return;
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) bytes_ = static_cast<uint8_t*>(p);
  }
  ~SaveFileBlock() {
    if (bytes_) munmap(bytes_, size_);
  }
  SaveFileBlock(const SaveFileBlock&) = delete;
  SaveFileBlock& operator=(const SaveFileBlock&) = delete;
  bool made() const { return size_ == 0 || bytes_; }
  uint8_t* bytes() const { return bytes_; }

 private:
  size_t size_;
  uint8_t* bytes_ = nullptr;
};

bool ReadSaveFile(FileReader& file, std::vector<uint8_t>* out, std::string* refusal) {
  const size_t size = file.size();
  SaveFileBlock block(size);
  if (!block.made()) {
    *refusal = Damaged("too large to read");
    return false;
  }
  size_t have = 0;
  size_t want = std::min(size, kSaveFileFirstRead);
  for (;;) {
    if (!file.ReadAt(have, block.bytes() + have, want - have)) {
      *refusal = Damaged("the file could not be read");
      return false;
    }
    have = want;
    Buffer_Standard view(block.bytes(), static_cast<int32_t>(size), eBuffer_Fixed, 1, false);
    bool staged;
    {
      StagedGame game;
      staged = StageGame(&view, &game, refusal);
    }
    const size_t reached = static_cast<size_t>(view.position);
    if (reached >= have && have < size) {
      want = std::min(size, std::max(2 * have, reached));
      refusal->clear();
      continue;
    }
    if (!staged) return false;
    if (reached != size) {
      *refusal = Damaged(std::to_string(size - reached) + " bytes after its end");
      return false;
    }
    out->assign(block.bytes(), block.bytes() + size);
    return true;
  }
}

void ResetSaveGame() { Queue() = SaveGameState(); }

}  // namespace

// ---- The room record -----------------------------------------------------------------------

void CRoom::Serialise(IBuffer* buffer) {
  if (world) Error_Show("ERROR: game_save unavailable for rooms using physics", true);
  SaveWriter w(buffer);
  w.Text(has_caption ? caption.c_str() : nullptr);
  w.S32(width);
  w.S32(height);
  w.S32(speed);
  w.Bool(persistent);
  w.U32(colour);
  w.Bool(show_colour);
  w.Text(code_text.c_str());
  for (const RoomBackground* b : backgrounds) WriteBackground(w, *b);
  w.Bool(views_enabled);
  for (const RoomView* v : views) WriteView(w, *v);
  w.S32(TileCount());
  for (const RoomTile& t : tiles) WriteTile(w, t);
  w.S32(active.count);
  for (Instance* inst = active.head; inst; inst = inst->next) inst->Serialise(buffer);
  w.S32(deactivated.count);
  for (Instance* inst = deactivated.head; inst; inst = inst->next) inst->Serialise(buffer);
}

bool CRoom::Deserialise(IBuffer* buffer) {
  SaveReader r(buffer);
  std::optional<std::string> text = r.Text();
  has_caption = text.has_value();
  caption = text.value_or("");
  width = r.S32();
  height = r.S32();
  speed = r.S32();
  persistent = r.Bool();
  colour = r.U32();
  show_colour = r.Bool();
  code_text = r.Text().value_or("");
  for (RoomBackground* b : backgrounds) ReadBackground(r, b);
  views_enabled = r.Bool();
  for (RoomView* v : views) ReadView(r, v);
  const int32_t tile_count = r.Count(kMinTileBytes);
  if (!r.ok()) return false;
  // Stored tiles keep their ids and use up none.
  tiles.clear();
  tiles.reserve(static_cast<size_t>(tile_count));
  tile_capacity = tile_count;
  for (int32_t i = 0; i < tile_count; ++i) {
    RoomTile tile;
    ReadTile(r, &tile);
    if (!r.ok()) return false;
    tiles.push_back(tile);
  }
  tile_cache = TileCount() - 1;
  return ReadInstances(r, this) && ReadInstances(r, this);
}

// ---- Saving ----------------------------------------------------------------------------

void Game_SaveToBuffer(IBuffer* buffer) {
  Game_SaveState(buffer);
  Variable_Global_Serialise(buffer);
  Game_SaveRooms(buffer);
  IO_SaveVirtualKeyState(buffer);
}

bool Game_SaveBuffer(int32_t index) {
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) return false;
  Game_SaveToBuffer(buffer);
  return true;
}

bool Game_SaveFile(const char* name) {
  Buffer_Standard buffer(kSaveFileInitialSize, eBuffer_Grow, 1);
  Game_SaveToBuffer(&buffer);
  const int32_t written = buffer.position > 0 ? buffer.position : 0;
  if (File_Write(name ? name : "", buffer.data, static_cast<size_t>(written))) return true;
  RunnerConsole().Output("WARNING: Game save failed, %s could not be written\n", name ? name : "");
  return false;
}

// ---- Loading -----------------------------------------------------------------------------

bool Game_LoadBuffer(int32_t index) {
  if (Queue().file_buffer != -1) {
    RunnerConsole().Output("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  if (!Buffer_Get(index)) {
    RunnerConsole().Output("WARNING: No buffer available for %d\n", index);
    return false;
  }
  Queue().queued = index;
  return true;
}

bool Game_LoadFile(const char* name) {
  const std::string request = name ? name : "";
  Queue().last_request = request;
  const std::string path = File_ReadPath(request.c_str());
  FileReader file;
  if (path.empty() || !file.Open(path)) {
    RunnerConsole().Output("WARNING: Game load failed, %s not found\n", request.c_str());
    return false;
  }
  std::vector<uint8_t> bytes;
  std::string refusal;
  if (!ReadSaveFile(file, &bytes, &refusal)) {
    RunnerConsole().Output("%s", refusal.c_str());
    return false;
  }
  const int32_t size = static_cast<int32_t>(bytes.size());
  auto* buffer = new Buffer_Standard(size, eBuffer_Grow, 1);
  if (size > 0) buffer->CopyIn(bytes.data(), size, 0, size, 0);
  const int32_t index = Buffer_Add(buffer);
  if (!Game_LoadBuffer(index)) {
    Buffer_Delete(index);
    return false;
  }
  Queue().file_buffer = index;
  return true;
}

bool Game_LoadRequested() { return Game_LoadFile(Queue().last_request.c_str()); }

bool Game_LoadFromBuffer(IBuffer* buffer) {
  if (!buffer) return false;
  StagedGame game;
  std::string refusal;
  if (!StageGame(buffer, &game, &refusal)) {
    RunnerConsole().Output("%s", refusal.c_str());
    return false;
  }
  // Nothing can fail from here on.
  IO_TakeVirtualKeyState(std::move(game.keys));
  TakeRunState(game.run);
  Variable_Global_TakeSaved(std::move(game.globals));
  TakeRooms(game);
  return true;
}

bool Game_LoadQueued() {
  SaveGameState& q = Queue();
  if (q.queued == -1) return false;
  const int32_t index = q.queued;
  q.queued = -1;
  IBuffer* buffer = Buffer_Get(index);
  bool loaded = false;
  if (buffer) loaded = Game_LoadFromBuffer(buffer);
  else RunnerConsole().Output("WARNING: No buffer available for %d\n", index);
  if (q.file_buffer != -1) {
    Buffer_Delete(q.file_buffer);
    q.file_buffer = -1;
  }
  return loaded;
}

int32_t Game_QueuedLoad() { return Queue().queued; }
int32_t Game_FileLoadBuffer() { return Queue().file_buffer; }

TDL_PROCESS_RESET(World, 90, ResetSaveGame);
