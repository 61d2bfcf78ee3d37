// The sprite table and the SPRT chunk reader.
#include <cstring>

#include "Background/Background.h"
#include "Base/ProcessReset.h"
#include "Run/Chunks.h"
#include "Run/LoadGame.h"
#include "Sprite/Sprite.h"
#include "Sprite/SpriteState.h"

namespace {

// Two parallel vectors hold the sprites and their names, and a sprite's index is its position in
// both, so they must grow, shrink and clear together. A slot may be null, for an absent record or
// a deleted sprite, and lookups go through Sprite_Data, which returns null for it. SprtReader
// fills the table through Sprite_Load; Sprite_InitTextures is a separate, later step. Sprites made
// at run time are appended by Sprite_CreateEmpty, and Sprite_DropLast undoes such an append.
SpriteState g_spriteState;

bool SprtReader(const ChunkContext& ctx) {
  std::vector<uint32_t> records;
  if (!Chunk_ReadList(ctx, &records)) return false;
  return Sprite_Load(ctx.container, records);
}


}  // namespace

void Sprite_DeleteAll() {
  // The table owns the sprites, so pointers from Sprite_Data are dead after this.
  g_spriteState.table.clear();
  g_spriteState.names.clear();
}

bool Sprite_Load(const ContainerView& c, const std::vector<uint32_t>& records) {
  g_spriteState.table.clear();
  g_spriteState.names.clear();
  g_spriteState.table.resize(records.size());
  g_spriteState.names.resize(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    // A zero offset leaves a null slot, so later sprites keep their numbers: records A, 0, B
    // become sprites 0 and 2.
    if (records[i] == 0) continue;
    auto sprite = std::make_unique<CSprite>();
    uint32_t name_offset = 0;
    std::string name;
    // One unreadable record fails the whole load; sprites read before it stay in the table.
    if (!c.ReadU32(records[i], &name_offset) || !c.ReadStringCopy(name_offset, &name) ||
        !sprite->LoadFromChunk(c, records[i])) {
      LoadGame_SetError("sprite " + std::to_string(i) + " lies outside the container");
      return false;
    }
    sprite->index = static_cast<int32_t>(i);
    sprite->name = name;
    // Moved only after the sprite has taken its own copy.
    g_spriteState.names[i] = std::move(name);
    g_spriteState.table[i] = std::move(sprite);
  }
  return true;
}

void Sprite_InitTextures() {
  for (auto& s : g_spriteState.table) {
    if (!s) continue;
    s->CreateTextures();
    s->MakeLocalPageEntries();
  }
}

void Sprite_Free() {
  // Textures are released while the sprites still exist, since the next call destroys them.
  for (auto& s : g_spriteState.table)
    if (s) s->FreeTextures();
  Sprite_DeleteAll();
}

int32_t Sprite_Count() { return static_cast<int32_t>(g_spriteState.table.size()); }

bool Sprite_Exists(int32_t index) { return Sprite_Data(index) != nullptr; }

CSprite* Sprite_Data(int32_t index) {
  // The range test must precede the indexing; Sprite_Exists and the functions built on it rely on
  // it.
  if (index < 0 || index >= Sprite_Count()) return nullptr;
  return g_spriteState.table[static_cast<size_t>(index)].get();
}

const char* Sprite_GetName(int32_t index) {
  if (!Sprite_Exists(index)) return "<undefined>";
  // The pointer is into the names table and lasts only until that entry or the vector changes.
  return g_spriteState.names[static_cast<size_t>(index)].c_str();
}

int32_t Sprite_Find(const char* name) {
  if (!name) return -1;
  // Duplicate names resolve to the lowest index.
  for (size_t i = 0; i < g_spriteState.table.size(); ++i)
    if (g_spriteState.table[i] && g_spriteState.names[i] == name) return static_cast<int32_t>(i);
  return -1;
}

int32_t Sprite_CreateEmpty() {
  // Taken before the append, so it is the new slot's number: with 12 slots the sprite becomes 12,
  // named "__newsprite12".
  const int32_t index = Sprite_Count();
  g_spriteState.table.push_back(std::make_unique<CSprite>());
  g_spriteState.names.push_back("__newsprite" + std::to_string(index));
  g_spriteState.table.back()->index = index;
  g_spriteState.table.back()->name = g_spriteState.names.back();
  return index;
}

// The slot's sprite, made when the slot is empty; the name comes back too.
CSprite* Sprite_MakeSlot(int32_t index) {
  if (index < 0 || index >= Sprite_Count()) return nullptr;
  auto& slot = g_spriteState.table[static_cast<size_t>(index)];
  if (!slot) {
    // The new sprite has neither index nor name yet; callers follow up with Sprite_SetIdentity.
    slot = std::make_unique<CSprite>();
    std::string& name = g_spriteState.names[static_cast<size_t>(index)];
    if (name.empty()) name = "__newsprite" + std::to_string(index);
  }
  return slot.get();
}

void Sprite_SetIdentity(int32_t index) {
  CSprite* s = Sprite_Data(index);
  if (!s) return;
  s->index = index;
  s->name = g_spriteState.names[static_cast<size_t>(index)];
}

// An add whose load failed takes the count back.
void Sprite_DropLast() {
  if (g_spriteState.table.empty()) return;
  g_spriteState.table.pop_back();
  g_spriteState.names.pop_back();
}

bool Sprite_Delete(int32_t index) {
  if (!Sprite_Exists(index)) return false;
  // The slot itself stays, so the count and the other sprites' indices do not change.
  g_spriteState.table[static_cast<size_t>(index)].reset();
  g_spriteState.names[static_cast<size_t>(index)].clear();
  return true;
}

void Sprite_InstallLoader() {
  Chunk_RegisterReader("SPRT", SprtReader);
  LoadGame_SetClearHook(ResourceTable::Sprites, Sprite_DeleteAll);
  Background_InstallLoader();
}

SpriteState& Sprite_State() { return g_spriteState; }

// The records of requests still running go first, then the table.
void Sprite_Reset() {
  g_spriteState.sprite_requests.clear();
  g_spriteState.background_requests.clear();
  Sprite_DeleteAll();
  // Puts the remaining fields of the state back to their defaults as well.
  g_spriteState = SpriteState{};
}

TDL_PROCESS_RESET(Tables, 150, Sprite_Reset);
