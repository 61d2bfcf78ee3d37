// The sprite table, the SPRT chunk reader and the sprite service.
#include <cstring>

#include "Background/Background.h"
#include "Base/ProcessReset.h"
#include "Font/Font.h"
#include "Particle/Particle.h"
#include "Run/Chunks.h"
#include "Run/LoadGame.h"
#include "Services/Sprites.h"
#include "Sprite/Sprite.h"
#include "Sprite/SpriteState.h"

namespace {

SpriteState g_spriteState;

bool SprtReader(const ChunkContext& ctx) {
  std::vector<uint32_t> records;
  if (!Chunk_ReadList(ctx, &records)) return false;
  return Sprite_Load(ctx.container, records);
}

CollisionPose PoseFrom(const SpritePose& p) {
  CollisionPose c;
  c.frame = p.frame;
  c.box = {p.bbox_left, p.bbox_top, p.bbox_right, p.bbox_bottom};
  c.x = p.x;
  c.y = p.y;
  c.xscale = p.xscale;
  c.yscale = p.yscale;
  c.angle = p.angle;
  return c;
}

// What the world's collision code and the start-up ask of sprites and
// backgrounds, the fonts' texture steps and the particle engine's start-up, step and shut-down.
class SpriteService : public ISpriteService {
 public:
  bool Info(int32_t sprite, SpriteMaskInfo* out) override {
    const CSprite* s = Sprite_Data(sprite);
    if (!s) return false;
    *out = SpriteMaskInfo{s->bbox_left, s->bbox_top, s->bbox_right, s->bbox_bottom, s->xorigin, s->yorigin,
                          s->width,     s->height,   s->frame_count, s->precise};
    return true;
  }
  bool PointCollision(int32_t sprite, const SpritePose& pose, int32_t px, int32_t py) override {
    const CSprite* s = Sprite_Data(sprite);
    return s && s->PointCollision(PoseFrom(pose), px, py);
  }
  bool RectangleCollision(int32_t sprite, const SpritePose& pose, const IntRect& r) override {
    const CSprite* s = Sprite_Data(sprite);
    return s && s->RectangleCollision(PoseFrom(pose), FrameBox{r.left, r.top, r.right, r.bottom});
  }
  bool EllipseCollision(int32_t sprite, const SpritePose& pose, const IntRect& r) override {
    const CSprite* s = Sprite_Data(sprite);
    return s && s->EllipseCollision(PoseFrom(pose), FrameBox{r.left, r.top, r.right, r.bottom});
  }
  bool LineCollision(int32_t sprite, const SpritePose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
    const CSprite* s = Sprite_Data(sprite);
    return s && s->LineCollision(PoseFrom(pose), x1, y1, x2, y2);
  }
  bool PreciseCollision(int32_t sprite1, const SpritePose& pose1, int32_t sprite2, const SpritePose& pose2) override {
    const CSprite* a = Sprite_Data(sprite1);
    const CSprite* b = Sprite_Data(sprite2);
    return a && b && a->PreciseCollision(PoseFrom(pose1), *b, PoseFrom(pose2));
  }
  bool BackgroundSize(int32_t background, int32_t* width, int32_t* height) override {
    const CBackground* b = Background_Data(background);
    if (!b) return false;
    *width = b->width;
    *height = b->height;
    return true;
  }
  void InitBackgroundTextures() override { Background_InitTextures(); }
  void InitSpriteTextures() override { Sprite_InitTextures(); }
  void InitFontTextures() override { Font_InitTextures(); }
  void InitParticles() override { Particle_ResetAll(); }
  void CreateParticleTextures() override { Particle_CreateShapeTextures(); }
  void UpdateParticles() override { ParticleSystem_UpdateAll(); }
  void FreeParticles() override { Particle_Shutdown(); }
  void FreeSprites() override { Sprite_Free(); }
  void FreeBackgrounds() override { Background_Free(); }
  void FreeFonts() override {
    Font_Free();
    Text_FreeDefaultFont();
  }
};

SpriteService g_spriteService;

}  // namespace

void Sprite_DeleteAll() {
  g_spriteState.table.clear();
  g_spriteState.names.clear();
}

bool Sprite_Load(const ContainerView& c, const std::vector<uint32_t>& records) {
  g_spriteState.table.clear();
  g_spriteState.names.clear();
  g_spriteState.table.resize(records.size());
  g_spriteState.names.resize(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i] == 0) continue;
    auto sprite = std::make_unique<CSprite>();
    uint32_t name_offset = 0;
    std::string name;
    if (!c.ReadU32(records[i], &name_offset) || !c.ReadStringCopy(name_offset, &name) ||
        !sprite->LoadFromChunk(c, records[i])) {
      LoadGame_SetError("sprite " + std::to_string(i) + " lies outside the container");
      return false;
    }
    sprite->index = static_cast<int32_t>(i);
    sprite->name = name;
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
  for (auto& s : g_spriteState.table)
    if (s) s->FreeTextures();
  Sprite_DeleteAll();
}

int32_t Sprite_Count() { return static_cast<int32_t>(g_spriteState.table.size()); }

bool Sprite_Exists(int32_t index) { return Sprite_Data(index) != nullptr; }

CSprite* Sprite_Data(int32_t index) {
  if (index < 0 || index >= Sprite_Count()) return nullptr;
  return g_spriteState.table[static_cast<size_t>(index)].get();
}

const char* Sprite_GetName(int32_t index) {
  if (!Sprite_Exists(index)) return "<undefined>";
  return g_spriteState.names[static_cast<size_t>(index)].c_str();
}

int32_t Sprite_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_spriteState.table.size(); ++i)
    if (g_spriteState.table[i] && g_spriteState.names[i] == name) return static_cast<int32_t>(i);
  return -1;
}

int32_t Sprite_CreateEmpty() {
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
  g_spriteState.table[static_cast<size_t>(index)].reset();
  g_spriteState.names[static_cast<size_t>(index)].clear();
  return true;
}

void Sprite_InstallLoader() {
  Chunk_RegisterReader("SPRT", SprtReader);
  LoadGame_SetClearHook(ResourceTable::Sprites, Sprite_DeleteAll);
  Background_InstallLoader();
}

void Sprite_InstallService() { Services_SetSprites(&g_spriteService); }

SpriteState& Sprite_State() { return g_spriteState; }

// The records of requests still running go first, then the table.
void Sprite_Reset() {
  g_spriteState.sprite_requests.clear();
  g_spriteState.background_requests.clear();
  Sprite_DeleteAll();
  g_spriteState = SpriteState{};
}

TDL_PROCESS_RESET(Tables, 150, Sprite_Reset);
