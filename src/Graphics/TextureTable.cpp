/*
 * Keeps the table of textures by id and turns draw calls into batched quads of textured vertices.
 * A draw finds its slot from an id or a page entry, fills a Quad with texture coordinates, corner
 * positions and colours, and hands it to WriteSix or WriteFan. Functions taking an id work in
 * texels of the whole texture, while those taking a page entry start from that entry's rectangle
 * on its page. PNG pages may be created before their device texture exists; their ids then wait in
 * the ahead queue, which repeated calls of Texture_MakeAheadStep work through. Slots are reused
 * after Texture_Free, so an id says nothing about which texture it once named.
 */
#include "Graphics/TextureTable.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "Graphics/Batcher.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Draw.h"
#include "Graphics/GraphicsState.h"
#include "Graphics/ImageDecodeJobs.h"
#include "Graphics/RenderState.h"
#include "Graphics/Surface.h"
#include "Run/Chunks.h"

namespace {

TextureSlotState& Slots() { return Graphics_State().texture; }

enum Corner { TL, TR, BR, BL };

// The six-vertex orders the quads write; ids follow write position.
constexpr Corner kOrderSix[6] = {TL, TR, BR, BR, BL, TL};
// This order and kOrderTile split the quad along the TR to BL diagonal, kOrderSix along TL to BR.
// The split shows when the corners differ in colour or the shape is not a parallelogram.
constexpr Corner kOrderPart[6] = {TL, TR, BL, TR, BR, BL};
constexpr Corner kOrderTile[6] = {BL, TL, TR, TR, BR, BL};
// In kOrderSix these agree with the corner: TL 0, TR 1, BR 2, BL 3. In the other orders they do
// not, as BL in kOrderPart is written once with 2 and once with 0.
constexpr uint32_t kIds[6] = {0, 1, 2, 2, 3, 0};

// Positions and colours are per corner, indexed by Corner. Texture coordinates are one upright
// rectangle, so a turned or skewed quad still samples an unturned part of the texture.
struct Quad {
  float px[4], py[4];
  float u0, v0, u1, v1;
  uint32_t colour[4];
};

float U(const Quad& q, Corner c) { return (c == TL || c == BL) ? q.u0 : q.u1; }
float V(const Quad& q, Corner c) { return (c == TL || c == TR) ? q.v0 : q.v1; }

// Hides a two-bit id in the lowest bits of red (bit 16) and blue (bit 0), so a channel changes by
// at most 1. Id 2 on 0xFFFFFFFF gives 0xFFFFFFFE: the red bit is set and the blue bit cleared.
uint32_t WithId(uint32_t colour, uint32_t id) {
  colour &= ~0x00010001u;
  if (id & 2) colour |= 0x00010000u;
  if (id & 1) colour |= 0x00000001u;
  return colour;
}

// Positions of the local rectangle about (x, y), turned by angle when at or above the threshold.
struct Placement {
  double x, y;
  bool rotated;
  float c, s;
};

// The angle is in radians. A threshold of 0 turns rotation off whatever the angle; otherwise
// smaller angles, such as 0.0005 against 0.001, are drawn upright.
Placement Place(float x, float y, float angle, float threshold) {
  Placement p{x, y, false, 1.0f, 0.0f};
  if (threshold > 0.0f && std::fabs(angle) >= threshold) {
    p.rotated = true;
    p.c = static_cast<float>(std::cos(angle));
    p.s = static_cast<float>(std::sin(angle));
  }
  return p;
}

// Adds in double and narrows at the end. A positive angle turns anticlockwise on a screen whose y
// grows downwards: at 90 degrees the local point (10, 0) lands 10 above the placement.
void Land(const Placement& p, double px, double py, float* ox, float* oy) {
  if (!p.rotated) {
    *ox = static_cast<float>(p.x + px);
    *oy = static_cast<float>(p.y + py);
  } else {
    *ox = static_cast<float>(p.x + px * p.c + py * p.s);
    *oy = static_cast<float>(p.y - px * p.s + py * p.c);
  }
}

void SetRect(Quad* q, const Placement& p, double left, double top, double right, double bottom) {
  Land(p, left, top, &q->px[TL], &q->py[TL]);
  Land(p, right, top, &q->px[TR], &q->py[TR]);
  Land(p, right, bottom, &q->px[BR], &q->py[BR]);
  Land(p, left, bottom, &q->px[BL], &q->py[BL]);
}

void SetColour(Quad* q, uint32_t colour) {
  for (uint32_t& c : q->colour) c = colour;
}

VertexTextured Make(const Quad& q, Corner c, uint32_t colour) {
  return {q.px[c], q.py[c], Graphics_GetDepth(), colour, U(q, c), V(q, c)};
}

void WriteSix(const Quad& q, D3DTexture* texture, const Corner (&order)[6], bool ids = true) {
  auto* v = static_cast<VertexTextured*>(Graphics_AllocVerts(kPrimTriangleList, texture, 24, 6));
  // Without room from the batcher the quad is dropped, and the caller still returns true.
  if (!v) return;
  const bool corner = ids && Slots().corner_ids;
  for (int i = 0; i < 6; ++i) {
    const Corner c = order[i];
    v[i] = Make(q, c, corner ? WithId(q.colour[c], kIds[i]) : q.colour[c]);
  }
}

// Writes the four corners once each. Corner ids are not applied here, so these colours reach the
// vertices unchanged.
void WriteFan(const Quad& q, D3DTexture* texture) {
  auto* v = static_cast<VertexTextured*>(Graphics_AllocVerts(kPrimTriangleFan, texture, 24, 4));
  if (!v) return;
  const Corner order[4] = {TL, TR, BR, BL};
  for (int i = 0; i < 4; ++i) v[i] = Make(q, order[i], q.colour[order[i]]);
}

// The slots are held by unique_ptr, so the returned pointer survives growth of the table, though
// not Texture_ResetTable.
TextureSlot* Slot(int32_t id) {
  if (id < 0 || id >= static_cast<int32_t>(Slots().slots.size()) || !Slots().slots[id]->used) return nullptr;
  return Slots().slots[id].get();
}

TextureSlot* PageSlot(const TexturePageEntry* item) { return item ? Slot(item->page) : nullptr; }

// With a texel width of 1/256, an item at x = 64 that is 32 wide spans u from 0.25 to 0.375.
void ItemRect(Quad* q, const TexturePageEntry& item, const TextureSlot& s) {
  q->u0 = item.x * s.texel_w;
  q->v0 = item.y * s.texel_h;
  q->u1 = (item.x + item.w) * s.texel_w;
  q->v1 = (item.y + item.h) * s.texel_h;
}

// A part of the texture: left, top, width and height in texels.
void PartRect(Quad* q, const TextureSlot& s, float left, float top, float w, float h) {
  q->u0 = left * s.texel_w;
  q->u1 = (left + w) * s.texel_w;
  q->v0 = top * s.texel_h;
  q->v1 = (top + h) * s.texel_h;
}

// The right and bottom edges may lie below 1 when the device texture is larger than the slot's
// size: 100 texels of a 128 wide texture end at 0.78125.
void SlotRect(Quad* q, const TextureSlot& s) {
  q->u0 = 0.0f;
  q->v0 = 0.0f;
  q->u1 = s.width * s.texel_w;
  q->v1 = s.height * s.texel_h;
}

// Changes the page entry itself, not a copy, so that an entry with a zero crop size still draws
// one pixel instead of an empty quad.
void FixCrop(TexturePageEntry* item) {
  if (item->crop_w == 0) item->crop_w = 1;
  if (item->crop_h == 0) item->crop_h = 1;
}

float Trunc(double v) { return static_cast<float>(std::trunc(v)); }

// Alpha byte rounded to the nearest integer after clamping.
uint32_t RoundedARGB(uint32_t colour, float alpha) {
  // An alpha of 0.5 becomes 127.5, which lround takes to 128.
  double a = static_cast<double>(alpha) * 255.0;
  a = a < 0 ? 0 : a > 255 ? 255 : a;
  return Colour_BGRToARGB(colour, static_cast<int32_t>(std::lround(a)));
}

// Part clipping of a page item in frame coordinates: moves (x, y) and cuts
// w, h to the crop rectangle; ucut and vcut are the cut in the item's pixels.
struct Clip {
  float x, y, w, h, ucut, vcut;
};

// When the part starts before the crop rectangle, the quad's start moves inwards along the turned
// axes and the size shrinks. With xoffset 4, crop_w 20, left 0, w 32, x 100, xscale 2 and no
// angle, d is 4, x becomes 108, w becomes 28 and is then capped to 20. When it starts inside, x
// stays and the distance goes into ucut.
Clip PartClip(const TexturePageEntry& item, float left, float top, float w, float h, float x, float y, float xscale,
              float yscale, float angle) {
  const float s = static_cast<float>(std::sin(angle)), c = static_cast<float>(std::cos(angle));
  Clip r{x, y, w, h, 0, 0};
  if (item.xoffset > left) {
    const float d = item.xoffset - left;
    r.w -= d;
    r.x = static_cast<float>(r.x + Trunc(static_cast<double>(d) * c * xscale));
    r.y = static_cast<float>(r.y - Trunc(static_cast<double>(d) * s * yscale));
  } else {
    r.ucut = left - item.xoffset;
  }
  if (item.yoffset > top) {
    const float d = item.yoffset - top;
    r.h -= d;
    r.x = static_cast<float>(r.x + Trunc(static_cast<double>(d) * s * xscale));
    r.y = static_cast<float>(r.y + Trunc(static_cast<double>(d) * c * yscale));
  } else {
    r.vcut = top - item.yoffset;
  }
  r.w = std::fmin(r.w, static_cast<float>(item.crop_w));
  r.h = std::fmin(r.h, static_cast<float>(item.crop_h));
  return r;
}

// Marks the slot used. Texture_AllocSlot does not, so a creator that returns before this call
// leaves the slot free for the next one.
int32_t Fill(int32_t id, D3DTexture* record, int32_t w, int32_t h, float tw, float th) {
  TextureSlot& s = *Slots().slots[id];
  s.used = 1;
  s.texture = record;
  s.width = static_cast<int16_t>(w);
  s.height = static_cast<int16_t>(h);
  s.texel_w = tw;
  s.texel_h = th;
  return id;
}

// A size of 0 gives 0 instead of a division by zero, which collapses the texture coordinates to 0.
float Reciprocal(int32_t n) { return n > 0 ? 1.0f / static_cast<float>(n) : 0.0f; }

}  // namespace

uint32_t Colour_ToARGB(uint32_t colour, float alpha) {
  return Colour_BGRToARGB(colour, Colour_AlphaToByte(alpha));
}

// Takes effect in WriteSix alone, at the time a quad is written; quads already batched keep their
// colours.
void Texture_SetCornerIds(bool on) { Slots().corner_ids = on; }
bool Texture_CornerIds() { return Slots().corner_ids; }

// ---- The table ----

int32_t Texture_AllocSlot() {
  // The lowest free slot is reused before the table grows. Nothing is reserved: two calls with no
  // Fill between them return the same id.
  for (size_t i = 0; i < Slots().slots.size(); ++i)
    if (!Slots().slots[i]->used) return static_cast<int32_t>(i);
  Slots().slots.push_back(std::make_unique<TextureSlot>());
  return static_cast<int32_t>(Slots().slots.size()) - 1;
}

int32_t Texture_Create(int32_t w, int32_t h, bool render_target) {
  const int32_t id = Texture_AllocSlot();
  D3DTexture* record = D3DTexture_Create(w, h, 1, render_target, kTextureFormatARGB);
  // No slot may claim a texture that does not exist.
  if (!record) return -1;
  // Texel sizes come from the size the device texture really has, while the slot keeps the size
  // asked for, so w texels still cover the right share of a larger texture.
  return Fill(id, record, w, h, Reciprocal(record->Width()), Reciprocal(record->Height()));
}

// The slot takes over the record: Texture_Free on the returned id frees it.
int32_t Texture_CreateFromD3DTexture(D3DTexture* record, int32_t w, int32_t h) {
  const int32_t id = Texture_AllocSlot();
  return Fill(id, record, w, h, Reciprocal(w), Reciprocal(h));
}

int32_t Texture_CreateFromRGBA(int32_t w, int32_t h, const uint8_t* pixels, size_t size) {
  const int32_t id = Texture_AllocSlot();
  D3DImageInfo info;
  D3DTexture* record;
  // Data of exactly w * h * 4 bytes is taken as raw pixels, so 16 x 16 needs 1024; anything else
  // goes to the image reader, which reports the size through info. The product is made in 64 bits
  // so that large sizes cannot wrap into a false match.
  if (w > 0 && h > 0 && static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4 == size)
    record = D3DTexture_CreateFromPixels(pixels, w, h, &info, kTextureFormatARGB);
  else
    record = D3DTexture_CreateFromMemory(pixels, size, &info, kTextureFormatARGB, 0);
  return Fill(id, record, w, h, Reciprocal(info.width), Reciprocal(info.height));
}

// A page's device texture is made when it is first drawn: a game need not wait
// for, nor keep, the pages its first rooms do not show.
int32_t Texture_CreateFromPNG(const uint8_t* data, size_t size, uint32_t, uint32_t flags) {
  const int32_t id = Texture_AllocSlot();
  D3DImageInfo info;
  D3DTexture* record = D3DTexture_CreateDeferred(data, size, &info, kTextureFormatARGB, flags);
  if (record && !D3DTexture_IsMade(record)) {
    // The workers are started when the first page enters an empty queue; further pages join the
    // work already under way.
    if (Slots().ahead.empty()) ImageDecode_StartWorkers();
    Slots().ahead.push_back(id);
  }
  return Fill(id, record, info.width, info.height, Reciprocal(info.width), Reciprocal(info.height));
}

bool Texture_MakeAheadStep(int64_t pixel_budget) {
  std::deque<int32_t>& ahead = Slots().ahead;
  // As many decodings under way as there are workers, and at most twice that
  // many images held, decoded or decoding (each a whole page); the first
  // decoded ones in the order move to the device within the budget. Pages
  // waiting for the device do not hold back the decoding of the next.
  const size_t workers = static_cast<size_t>(ImageDecode_WorkerLimit());
  size_t decoding = 0, held = 0, k = 0;
  while (k < ahead.size() && decoding < workers) {
    TextureSlot* s = Slot(ahead[k]);
    // With 4 workers, 8 held pages stop the loop at the next page whose decoding has not begun.
    // Pages already begun are still visited, so they can move on to the device.
    if (s && !D3DTexture_DecodeStarted(s->texture) && held >= 2 * workers) break;
    // A page whose slot was freed meanwhile counts as -1. A negative result or a finished texture
    // leaves the queue, and k stays put because the next page has moved into its place. The test
    // of moved has to come first, since s may be null.
    const int64_t moved = s ? D3DTexture_MakeAhead(s->texture, std::max<int64_t>(pixel_budget, 0)) : -1;
    if (moved < 0 || D3DTexture_IsMade(s->texture)) {
      ahead.erase(ahead.begin() + static_cast<std::ptrdiff_t>(k));
      continue;
    }
    pixel_budget -= moved;
    ++held;
    if (!D3DTexture_DecodedAhead(s->texture)) ++decoding;
    ++k;
  }
  // The buffers kept for decoding go with the last page.
  if (ahead.empty()) ImageDecode_DropSpares();
  // True while pages are still waiting, so the caller knows to call again.
  return !ahead.empty();
}

void Texture_MakeFirstAhead(const std::vector<int32_t>& ids) {
  std::deque<int32_t>& ahead = Slots().ahead;
  // Going backwards while pushing to the front keeps the order of ids: for a queue 1, 2, 3, 4 and
  // ids 3, 4 the result is 3, 4, 1, 2. Ids that are not waiting are skipped and do not enter the
  // queue.
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    const auto at = std::find(ahead.begin(), ahead.end(), *id);
    if (at == ahead.end()) continue;
    ahead.erase(at);
    ahead.push_front(*id);
  }
}

int32_t Texture_CreateFromAlpha(int32_t w, int32_t h, const uint8_t* alpha, size_t size) {
  if (w <= 0 || h <= 0 || !alpha || static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > size) return -1;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    // White with the coverage as alpha, so the colour given when drawing shows unchanged.
    pixels[i * 4 + 0] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = 0xFF;
    pixels[i * 4 + 3] = alpha[i];
  }
  const int32_t id = Texture_Create(w, h, false);
  if (id < 0) return -1;
  // The slot is already in use here, so a failed upload has to free it again before returning -1.
  if (!D3DTexture_Upload(Slots().slots[id]->texture, 0, w, h, pixels.data())) {
    Texture_Free(id);
    return -1;
  }
  return id;
}

// Frees the device texture and leaves the slot in the table for reuse, so other ids keep their
// place. An id that is unknown or already freed is ignored.
void Texture_Free(int32_t id) {
  TextureSlot* s = Slot(id);
  if (!s) return;
  D3DTexture_Free(s->texture);
  s->texture = nullptr;
  s->used = 0;
}

bool Texture_Exists(int32_t id) { return Slot(id) != nullptr; }
D3DTexture* Texture_Get(int32_t id) {
  TextureSlot* s = Slot(id);
  return s ? s->texture : nullptr;
}
const TextureSlot* Texture_Slot(int32_t id) { return Slot(id); }

// The texture coordinate of the right edge, not a size in pixels: 100 texels of a 128 wide texture
// give 0.78125. An unknown id gives 1.
float Texture_GetWidth(int32_t id) {
  TextureSlot* s = Slot(id);
  return s ? s->width * s->texel_w : 1.0f;
}
float Texture_GetHeight(int32_t id) {
  TextureSlot* s = Slot(id);
  return s ? s->height * s->texel_h : 1.0f;
}

// Resource priorities and preloading have no counterpart on this device.
void Texture_Preload(int32_t) {}
void Texture_SetPriority(int32_t, int32_t) {}

int32_t Texture_Count() { return static_cast<int32_t>(Slots().slots.size()); }
// Empties the table without freeing device textures; Texture_Shutdown frees them first and then
// calls this. Ids start again from 0.
void Texture_ResetTable() {
  Slots().slots.clear();
  Slots().ahead.clear();
}

// Clears the pointers without freeing what they point to. The slots stay in use with their sizes,
// so Texture_Exists still holds while Texture_Get returns null.
void Texture_DropDeviceTextures() {
  for (auto& s : Slots().slots) s->texture = nullptr;
}

void Texture_Shutdown() {
  for (auto& s : Slots().slots)
    if (s->used) {
      D3DTexture_Free(s->texture);
      *s = TextureSlot{};
    }
  Texture_ResetTable();
}

int32_t Texture_Flush() {
  Graphics_Flush();
  Surface_ForgetAll();
  return 0;
}

void Texture_InstallPageCreator() {
  LoadGame_SetTextureCreator([](const uint8_t* data, size_t size, uint32_t reserved, bool flag) {
    return Texture_CreateFromPNG(data, size, reserved, flag ? 1u : 0u);
  });
}

// Turns a reference counted from kPageItemBase into an index, null when it is out of range. The
// pointer leads into the loaded game data, so what FixCrop changes through it stays changed.
TexturePageEntry* Texture_PageItem(int64_t reference) {
  std::vector<TexturePageItem>& items = LoadGame_Data().tpag;
  const int64_t index = reference - kPageItemBase;
  if (index < 0 || index >= static_cast<int64_t>(items.size())) return nullptr;
  return &items[static_cast<size_t>(index)];
}

// ---- Quads ----

bool Texture_Draw(int32_t id, float x, float y) {
  TextureSlot* s = Slot(id);
  if (!s) return false;
  Quad q;
  SlotRect(&q, *s);
  // Threshold 0 keeps the quad upright; the colour is white with the current global alpha.
  SetRect(&q, Place(x, y, 0, 0), 0, 0, s->width, s->height);
  SetColour(&q, Colour_ToARGB(0xFFFFFF, Graphics_GetAlpha()));
  WriteSix(q, s->texture, kOrderSix);
  return true;
}

bool Texture_DrawTPE(TexturePageEntry* item, float x, float y) {
  TextureSlot* s = PageSlot(item);
  if (!s) return false;
  FixCrop(item);
  Quad q;
  ItemRect(&q, *item, *s);
  // The quad has the crop size while the texture coordinates cover the item's own w and h, so an
  // item stored 16 wide with a crop_w of 32 is drawn at twice its stored width.
  SetRect(&q, Place(x, y, 0, 0), item->xoffset, item->yoffset, item->xoffset + item->crop_w,
          item->yoffset + item->crop_h);
  SetColour(&q, Colour_ToARGB(0xFFFFFF, Graphics_GetAlpha()));
  WriteSix(q, s->texture, kOrderSix);
  return true;
}

// The corners run clockwise from the top left and may form any four-sided shape. The item's whole
// rectangle is stretched over them; its offsets and crop size play no part.
bool Texture_DrawQuad(TexturePageEntry* item, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                      float y4, uint32_t colour, float alpha) {
  TextureSlot* s = PageSlot(item);
  if (!s) return false;
  Quad q;
  ItemRect(&q, *item, *s);
  q.px[TL] = x1, q.py[TL] = y1, q.px[TR] = x2, q.py[TR] = y2;
  q.px[BR] = x3, q.py[BR] = y3, q.px[BL] = x4, q.py[BL] = y4;
  SetColour(&q, Colour_ToARGB(colour, alpha));
  WriteSix(q, s->texture, kOrderSix);
  return true;
}

bool Texture_DrawExt(int32_t id, float xorig, float yorig, float x, float y, float xscale, float yscale, float angle,
                     uint32_t colour, float alpha) {
  TextureSlot* s = Slot(id);
  if (!s) return false;
  // A slot with no size is given 8 x 8 with texels of 1/8, so the quad covers the whole texture.
  // This is written to the slot and holds for later draws too.
  if (s->width == 0 || s->height == 0) {
    s->width = s->height = 8;
    s->texel_w = s->texel_h = 0.125f;
  }
  Quad q;
  SlotRect(&q, *s);
  // The rectangle is relative to (x, y), so the origin lands there and is the point the quad turns
  // about. With xorig 16 and xscale 2, left is -32.
  const float left = -xorig * xscale, top = -yorig * yscale;
  const float right = left + s->width * xscale, bottom = top + s->height * yscale;
  SetRect(&q, Place(x, y, angle, 0.001f), left, top, right, bottom);
  SetColour(&q, Colour_ToARGB(colour, alpha));
  WriteFan(q, s->texture);
  return true;
}

bool Texture_DrawExtTPE(TexturePageEntry* item, float xorig, float yorig, float x, float y, float xscale,
                        float yscale, float angle, uint32_t colour, float alpha) {
  TextureSlot* s = PageSlot(item);
  if (!s) return false;
  FixCrop(item);
  Quad q;
  ItemRect(&q, *item, *s);
  // The item's offset inside its frame counts against the origin: with xoffset 4, xorig 16 and
  // xscale 2, left is (4 - 16) * 2 = -24.
  const float left = (item->xoffset - xorig) * xscale, top = (item->yoffset - yorig) * yscale;
  const float right = left + item->crop_w * xscale, bottom = top + item->crop_h * yscale;
  SetRect(&q, Place(x, y, angle, 0.001f), left, top, right, bottom);
  SetColour(&q, Colour_ToARGB(colour, alpha));
  WriteSix(q, s->texture, kOrderSix);
  return true;
}

bool Texture_DrawPart(int32_t id, float left, float top, float w, float h, float x, float y, float xscale,
                      float yscale, float angle, uint32_t colour, float alpha) {
  TextureSlot* s = Slot(id);
  if (!s) return false;
  Quad q;
  PartRect(&q, *s, left, top, w, h);
  // There is no origin here: (x, y) is the part's top-left corner and the point it turns about.
  SetRect(&q, Place(x, y, angle, 0.001f), 0, 0, w * xscale, h * yscale);
  SetColour(&q, Colour_ToARGB(colour, alpha));
  WriteFan(q, s->texture);
  return true;
}

bool Texture_DrawPartTPE(TexturePageEntry* item, float left, float top, float w, float h, float x, float y,
                         float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  TextureSlot* s = PageSlot(item);
  if (!s) return false;
  const Clip c = PartClip(*item, left, top, w, h, x, y, xscale, yscale, angle);
  // Frame pixels per crop size turned into texels on the page: an item stored 16 wide with crop_w
  // 32 has rx 0.5, so a cut of 10 skips 5 texels. A zero crop size gives 0, as FixCrop is not
  // called here.
  const float rx = item->crop_w ? static_cast<float>(item->w) / item->crop_w : 0.0f;
  const float ry = item->crop_h ? static_cast<float>(item->h) / item->crop_h : 0.0f;
  Quad q;
  PartRect(&q, *s, item->x + c.ucut * rx, item->y + c.vcut * ry, c.w * rx, c.h * ry);
  SetRect(&q, Place(c.x, c.y, angle, 0.001f), 0, 0, c.w * xscale, c.h * yscale);
  SetColour(&q, Colour_ToARGB(colour, alpha));
  WriteSix(q, s->texture, kOrderPart);
  return true;
}

bool Texture_DrawGeneral(int32_t id, float left, float top, float w, float h, float x, float y, float xscale,
                         float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  TextureSlot* s = Slot(id);
  if (!s) return false;
  Quad q;
  PartRect(&q, *s, left, top, w, h);
  const Placement p = Place(x, y, angle, 0.01f);
  // Once turned, the top and left edges move out by half a pixel while the right and bottom edges
  // stay. Turning starts at 0.01 radians here, against 0.001 in Texture_DrawPart.
  const double edge = p.rotated ? -0.5 : 0.0;
  SetRect(&q, p, edge, edge, w * xscale, h * yscale);
  q.colour[TL] = Colour_ToARGB(c1, alpha);
  q.colour[TR] = Colour_ToARGB(c2, alpha);
  q.colour[BR] = Colour_ToARGB(c3, alpha);
  q.colour[BL] = Colour_ToARGB(c4, alpha);
  WriteFan(q, s->texture);
  return true;
}

bool Texture_DrawGeneralTPE(TexturePageEntry* item, float left, float top, float w, float h, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha) {
  TextureSlot* s = PageSlot(item);
  if (!s) return false;
  const Clip c = PartClip(*item, left, top, w, h, x, y, xscale, yscale, angle);
  Quad q;
  PartRect(&q, *s, item->x + c.ucut, item->y + c.vcut, c.w, c.h);
  SetRect(&q, Place(c.x, c.y, angle, 0.01f), 0, 0, c.w * xscale, c.h * yscale);
  q.colour[TL] = RoundedARGB(c1, alpha);
  q.colour[TR] = RoundedARGB(c2, alpha);
  q.colour[BR] = RoundedARGB(c3, alpha);
  q.colour[BL] = RoundedARGB(c4, alpha);
  WriteSix(q, s->texture, kOrderSix);
  return true;
}

namespace {

// The first tile of a row or column repeated every `size` from `origin` that
// reaches past the area's start; skips whole runs of tiles at once far away.
int64_t FirstTile(int64_t origin, int64_t size, double area_start) {
  // The remainder is brought to 0 or below, then moved up by whole tiles. For origin 10, size 32
  // and area start 100: 10 becomes -22, the jump adds two tiles for 42, and the loop adds one more
  // for 74, whose tile reaches to 106.
  int64_t at = origin % size;
  if (at > 0) at -= size;
  if (area_start > at + size) at += (static_cast<int64_t>(std::ceil(area_start - at - size)) / size) * size;
  while (area_start > at + size) at += size;
  return at;
}

}  // namespace

bool Texture_DrawTiled(int32_t id, float xorig, float yorig, float x, float y, float xscale, float yscale,
                       bool htiled, bool vtiled, float area_left, float area_top, float area_width,
                       float area_height, uint32_t colour, float alpha) {
  TextureSlot* s = Slot(id);
  if (!s) return false;
  // Tiles step by whole pixels while each quad keeps its exact scaled size: 10 texels at scale
  // 1.25 step by 12 and are 12.5 wide.
  const int64_t a = static_cast<int64_t>(std::trunc(static_cast<double>(s->width) * xscale));
  const int64_t b = static_cast<int64_t>(std::trunc(static_cast<double>(s->height) * yscale));
  // The loops below advance by a and b, so a step of 0 or less would not end them. Zero and
  // negative scales therefore draw nothing.
  if (a <= 0 || b <= 0) return false;
  const float e = -xorig * xscale, f = e + s->width * xscale;
  const float g = -yorig * yscale, k = g + s->height * yscale;
  Quad q;
  SlotRect(&q, *s);
  SetColour(&q, RoundedARGB(colour, alpha));
  // The area's edges in double: far from the origin a float sum loses the tiles.
  const double al = area_left, at = area_top, ar = al + area_width, ab = at + area_height;
  // A direction that is not tiled starts at its rounded position, and the break at the end of its
  // loop leaves it with a single tile.
  int64_t j = htiled ? FirstTile(std::llround(x), a, al) : std::llround(x);
  while (ar > j) {
    int64_t r = vtiled ? FirstTile(std::llround(y), b, at) : std::llround(y);
    while (ab > r) {
      const Placement p = Place(static_cast<float>(j), static_cast<float>(r), 0, 0);
      SetRect(&q, p, e, g, f, k);
      WriteFan(q, s->texture);
      if (!vtiled) break;
      r += b;
    }
    if (!htiled) break;
    j += a;
  }
  return true;
}

bool Texture_DrawTiledTPE(TexturePageEntry* item, float xorig, float yorig, float x, float y, float xscale,
                          float yscale, bool htiled, bool vtiled, float area_left, float area_top, float area_width,
                          float area_height, uint32_t colour, float alpha) {
  TextureSlot* s = PageSlot(item);
  if (!s) return false;
  // The step is the item's full frame while the quad is just its crop rectangle, so empty borders
  // stay as gaps: with width 32 and crop_w 20 at scale 1, 20 wide quads repeat every 32.
  const double a = std::trunc(static_cast<double>(item->width) * xscale);
  const double b = std::trunc(static_cast<double>(item->height) * yscale);
  if (a <= 0 || b <= 0) return false;
  // The same offset as in Texture_DrawExtTPE, (xoffset - xorig) * xscale, cut to whole pixels.
  const double ox = std::trunc((xorig - item->xoffset) * static_cast<double>(-xscale));
  const double oy = std::trunc((yorig - item->yoffset) * static_cast<double>(-yscale));
  const double qw = static_cast<double>(item->crop_w) * xscale, qh = static_cast<double>(item->crop_h) * yscale;
  Quad q;
  ItemRect(&q, *item, *s);
  SetColour(&q, Colour_ToARGB(colour, alpha));
  const double al = area_left, at = area_top, ar = al + area_width, ab = at + area_height;
  double m = ox + std::trunc(x);
  if (htiled) {
    // Finds the start column as FirstTile does, then goes one tile further left. For m = 10, a =
    // 32 and an area from 100 to 200: 10 becomes -22, the jump gives 42, the loop 74, and drawing
    // starts at 42.
    double n = std::fmod(m, a);
    if (n > 0) n -= a;
    if (al > n + a) n += std::floor((al - n - a) / a) * a;
    while (al > n + a) n += a;
    // For an area lying left of n: with n = -22, a = 32 and a right edge at -100, three tiles are
    // taken off in one go and n becomes -118.
    if (n >= ar) n -= (std::floor((n - ar) / a) + 1) * a;
    while (n >= ar) n -= a;
    m = n - a;
  }
  while (ar > m) {
    double v = oy + std::trunc(y);
    if (vtiled) {
      double n = std::fmod(v, b);
      if (n > 0) n -= b;
      if (at > n + b) n += std::floor((at - n - b) / b) * b;
      while (at > n + b) n += b;
      if (n >= at + b) n -= (std::floor((n - at - b) / b) + 1) * b;
      while (n >= at + b) n -= b;
      v = n - b;
    }
    while (ab > v) {
      // The positions are already absolute, so the placement is at (0, 0) and the sums stay in
      // double until Land narrows them.
      SetRect(&q, Place(0, 0, 0, 0), m, v, m + qw, v + qh);
      WriteSix(q, s->texture, kOrderTile);
      if (!vtiled) break;
      v += b;
    }
    if (!htiled) break;
    m += a;
  }
  return true;
}

void Texture_Reset() {
  // Puts the whole state back to its defaults, the corner id switch and the ahead queue included,
  // without calling D3DTexture_Free. Texture_ResetTable, by contrast, leaves the switch alone.
  Slots() = TextureSlotState{};
}
