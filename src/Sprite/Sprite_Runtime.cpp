// Sprites made or changed at run time: strips loaded from PNG files, copies,
// merges and saved strips. File names follow the read rule of the file
// locations (save area first, then program folder); a name outside both
// folders resolves to nothing and the operation fails.
#include <algorithm>
#include <cstring>

#include "Base/WholeFile.h"
#include "Async/AsyncRequest.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Graphics/ImageFile.h"
#include "File/FileData.h"
#include "File/FileLocations.h"
#include "Sprite/Sprite.h"

namespace {

// Pixels reach a sprite along one path: a file is read whole, decoded as PNG, cut into frames by
// LoadStrip, and FinishOwnFrames then derives textures, page entries, bounding box and masks from
// the bitmaps. Copies, merges and alpha changes edit the bitmaps directly and must rebuild what
// depends on them. The table functions below validate their arguments, get a slot, run the CSprite
// method and end with Sprite_SetIdentity, which writes index and name into the sprite. Web
// addresses recognised by Resource_IsUrl go to the request functions instead.
bool IsSpriteUrl(const char* name) {
  return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

// The whole file by the read rule; false when it is in neither folder.
bool ReadWholeImage(const char* name, std::vector<uint8_t>* data) {
  const std::string path = File_ReadPath(name);
  return !path.empty() && File_ReadWhole(path, SIZE_MAX, data);
}

// Needed after any change to the number or shape of the frames, with bitmaps and frame_count
// already final, because the results are derived from them.
void FinishOwnFrames(CSprite* s) {
  s->CreateTextures();
  s->MakeLocalPageEntries();
  s->ComputeBoundingBox();
  s->MakeDefaultMasks();
}

}  // namespace

// ---- CSprite --------------------------------------------------------------------------

void CSprite::LoadStrip(const uint32_t* pixels, int32_t w, int32_t h, bool t, bool s, int32_t frames,
                        bool keep_alpha) {
  TConsole& log = RunnerConsole();
  Clear();
  transparent = t;
  smooth = s;
  // Clear has already run, so bad input does not leave the old frames in place.
  if (!pixels || w < 1 || h < 1) {
    log.Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    return;
  }
  // More frames than columns would make frames of no width.
  frames = std::clamp(frames, 1, w);
  // Integer division drops leftover columns: a strip 100 wide with 3 frames gives a width of 33,
  // and column 99 belongs to no frame.
  width = w / frames;
  height = h;
  log.Output("TBitmap has w=%d, h=%d\n", w, h);
  // The colour key of a removed background is the strip's bottom-left pixel.
  const CBitmap32 strip = CBitmap32::FromPixels(pixels, w, h, keep_alpha ? false : t, keep_alpha ? false : s,
                                                keep_alpha);
  // Frame i starts at column i * width, so with a width of 33 the frames begin at 0, 33 and 66.
  for (int32_t i = 0; i < frames; ++i)
    bitmaps.push_back(std::make_unique<CBitmap32>(strip, i * width, 0, width, height));
  frame_count = frames;
}

bool CSprite::LoadFromPixels(const uint32_t* pixels, int32_t w, int32_t h, int32_t frames, bool p, bool t, bool s,
                             int32_t xo, int32_t yo, bool keep_alpha) {
  // Must come first, because it starts with Clear; the origin and the flags are set on the cleared
  // sprite.
  LoadStrip(pixels, w, h, t, s, frames, keep_alpha);
  xorigin = xo;
  yorigin = yo;
  precise = p;
  bbox_mode = 0;
  preload = true;
  FinishOwnFrames(this);
  return true;
}

bool CSprite::LoadFromFile(const char* name, int32_t frames, bool p, bool t, bool s, int32_t xo, int32_t yo,
                           bool keep_alpha) {
  std::vector<uint8_t> data;
  // Both failure returns come before LoadStrip clears anything, so a sprite being replaced keeps
  // its frames when the file cannot be read or decoded.
  if (!ReadWholeImage(name, &data)) return false;
  ImageFileResult image;
  std::string error;
  // Data not detected as PNG is never given to the decoder.
  if (ImageFile_Detect(data.data(), data.size()) != ImageFileFormat::Png ||
      !ImageFile_DecodePng(data.data(), data.size(), &image, &error)) {
    RunnerConsole().Output("Failed to decode data in Sprite_Add %s\n", name);
    return false;
  }
  return LoadFromPixels(reinterpret_cast<const uint32_t*>(image.pixels.data()), image.width, image.height, frames, p,
                        t, s, xo, yo, keep_alpha);
}

void CSprite::Assign(const CSprite& other) {
  // Without this, Clear would wipe the source before it is copied.
  if (&other == this) return;
  Clear();
  width = other.width, height = other.height;
  bbox_left = other.bbox_left, bbox_top = other.bbox_top, bbox_right = other.bbox_right,
  bbox_bottom = other.bbox_bottom;
  transparent = other.transparent, smooth = other.smooth, preload = other.preload;
  bbox_mode = other.bbox_mode, precise = other.precise;
  xorigin = other.xorigin, yorigin = other.yorigin;
  frame_count = other.frame_count;
  cull_radius = other.cull_radius;
  // Shared page items are copied by number. Local entries are not copied, because the copy gets
  // its own from MakeLocalPageEntries.
  if (!other.local_entries) tpe_items = other.tpe_items;
  // Each bitmap is copied in depth, so later edits do not reach the other sprite. A null stays
  // null to keep the frame numbers aligned.
  for (const auto& b : other.bitmaps) bitmaps.push_back(b ? std::make_unique<CBitmap32>(*b) : nullptr);
  CreateTextures();
  if (!other.HasContainerEntries()) MakeLocalPageEntries();
  MakeDefaultMasks();
}

void CSprite::Merge(const CSprite& other) {
  if (bitmaps.empty()) {
    Error_ReportRuntime("sprite_merge() requires the destination sprite to have been duplicated", false);
    return;
  }
  if (other.bitmaps.empty()) {
    Error_ReportRuntime("sprite_merge() requires the source sprite to have been duplicated", false);
    return;
  }
  // An empty destination takes the source's size; otherwise the incoming frames are resized to fit
  // the destination.
  if (frame_count <= 0) width = other.width, height = other.height;
  // Merging a sprite into itself copies the frames it had before.
  const size_t count = other.bitmaps.size();
  // The count is fixed before the loop because, in a self-merge, bitmaps grows while it is read: 3
  // frames become 6 instead of growing forever. The pointer b stays valid, as a reallocation moves
  // the unique_ptrs and not the bitmaps.
  for (size_t i = 0; i < count; ++i) {
    const CBitmap32* b = other.bitmaps[i].get();
    // A missing source frame is replaced by a blank bitmap, so it still takes up a frame.
    auto copy = b ? std::make_unique<CBitmap32>(*b) : std::make_unique<CBitmap32>();
    copy->Resize(width, height);
    bitmaps.push_back(std::move(copy));
  }
  frame_count = static_cast<int32_t>(bitmaps.size());
  FinishOwnFrames(this);
}

void CSprite::SetAlphaFrom(const CSprite& other) {
  // Both sprites need pixels of their own. The empty test also keeps the remainder below from
  // dividing by zero.
  if (other.frame_count <= 0 || HasContainerEntries() || other.HasContainerEntries() || other.bitmaps.empty()) return;
  const size_t n = other.bitmaps.size();
  // A shorter mask sprite repeats: with 2 mask frames, frames 0 to 4 use masks 0, 1, 0, 1, 0.
  for (size_t i = 0; i < bitmaps.size(); ++i)
    if (bitmaps[i] && other.bitmaps[i % n]) bitmaps[i]->AlphaFromGrey(*other.bitmaps[i % n]);
  // The textures still hold the old alpha, so they and the entries are made again; the bounding
  // box and masks are not recomputed here.
  CreateTextures();
  MakeLocalPageEntries();
}

bool CSprite::StripPixels(std::vector<uint32_t>* pixels, int32_t* w, int32_t* h) const {
  if (bitmaps.empty() || frame_count <= 0) return false;
  // Computed in 64 bits so that a wide sprite with very many frames is refused by the limit below
  // instead of overflowing.
  const int64_t total = int64_t{width} * static_cast<int64_t>(bitmaps.size());
  if (width < 1 || height < 1 || total > CBitmap32::kMaxSide) return false;
  *w = static_cast<int32_t>(total);
  *h = height;
  // Starting from zero leaves missing frames, and the uncovered parts of small ones, fully
  // transparent.
  pixels->assign(static_cast<size_t>(total) * height, 0);
  for (size_t f = 0; f < bitmaps.size(); ++f) {
    const CBitmap32* b = bitmaps[f].get();
    if (!b || !b->Valid()) continue;
    // Rows are as long as the whole strip: with width 32 and 3 frames, pixel (5, 2) of frame 1
    // lands at 2 * 96 + 32 + 5 = 229. The min bounds stop a larger bitmap from spilling into its
    // neighbour.
    for (int32_t y = 0; y < std::min(height, b->GetHeight()); ++y)
      for (int32_t x = 0; x < std::min(width, b->GetWidth()); ++x)
        (*pixels)[static_cast<size_t>(y) * total + f * width + x] = b->At(x, y);
  }
  return true;
}

// ---- The table ------------------------------------------------------------------------

int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xorigin, int32_t yorigin) {
  if (Resource_IsUrl(name))
    return Sprite_AddUrl(name, frames, precise, transparent, smooth, preload, xorigin, yorigin);
  // The null test must come before IsSpriteUrl, which reads the string. Checking the path here
  // avoids making a slot for a file that does not resolve.
  if (!name || IsSpriteUrl(name) || File_ReadPath(name).empty()) return -1;
  const int32_t index = Sprite_CreateEmpty();
  // The last argument is keep_alpha: the file's own alpha is kept unless a transparent background
  // was asked for, in which case the colour key is used.
  if (!Sprite_Data(index)->LoadFromFile(name, frames, precise, transparent, smooth, xorigin, yorigin, !transparent)) {
    // The slot just appended is still the last one, so dropping it restores the old count.
    Sprite_DropLast();
    return -1;
  }
  Sprite_SetIdentity(index);
  return index;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xorigin, int32_t yorigin) {
  if (Resource_IsUrl(name))
    return Sprite_ReplaceUrl(index, name, frames, precise, transparent, smooth, preload, xorigin, yorigin);
  if (index < 0 || index >= Sprite_Count() || !name || IsSpriteUrl(name) || File_ReadPath(name).empty()) return false;
  const bool ok =
      Sprite_MakeSlot(index)->LoadFromFile(name, frames, precise, transparent, smooth, xorigin, yorigin, !transparent);
  // Needed even after a failed load, because Sprite_MakeSlot may have made a sprite that has no
  // index or name yet.
  Sprite_SetIdentity(index);
  return ok;
}

int32_t Sprite_AddAlpha(const char* name, int32_t frames, bool precise, bool, int32_t xorigin, int32_t yorigin) {
  if (!name || IsSpriteUrl(name) || File_ReadPath(name).empty()) return -1;
  const int32_t index = Sprite_CreateEmpty();
  // With keep_alpha set, LoadStrip removes no background colour, though the sprite is still marked
  // transparent.
  if (!Sprite_Data(index)->LoadFromFile(name, frames, precise, true, false, xorigin, yorigin, true)) {
    Sprite_DropLast();
    return -1;
  }
  Sprite_SetIdentity(index);
  return index;
}

bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t frames, bool precise, bool, int32_t xorigin,
                         int32_t yorigin) {
  if (index < 0 || index >= Sprite_Count() || !name || IsSpriteUrl(name) || File_ReadPath(name).empty()) return false;
  // Same fixed flags as Sprite_AddAlpha: transparent, not smooth, alpha from the file.
  const bool ok = Sprite_MakeSlot(index)->LoadFromFile(name, frames, precise, true, false, xorigin, yorigin, true);
  Sprite_SetIdentity(index);
  return ok;
}

// Reading a container sprite's frames back from its pages needs the texture
// table: the copy keeps the shared page items instead.
int32_t Sprite_Duplicate(int32_t index) {
  if (!Sprite_Exists(index)) return -1;
  const int32_t copy = Sprite_CreateEmpty();
  CSprite* s = Sprite_Data(copy);
  // Both sprites are looked up after the append, by index, so growth of the table does not matter.
  s->Assign(*Sprite_Data(index));
  // A copy of a container sprite gets pixels of its own.
  if (s->bitmaps.empty() && s->ReadFramesFromPages()) {
    // The shared items are dropped only after the read has succeeded, since the read takes its
    // rectangles from them; the copy then gets entries for its own textures.
    s->tpe_items.clear();
    s->CreateTextures();
    s->MakeLocalPageEntries();
  }
  Sprite_SetIdentity(copy);
  return copy;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
  if (destination < 0 || destination >= Sprite_Count() || !Sprite_Exists(source)) return false;
  // The destination may be an empty slot, which is filled first. Assigning a sprite to itself
  // changes nothing.
  Sprite_MakeSlot(destination)->Assign(*Sprite_Data(source));
  Sprite_SetIdentity(destination);
  return true;
}

bool Sprite_SaveStrip(int32_t index, const char* name) {
  const CSprite* s = Sprite_Data(index);
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  // A sprite without bitmaps, such as one still drawn from container pages, has no pixels to save
  // and fails here before any file is written.
  if (!s || !name || !s->StripPixels(&pixels, &w, &h)) return false;
  const CBitmap32 strip = CBitmap32::FromPixels(pixels.data(), w, h, false, false, true);
  std::vector<uint8_t> png;
  if (!ImageFile_EncodePng(strip.CreateRGBA().data(), w, h, &png)) return false;
  return File_Write(name, png.data(), png.size());
}
