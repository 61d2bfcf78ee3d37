// Backgrounds: the background table, the BGND chunk reader and the run-time
// operations (adding from image files, colours and gradients, duplicating,
// assigning, deleting, alpha from another background). A container
// background draws through its texture-page item, which scripts see as the
// handle 0x100000 + its TPAG index; one made at run time owns a CBitmap32.
// Backgrounds have no origin and are never culled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Graphics/Bitmap32.h"
#include "Core/Container.h"

class CBackground {
 public:
  CBackground() = default;
  ~CBackground() { FreeTexture(); }
  CBackground(const CBackground&) = delete;
  CBackground& operator=(const CBackground&) = delete;

  void CreateTexture();
  void FreeTexture();
  int32_t GetTexture() const;
  // Replaces the image with decoded pixels (the flags and the keep-alpha rule
  // as for sprites); larger than 4096 a side gives a red placeholder.
  void CreateFromPixels(const uint32_t* pixels, int32_t w, int32_t h, bool transparent, bool smooth, bool preload,
                        bool keep_alpha);
  bool LoadFromFile(const char* name, bool transparent, bool smooth, bool preload, bool keep_alpha);
  void CreateColour(int32_t w, int32_t h, int32_t colour, bool preload);
  void CreateGradient(int32_t w, int32_t h, int32_t colour1, int32_t colour2, int32_t kind, bool preload);
  void SetAlphaFrom(const CBackground& other);
  void Assign(const CBackground& other);
  // The image read back from the page item, which is then dropped; false
  // when there is a bitmap already or the page cannot be read.
  bool ReadFromPage();

  // Drawing (angles in degrees, colours 0xBBGGRR, alpha 0..1); false when the
  // drawer refused the item or texture.
  bool Draw(float x, float y);
  bool DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
  void DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha);
  bool DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                uint32_t colour, float alpha);
  bool DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                   float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
  bool DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float area_left,
                 float area_top, float area_width, float area_height, uint32_t colour, float alpha);

  int32_t width = 0, height = 0;
  bool transparent = false, smooth = false, preload = false;
  int32_t texture = -1;
  std::unique_ptr<CBitmap32> bitmap;
  int32_t tpe_item = -1;  // the container's page item (TPAG index), -1 for none

 private:
  void Reset();
};

constexpr int32_t kBackgroundMaxSide = 4096;

void Background_DeleteAll();
bool Background_Load(const ContainerView& c, const std::vector<uint32_t>& records);
void Background_InitTextures();
void Background_Free();
bool Background_Exists(int32_t index);
CBackground* Background_Data(int32_t index);
const char* Background_GetName(int32_t index);
int32_t Background_Find(const char* name);
int32_t Background_Count();

int32_t Background_CreateEmpty();
// A URL gives the new index at once (replace: false); the image arrives with
// the image-loaded event (Sprite_Url.cpp).
int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload);
bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload);
class AsyncRequest;
int32_t Background_AddUrl(const char* url, bool transparent, bool smooth, bool preload);
bool Background_ReplaceUrl(int32_t index, const char* url, bool transparent, bool smooth, bool preload);
int32_t Background_OnImageLoaded(AsyncRequest* request, void* user, int32_t* map_index);
void Background_FreeRequest(AsyncRequest* request);
// The slot's background, made when the slot is empty; null outside the table.
CBackground* Background_MakeSlot(int32_t index);
int32_t Background_AddAlpha(const char* name, bool preload);
bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload);
bool Background_Delete(int32_t index);
int32_t Background_Duplicate(int32_t index);
bool Background_Assign(int32_t destination, int32_t source);

void Background_InstallLoader();
