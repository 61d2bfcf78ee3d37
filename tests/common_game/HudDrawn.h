// What reached the recording device, read back as sprite frames: every textured
// quad is matched with the page item of a frame of the sprites asked for and
// turned back into the place, scales, colour and alpha it was drawn with.
#pragma once

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Graphics/Batcher.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/TextureTable.h"
#include "Host/Recording/RecordingDevice.h"
#include "Sprite/Sprite.h"

namespace huddrawn {

// The page item of a container sprite's frame.
inline TexturePageEntry* Entry(CSprite* spr, int32_t f) {
  if (f < 0 || static_cast<size_t>(f) >= spr->tpe_items.size() || spr->local_entries) return nullptr;
  return LoadGame_TexturePageItem(spr->tpe_items[static_cast<size_t>(f)]);
}

struct Drawn {
  int32_t sprite = -1, frame = 0;
  float x = 0, y = 0;    // the point the sprite's origin was drawn at
  float xs = 1, ys = 1;  // scales (angle 0 assumed)
  uint32_t argb = 0;
};

// The quads of the given sprites in drawing order; other quads are skipped.
inline std::vector<Drawn> Decode(const std::vector<RecordingDevice::Draw>& draws, const std::vector<int32_t>& sprites) {
  std::map<std::tuple<DeviceHandle, int32_t, int32_t>, std::pair<int32_t, int32_t>> items;
  for (int32_t s : sprites) {
    CSprite* spr = Sprite_Data(s);
    if (!spr) continue;
    for (int32_t f = 0; f < spr->frame_count; ++f) {
      TexturePageEntry* e = Entry(spr, f);
      const TextureSlot* slot = e ? Texture_Slot(e->page) : nullptr;
      if (!slot || !slot->texture) continue;
      items[{slot->texture->texture, e->x, e->y}] = {s, f};
    }
  }
  std::vector<Drawn> out;
  for (const auto& d : draws) {
    if (d.stride != sizeof(VertexTextured)) continue;
    const size_t n = d.vertices.size() / d.stride;
    for (size_t q = 0; q + 6 <= n; q += 6) {
      float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f, u0 = 1e30f, v0 = 1e30f;
      uint32_t argb = 0;
      for (size_t k = q; k < q + 6; ++k) {
        VertexTextured v;
        std::memcpy(&v, &d.vertices[k * d.stride], sizeof v);
        x0 = std::fmin(x0, v.x), x1 = std::fmax(x1, v.x), y0 = std::fmin(y0, v.y), y1 = std::fmax(y1, v.y);
        u0 = std::fmin(u0, v.u), v0 = std::fmin(v0, v.v);
        argb = v.colour;
      }
      for (const auto& [key, sf] : items) {
        if (std::get<0>(key) != d.texture) continue;
        CSprite* spr = Sprite_Data(sf.first);
        TexturePageEntry* e = Entry(spr, sf.second);
        const TextureSlot* slot = Texture_Slot(e->page);
        if (std::fabs(u0 - e->x * slot->texel_w) > slot->texel_w * 0.25f ||
            std::fabs(v0 - e->y * slot->texel_h) > slot->texel_h * 0.25f)
          continue;
        Drawn r;
        r.sprite = sf.first, r.frame = sf.second, r.argb = argb;
        r.xs = e->crop_w ? (x1 - x0) / e->crop_w : 1;
        r.ys = e->crop_h ? (y1 - y0) / e->crop_h : 1;
        r.x = x0 - (e->xoffset - spr->xorigin) * r.xs;
        r.y = y0 - (e->yoffset - spr->yorigin) * r.ys;
        out.push_back(r);
        break;
      }
    }
  }
  return out;
}

inline uint32_t Alpha(const Drawn& d) { return d.argb >> 24; }

}  // namespace huddrawn
