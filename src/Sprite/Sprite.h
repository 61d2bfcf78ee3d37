// Sprites: the sprite table (container order, then sprites added at run time),
// CSprite with its frames, bounding box and collision masks, the SPRT chunk
// reader, the five exact collision tests and the run-time operations (adding
// from image files, duplicating, assigning, merging, deleting).
//
// Container frames are texture-page items read in place from the container;
// scripts see such an item as the handle 0x100000 + its TPAG index. Sprites
// made at run time own one CBitmap32 per frame and one texture per frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Graphics/Bitmap32.h"
#include "Run/GameData.h"

constexpr int32_t kTexturePageHandleBase = 0x100000;

struct CollisionMask {
  std::vector<uint8_t> bytes;  // width x height, row-major; 1 solid
  // A container mask's bits (rows of whole bytes, top bit leftmost), unpacked
  // into bytes when the mask is first used; null once unpacked.
  const uint8_t* packed = nullptr;
};

struct FrameBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Where an instance stands for a collision test.
struct CollisionPose {
  int32_t frame = 0;
  FrameBox box;  // the instance's box in room pixels, inclusive
  int32_t x = 0, y = 0;
  float xscale = 1.0f, yscale = 1.0f, angle = 0.0f;
};

// A grabbed rectangle of the screen or a surface, 0xAARRGGBB words.
struct GrabbedImage {
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
};
// Clipped to the screen; false when nothing is left or it cannot be read.
bool Sprite_GrabScreen(int32_t x, int32_t y, int32_t w, int32_t h, GrabbedImage* out);
// False for a bad surface or when it cannot be read.
bool Sprite_GrabSurface(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, GrabbedImage* out);

class CSprite {
 public:
  CSprite() { Clear(); }
  virtual ~CSprite() { FreeTextures(); }
  CSprite(CSprite&&) = default;
  CSprite& operator=(CSprite&&) = default;

  void Clear();
  // Reads one SPRT record; false when any part lies outside the container.
  bool LoadFromChunk(const ContainerView& c, uint32_t record);

  // The frame index reduced modulo the frame count (negatives wrapped).
  int32_t WrapFrame(int32_t frame) const;
  bool HasContainerEntries() const { return !tpe_items.empty() && !local_entries; }
  bool HasEntries() const { return !tpe_items.empty() || local_entries; }
  // The frame's page item (container or own); false when it has none.
  bool GetEntry(int32_t frame, TexturePageItem* out) const;
  // The handle a script sees: a page-item handle for container frames, else
  // the own texture id; -1 without frames.
  int32_t GetTexture(int32_t frame) const;
  FrameBox GetFrameBox(int32_t frame) const;
  const CBitmap32* FrameBitmap(int32_t frame) const;

  void ComputeCullRadius();
  void FreeTextures();
  void CreateTextures();
  void MakeLocalPageEntries();

  // Bounding box and masks.
  void ComputeBoundingBox();
  void SetBoundingBoxMode(int32_t mode);
  void SetBoundingBox(const FrameBox& box);
  void SetPrecise(bool precise);
  void MakeDefaultMasks();
  void SetCollisionMask(bool separate, int32_t mode, const FrameBox& box, int32_t kind, int32_t tolerance);
  void MakeMask(const CollisionMask* previous, CollisionMask* mask, const CBitmap32* bitmap, int32_t kind,
                int32_t tolerance) const;
  void FreeMasks();

  // The exact tests (the instance collision code has compared boxes first).
  bool PointCollision(const CollisionPose& pose, int32_t px, int32_t py) const;
  bool RectangleCollision(const CollisionPose& pose, const FrameBox& rect) const;
  bool EllipseCollision(const CollisionPose& pose, const FrameBox& rect) const;
  bool LineCollision(const CollisionPose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  bool PreciseCollision(const CollisionPose& pose, const CSprite& other, const CollisionPose& other_pose) const;

  // Drawing (angles in degrees, colours 0xBBGGRR, alpha 0..1). A drawer
  // that refuses the frame's item or texture logs the sprite's name.
  void Draw(int32_t frame, float x, float y);
  void DrawExt(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
               float alpha);
  void DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                   float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
  void DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                float yscale, uint32_t colour, float alpha);
  void DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha);
  void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                 float area_left, float area_top, float area_width, float area_height, uint32_t colour,
                 float alpha);
  void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
               uint32_t colour, float alpha);

  // Run-time images.
  bool LoadFromFile(const char* name, int32_t frames, bool precise, bool transparent, bool smooth, int32_t xorigin,
                    int32_t yorigin, bool keep_alpha);
  bool LoadFromPixels(const uint32_t* pixels, int32_t w, int32_t h, int32_t frames, bool precise, bool transparent,
                      bool smooth, int32_t xorigin, int32_t yorigin, bool keep_alpha);
  void LoadStrip(const uint32_t* pixels, int32_t w, int32_t h, bool transparent, bool smooth, int32_t frames,
                 bool keep_alpha);
  void Assign(const CSprite& other);
  void Merge(const CSprite& other);
  void SetAlphaFrom(const CSprite& other);
  // One frame of the image (keep_alpha: its own alpha; else opaque), logging
  // each step; appending a frame resized to the sprite's size.
  void CreateFromScreen(const GrabbedImage& image, bool precise, bool transparent, bool smooth, bool preload,
                        int32_t xorigin, int32_t yorigin, bool keep_alpha);
  void AddFromScreen(const GrabbedImage& image, bool transparent, bool smooth, bool keep_alpha);
  // Frame bitmaps read back from the page items; false at the first frame
  // that cannot be read (the frames before it are kept).
  bool ReadFramesFromPages();
  // The frames side by side in one image (the strip a save writes).
  bool StripPixels(std::vector<uint32_t>* pixels, int32_t* w, int32_t* h) const;

  int32_t bbox_mode = 0;
  int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
  int32_t frame_count = 0;
  int32_t width = 1, height = 1;
  int32_t xorigin = 0, yorigin = 0;
  int32_t cull_radius = 0;
  bool precise = true, masks_made = false, transparent = true, smooth = false, preload = true;
  bool local_entries = false;
  // A container sprite's masks are unpacked when first used (Mask, the tests).
  mutable std::vector<CollisionMask> masks;
  std::vector<std::unique_ptr<CBitmap32>> bitmaps;
  std::vector<int32_t> textures;
  std::vector<int32_t> tpe_items;             // container items (TPAG indices, -1 none), by frame
  std::vector<TexturePageItem> local_tpe;     // own items, by frame
  std::string name;
  int32_t index = 0;

 // The mask a frame collides with (frames beyond the masks wrap), unpacked; null without masks.
  const CollisionMask* Mask(int32_t frame) const { return MaskFor(frame); }

 private:
  const CollisionMask* MaskFor(int32_t frame) const;
  void UnpackMask(CollisionMask* mask) const;
  // The frame's drawable item (own or the container's), null when none.
  TexturePageItem* DrawEntry(int32_t frame);
  int32_t FrameTexture(int32_t frame) const;
  void DrawFailed() const;
  bool Solid(const CollisionMask& mask, int32_t u, int32_t v) const;
};

// ---- The table ----------------------------------------------------------------------

void Sprite_DeleteAll();
// Puts the texture pages of the sprite's frames first among the pages made
// ahead and, once a frame has been presented, starts decoding those not yet
// made: for a sprite about to be drawn that no room shows (a font made of it).
void Sprite_PrefetchPages(int32_t index);
// Reads the SPRT chunk's records; false (with the loader's error set) when a
// record lies outside the container.
bool Sprite_Load(const ContainerView& c, const std::vector<uint32_t>& records);
void Sprite_InitTextures();
void Sprite_Free();
bool Sprite_Exists(int32_t index);
CSprite* Sprite_Data(int32_t index);
const char* Sprite_GetName(int32_t index);
int32_t Sprite_Find(const char* name);
int32_t Sprite_Count();

// ---- Run-time sprites ---------------------------------------------------------------

int32_t Sprite_CreateEmpty();
// A name that begins with http:// or https:// gives the new index at once
// (replace: false) and the image arrives with the image-loaded event.
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xorigin, int32_t yorigin);
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xorigin, int32_t yorigin);
int32_t Sprite_AddAlpha(const char* name, int32_t frames, bool precise, bool preload, int32_t xorigin,
                        int32_t yorigin);
bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t frames, bool precise, bool preload,
                         int32_t xorigin, int32_t yorigin);
bool Sprite_Delete(int32_t index);
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t destination, int32_t source);
// Writes the sprite's frames side by side as a PNG into the save area.
bool Sprite_SaveStrip(int32_t index, const char* name);

// The URL forms (Sprite_Url.cpp) and their request completions.
class AsyncRequest;
int32_t Sprite_AddUrl(const char* url, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                      int32_t xorigin, int32_t yorigin);
bool Sprite_ReplaceUrl(int32_t index, const char* url, int32_t frames, bool precise, bool transparent, bool smooth,
                       bool preload, int32_t xorigin, int32_t yorigin);
int32_t Sprite_OnImageLoaded(AsyncRequest* request, void* user, int32_t* map_index);
void Sprite_FreeRequest(AsyncRequest* request);

// Table steps shared by the run-time operations: the slot's sprite (made when
// empty), setting its index and name from the table, dropping the last slot.
CSprite* Sprite_MakeSlot(int32_t index);
void Sprite_SetIdentity(int32_t index);
void Sprite_DropLast();

// The chunk reader and the clearing step.
void Sprite_InstallLoader();
// The process reset: the records of downloads still running, then the table.
void Sprite_Reset();
