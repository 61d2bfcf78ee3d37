/*
 * Draws a frame of the current room and readies the texture pages it needs. Room_Draw first moves
 * the views and sorts the tiles, because the view passes and the depth merge rely on both, then
 * runs Room_DrawView for each visible view, or once when views are off, and ends with the GUI pass
 * and the cursor. Port scales, the pushed-target flag, the GUI size, the cursor frame and the
 * particle hooks sit in one shared RoomDrawState, so a step that alters them for one view must put
 * them back. Draw events run inside these passes and can change the room during the walk.
 */
#include "Room/RoomDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Background/Background.h"
#include "Base/ProcessReset.h"
#include "Core/Value.h"
#include "Graphics/Batcher.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Display.h"
#include "Graphics/Draw.h"
#include "Graphics/GraphicsService.h"
#include "Graphics/RenderState.h"
#include "Graphics/Surface.h"
#include "Graphics/TextureTable.h"
#include "Run/GameData.h"
#include "Graphics/Window.h"
#include "Object/Event.h"
#include "Object/Object.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomModuleState.h"
#include "Room/RoomRecord.h"
#include "Room/RoomTable.h"
#include "Run/Instance.h"
#include "Run/RunValues.h"
#include "Services/Input.h"
#include "Sprite/Sprite.h"

namespace {

constexpr int32_t kDrawEventKind = 8, kDrawEventNormal = 0, kDrawEventGUI = 64;
constexpr int32_t kViewFollowsInstanceId = 100000;

RoomDrawState& DrawState() { return Room_State().draw; }

// Without a hook the answer is kParticleNone, which lies under kParticleEnd, so the merge sees an
// exhausted source and needs no separate check.
float ParticleHighest() { return DrawState().particles.highest_depth ? DrawState().particles.highest_depth() : kParticleNone; }
float ParticleBelow(float depth) {
  return DrawState().particles.highest_depth_below ? DrawState().particles.highest_depth_below(depth) : kParticleNone;
}

int32_t ClientWidth() { return Display_State().client_w; }
int32_t ClientHeight() { return Display_State().client_h; }

// Positions are kept as the 32-bit words they are; a script can set any, so
// the steps are taken in 64 bits and wrapped back.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// One axis of view following: borders, then the room clamp, then the speed limit.
int32_t FollowAxis(int32_t pos, int32_t size, int32_t border, int32_t speed, int32_t target, int32_t room_size) {
  int64_t next = pos;
  // Borders that meet or overlap leave no free zone, so the target is centred: size 640, border
  // 400 and target 1000 give 1000 - 320 = 680.
  if (2 * static_cast<int64_t>(border) >= size) {
    next = static_cast<int64_t>(target) - size / 2;
  } else if (static_cast<int64_t>(target) - border < pos) {
    next = static_cast<int64_t>(target) - border;
  } else if (static_cast<int64_t>(target) + border > static_cast<int64_t>(pos) + size) {
    // Otherwise the view moves just far enough to restore the border: pos 0, size 640, border 32
    // and target 700 give 700 + 32 - 640 = 92.
    next = static_cast<int64_t>(target) + border - size;
  }
  // The zero clamp comes first, so the far edge wins when the view is larger than the room: size
  // 640 in a room of 400 ends at -240.
  if (next < 0) next = 0;
  if (next + size > room_size) next = static_cast<int64_t>(room_size) - size;
  // The limit is measured from the old position and comes last, so it can hold back the clamps
  // too. With speed 10 the move from 0 to 92 stops at 10; speed 0 freezes the axis and a negative
  // speed means no limit.
  if (speed >= 0) {
    next = std::max(next, static_cast<int64_t>(pos) - speed);
    next = std::min(next, static_cast<int64_t>(pos) + speed);
  }
  return Wrap(next);
}

// Values from kViewFollowsInstanceId up name one instance, smaller ones an object, for which the
// first live entry of its all_instances list is taken. Null means that nothing can be followed and
// the view stays where it is.
Instance* FollowedInstance(int32_t object) {
  if (object >= kViewFollowsInstanceId) {
    Instance* inst = Instance_Find(object);
    return inst && inst->IsLive() ? inst : nullptr;
  }
  if (!Object_Exists(object)) return nullptr;
  for (ObjectInstanceNode* n = Object_Data(object)->all_instances.head; n; n = n->next)
    if (n->value && n->value->IsLive()) return n->value;
  return nullptr;
}

bool HasDrawEvent(const Instance* inst, int32_t sub) {
  return inst->object && inst->object->HasEvent(kDrawEventKind, sub);
}

void DrawLayers(CRoom* room, const RoomRect& rect, bool foreground) {
  for (RoomBackground* layer : room->backgrounds) {
    if (!layer || !layer->visible || (layer->foreground != 0) != foreground) continue;
    if (!Background_Exists(layer->index)) continue;
    // The size is subtracted in 64 bits because the edges of a wrapped rectangle can lie further
    // apart than an int32_t can hold.
    Background_Data(layer->index)
        ->DrawTiled(layer->x, layer->y, layer->xscale, layer->yscale, layer->htiled != 0, layer->vtiled != 0,
                    static_cast<float>(rect.left), static_cast<float>(rect.top),
                    static_cast<float>(static_cast<int64_t>(rect.right) - rect.left),
                    static_cast<float>(static_cast<int64_t>(rect.bottom) - rect.top), layer->blend, layer->alpha);
  }
}

void DrawInstance(Instance* inst) {
  // The cap keeps merged items in front of the background layers, which sit at 12000: a depth of
  // 15000 is drawn at 11000. The merge still orders by the uncapped depth.
  Graphics_SetDepth(std::min(inst->depth, kRoomMergeDepthCap));
  if (HasDrawEvent(inst, kDrawEventNormal)) {
    // A draw event replaces the default sprite completely; an event that draws nothing leaves the
    // instance unseen.
    Event_PerformOnInstance(inst, inst, kDrawEventKind, kDrawEventNormal);
    return;
  }
  if (!Sprite_Exists(inst->sprite_index)) return;
  CSprite* sprite = Sprite_Data(inst->sprite_index);
  // An untransformed instance takes the plain draw call, where the frame is floored first, so
  // image_index 2.7 shows frame 2.
  if (inst->image_xscale == 1.0f && inst->image_yscale == 1.0f && inst->image_angle == 0.0f &&
      inst->image_blend == 0xFFFFFF && inst->image_alpha == 1.0f) {
    sprite->Draw(Real_ToInt32(std::floor(inst->image_index)), inst->x, inst->y);
  } else {
    sprite->DrawExt(Real_ToInt32(inst->image_index), inst->x, inst->y, inst->image_xscale, inst->image_yscale,
                    inst->image_angle, inst->image_blend, inst->image_alpha);
  }
}

void DrawTile(const RoomTile& tile, const RoomRect& rect) {
  Graphics_SetDepth(std::min(tile.depth, kRoomMergeDepthCap));
  if (!Background_Exists(tile.background)) return;
  // A negative scale puts the far corner before the origin: x 100, width 32 and xscale -1 span 68
  // to 100. The corners are therefore sorted before the test against the rectangle.
  const float x2 = tile.x + static_cast<float>(tile.width) * tile.xscale;
  const float y2 = tile.y + static_cast<float>(tile.height) * tile.yscale;
  const float min_x = std::min(tile.x, x2), max_x = std::max(tile.x, x2);
  const float min_y = std::min(tile.y, y2), max_y = std::max(tile.y, y2);
  // The comparisons are strict, so a tile that only touches the edge is still drawn.
  if (min_x > static_cast<float>(rect.right) || min_y > static_cast<float>(rect.bottom) ||
      max_x < static_cast<float>(rect.left) || max_y < static_cast<float>(rect.top))
    return;
  Background_Data(tile.background)
      ->DrawPart(static_cast<float>(tile.left), static_cast<float>(tile.top), static_cast<float>(tile.width),
                 static_cast<float>(tile.height), tile.x, tile.y, tile.xscale, tile.yscale, tile.blend, tile.alpha);
}

// A view that draws into a surface: the surface's texture becomes target 0.
bool TargetViewSurface(int32_t surface) {
  // Whatever is batched belongs to the old target and has to go out before the target changes.
  Graphics_Flush();
  if (!Surface_Exists(surface)) return false;
  // At most one view target is on the stack at a time; one left over is popped before the new
  // push, so pushes and pops stay paired.
  if (DrawState().view_target_pushed) {
    RenderTarget_Pop();
    DrawState().view_target_pushed = false;
  }
  RenderTarget_Push();
  DrawState().view_target_pushed = true;
  RenderTarget_Set(0, Texture_Get(Surface_GetTexture(surface)));
  // Ports inside a surface are in its own pixels, not stretched with the window. DrawViews
  // restores the screen scale after the view.
  DrawState().port_scale_x = DrawState().port_scale_y = 1.0f;
  return true;
}

// A view's port on the screen, scaled as the window is.
Port ScaledPort(const RoomView* view) {
  // With scale 2, a port at x 320 and 320 wide lands at x 640 and is 640 wide.
  const float sx = DrawState().port_scale_x, sy = DrawState().port_scale_y;
  return {Real_ToInt32(static_cast<float>(view->xport) * sx), Real_ToInt32(static_cast<float>(view->yport) * sy),
          Real_ToInt32(static_cast<float>(view->wport) * sx), Real_ToInt32(static_cast<float>(view->hport) * sy)};
}

// Whether the first visible view clears, with the room's colour, all that the
// window's colour would clear (the current port) before anything else is
// drawn there: the window's colour would never show.
bool FirstViewClearsTheScreen(const CRoom* room) {
  // Only the first visible view decides, since the loop returns on it. With a current port of
  // 640x480 at 0,0, a view port of 320x480 at 0,0 ends at 320, short of 640, so the answer is
  // false and the window's colour is still needed. The far edges are added in 64 bits to avoid
  // overflow.
  for (const RoomView* view : room->views) {
    if (!view || !view->visible) continue;
    if (!room->show_colour || (view->surface_id != -1 && Surface_Exists(view->surface_id))) return false;
    const Port v = ScaledPort(view);
    const Port port = Graphics_GetPort();
    return v.x <= port.x && v.y <= port.y &&
           static_cast<int64_t>(v.x) + v.w >= static_cast<int64_t>(port.x) + port.w &&
           static_cast<int64_t>(v.y) + v.h >= static_cast<int64_t>(port.y) + port.h;
  }
  return false;
}

void DrawViews(CRoom* room) {
  if (!FirstViewClearsTheScreen(room)) Draw_Clear(0xFF000000u | static_cast<uint32_t>(Window_GetColour()));
  // Kept because a view on a surface sets both scales to 1, and the next view on the screen needs
  // the window's values again.
  const float saved_x = DrawState().port_scale_x, saved_y = DrawState().port_scale_y;
  RunValues& values = Run_Values();
  for (int32_t i = 0; i < kRoomLayerCount; ++i) {
    const RoomView* view = room->views[i];
    if (!view || !view->visible) continue;
    // Set before drawing, so that draw events run for this view read its index.
    values.current_view = i;
    bool on_surface = false;
    // If the surface no longer exists this is false, and the view is drawn to its port on the
    // screen instead.
    if (view->surface_id != -1) on_surface = TargetViewSurface(view->surface_id);
    Graphics_SetViewArea(static_cast<float>(view->xview), static_cast<float>(view->yview),
                         static_cast<float>(view->wview), static_cast<float>(view->hview), view->angle);
    const Port port = ScaledPort(view);
    Graphics_SetPort(port.x, port.y, port.w, port.h);
    Room_DrawView(Room_ViewRect(view->xview, view->yview, view->wview, view->hview, view->angle));
    // The flag is tested again because the pop is only right while the pushed target is still
    // recorded.
    if (on_surface && DrawState().view_target_pushed) {
      RenderTarget_Pop();
      DrawState().view_target_pushed = false;
    }
    DrawState().port_scale_x = saved_x;
    DrawState().port_scale_y = saved_y;
  }
  // The last view's batched draws must go out under its own port and area, before both are reset
  // to the whole client area.
  Graphics_Flush();
  const int32_t cw = ClientWidth(), ch = ClientHeight();
  Graphics_SetPort(0, 0, cw, ch);
  Graphics_SetViewArea(0, 0, static_cast<float>(cw), static_cast<float>(ch), 0);
  Graphics_SetDrawRegion(0, 0, cw, ch);
  values.current_view = 0;
}

void DrawWholeRoom(CRoom* room) {
  Run_Values().current_view = 0;
  Graphics_Flush();
  Graphics_SetPort(0, 0, ClientWidth(), ClientHeight());
  // The area is the room and the port is the client area, so a room of another size is stretched
  // to fit.
  Graphics_SetViewArea(0, 0, static_cast<float>(room->width), static_cast<float>(room->height), 0);
  Room_DrawView(RoomRect{0, 0, room->width, room->height});
}

void DrawCursor() {
  const int32_t sprite = Run_Values().cursor_sprite;
  if (!Sprite_Exists(sprite)) return;
  const IInputService& input = Services_Input();
  int32_t x = 0, y = 0;
  // The mouse is reported in window coordinates, while the cursor is drawn in those of the
  // surface.
  Graphics_WindowToSurface(input.MouseWindowX(), input.MouseWindowY(), &x, &y);
  Sprite_Data(sprite)->DrawExt(DrawState().cursor_image, static_cast<float>(x), static_cast<float>(y), 1.0f, 1.0f, 0.0f,
                               0xFFFFFF, 1.0f);
}

}  // namespace

RoomRect Room_ViewRect(int32_t xview, int32_t yview, int32_t wview, int32_t hview, float angle) {
  if (std::fabs(angle) < 0.001f)
    return RoomRect{xview, yview, Wrap(static_cast<int64_t>(xview) + wview),
                    Wrap(static_cast<int64_t>(yview) + hview)};
  // A turned view grows by half its height on the left and right and by half its width above and
  // below, enough for any angle. A 640x480 view at 0,0 becomes -240, -320, 880, 800.
  return RoomRect{Wrap(static_cast<int64_t>(xview) - hview / 2), Wrap(static_cast<int64_t>(yview) - wview / 2),
                  Wrap(static_cast<int64_t>(xview) + wview + hview / 2),
                  Wrap(static_cast<int64_t>(yview) + hview + wview / 2)};
}

void Room_UpdateWindowSize() {
  CRoom* room = Room_Current();
  if (!room) return;
  int32_t w = room->width, h = room->height;
  if (room->views_enabled) {
    // Starting at 8 gives a room with no visible view, or with tiny ports, a window of at least
    // 8x8 before the display limit. Ports ending at 640 and 1280 give a width of 1280.
    int64_t right = 8, bottom = 8;
    for (const RoomView* view : room->views) {
      if (!view || !view->visible) continue;
      right = std::max(right, static_cast<int64_t>(view->xport) + view->wport);
      bottom = std::max(bottom, static_cast<int64_t>(view->yport) + view->hport);
    }
    w = Wrap(std::min<int64_t>(right, INT32_MAX));
    h = Wrap(std::min<int64_t>(bottom, INT32_MAX));
  }
  w = std::min(w, Display_GetWidth());
  h = std::min(h, Display_GetHeight());
  // The screen size is set only on a real change, so calling this again with the same room and
  // views does nothing.
  if (w != Window_GetLogicalWidth() || h != Window_GetLogicalHeight()) Graphics_SetScreenSize(w, h);
}

void Room_UpdateViews() {
  CRoom* room = Room_Current();
  if (!room) return;
  Window_SetRoomSize(room->width, room->height);
  if (!room->views_enabled) {
    // With views off, slots left visible by an earlier room would otherwise stay set.
    for (int32_t i = 0; i < kRoomLayerCount; ++i) View_Hide(i);
    return;
  }
  for (RoomView* view : room->views) {
    if (!view || !view->visible) continue;
    Instance* inst = FollowedInstance(view->object);
    if (!inst) continue;
    if (inst->bbox_dirty) inst->ComputeBBox();
    // Views hold whole positions, so the instance's position is rounded before the borders are
    // compared.
    const int32_t ix = Real_ToInt32(Real_RoundEven(inst->x));
    const int32_t iy = Real_ToInt32(Real_RoundEven(inst->y));
    const int32_t x = FollowAxis(view->xview, view->wview, view->hborder, view->hspeed, ix, room->width);
    const int32_t y = FollowAxis(view->yview, view->hview, view->vborder, view->vspeed, iy, room->height);
    view->xview = x;
    view->yview = y;
  }
  // Start values beyond ordinary ports, so the first visible view replaces them. The loop then
  // gathers the box around the visible ports.
  int64_t min_x = 999999, min_y = 999999, max_x = -999999, max_y = -999999;
  for (int32_t i = 0; i < kRoomLayerCount; ++i) {
    View_Hide(i);
    const RoomView* v = room->views[i];
    if (!v || !v->visible) continue;
    View_Set(i, static_cast<float>(v->xport), static_cast<float>(v->yport), static_cast<float>(v->wport),
             static_cast<float>(v->hport), static_cast<float>(v->xview), static_cast<float>(v->yview),
             static_cast<float>(v->wview), static_cast<float>(v->hview), v->angle, v->surface_id);
    min_x = std::min<int64_t>(min_x, v->xport);
    min_y = std::min<int64_t>(min_y, v->yport);
    max_x = std::max(max_x, static_cast<int64_t>(v->xport) + v->wport);
    max_y = std::max(max_y, static_cast<int64_t>(v->yport) + v->hport);
  }
  // The box around all ports is fitted to the client area: two 320-wide ports side by side span
  // 640, and a client width of 1280 gives scale 2. ScaledPort reads this, so the views must be
  // updated before they are drawn.
  DrawState().port_scale_x = static_cast<float>(ClientWidth()) / static_cast<float>(max_x - min_x);
  DrawState().port_scale_y = static_cast<float>(ClientHeight()) / static_cast<float>(max_y - min_y);
  View_SetPortScale(DrawState().port_scale_x, DrawState().port_scale_y);
}

void Room_DrawView(const RoomRect& rect) {
  CRoom* room = Room_Current();
  if (!room) return;
  Graphics_SetDrawRegion(rect.left, rect.top, rect.right, rect.bottom);
  // Depth is cleared for each view, so what one view drew cannot hide parts of the next.
  Graphics_ClearDepth();
  if (room->show_colour) Draw_Clear(room->colour | 0xFF000000u);
  Graphics_SetDepth(kRoomBackgroundDepth);
  DrawLayers(room, rect, false);
  Room_DrawMerged(rect);
  Graphics_SetDepth(kRoomForegroundDepth);
  DrawLayers(room, rect, true);
  Graphics_SetDepth(kRoomAfterDepth);
}

void Room_DrawMerged(const RoomRect& rect) {
  CRoom* room = Room_Current();
  if (!room) return;
  // Three sources are merged from the greatest depth to the least: instances from the tail of the
  // active list, tiles from index 0, and particle depths asked for one at a time. The instances
  // and tiles must already be in that order, as only the front of each source is compared.
  Instance* inst = room->active.tail;
  size_t tile = 0;
  float particle = ParticleHighest();
  for (;;) {
    // A draw event may add tiles; the array is read by index each time.
    const size_t tile_count = room->tiles.size();
    if (tile >= tile_count && !inst && particle <= kParticleEnd) break;
    // Skipped items are passed before any comparison, so the depth of a hidden one never holds
    // back the others.
    if (inst && (!inst->IsLive() || !inst->visible)) {
      inst = inst->prev;
      continue;
    }
    if (tile < tile_count && !room->tiles[tile].visible) {
      ++tile;
      continue;
    }
    const bool have_tile = tile < tile_count;
    const float tile_depth = have_tile ? room->tiles[tile].depth : 0.0f;
    // Ties are settled here and in the next branch. If an instance, a particle system and a tile
    // all have depth 100, the instance is drawn first, then the particles, then the tile on top.
    if (particle > kParticleEnd && (!inst || particle > inst->depth) && (!have_tile || particle >= tile_depth)) {
      Graphics_SetDepth(std::min(particle, kRoomMergeDepthCap));
      if (DrawState().particles.draw_at_depth) DrawState().particles.draw_at_depth(particle);
      // The hook must answer with ever lower depths until it drops to kParticleEnd or less, or the
      // loop would not end.
      particle = ParticleBelow(particle);
    } else if (inst && (!have_tile || inst->depth >= tile_depth)) {
      DrawInstance(inst);
      // The link is read after the draw event has run, so an instance must stay in the list while
      // it is being drawn.
      inst = inst->prev;
    } else {
      const RoomTile copy = room->tiles[tile];
      DrawTile(copy, rect);
      ++tile;
    }
  }
  Graphics_Flush();
}

void Room_DrawGUI(const RoomRect& rect) {
  CRoom* room = Room_Current();
  if (!room) return;
  Graphics_SetDrawRegion(rect.left, rect.top, rect.right, rect.bottom);
  // Same back-to-front order as the merge, but without tiles, particles or a default sprite: an
  // instance with no GUI event draws nothing here.
  for (Instance* inst = room->active.tail; inst; inst = inst->prev) {
    if (!inst->IsLive() || !inst->visible || !HasDrawEvent(inst, kDrawEventGUI)) continue;
    Event_PerformOnInstance(inst, inst, kDrawEventKind, kDrawEventGUI);
  }
}

namespace {

void PrefetchItem(const TexturePageItem* item, std::vector<int32_t>* done) {
  // A page is noted before its texture is checked, so each page is looked up once however many
  // items share it. The list also keeps the order in which pages were first needed.
  if (!item || std::find(done->begin(), done->end(), item->page) != done->end()) return;
  done->push_back(item->page);
  D3DTexture* page = Texture_Get(item->page);
  if (page && !D3DTexture_IsMade(page)) D3DTexture_Prefetch(page);
}

void PrefetchBackground(int32_t index, std::vector<int32_t>* done) {
  if (!Background_Exists(index)) return;
  PrefetchItem(LoadGame_TexturePageItem(Background_Data(index)->tpe_item), done);
}

// Unlike PrefetchItem, this only notes the page and starts no decoding.
void AddPage(const TexturePageItem* item, std::vector<int32_t>* pages) {
  if (item && std::find(pages->begin(), pages->end(), item->page) == pages->end()) pages->push_back(item->page);
}

// The pages a room's record shows when it is built: its visible backgrounds,
// its tiles and its placed instances' sprites.
void RecordPages(const RoomRecord& record, std::vector<int32_t>* pages) {
  auto background = [pages](int32_t index) {
    if (Background_Exists(index)) AddPage(LoadGame_TexturePageItem(Background_Data(index)->tpe_item), pages);
  };
  for (const RoomBackgroundEntry& b : record.backgrounds)
    if (b.visible) background(b.index);
  for (const RoomTileEntry& t : record.tiles) background(t.background);
  // Many placed instances share a sprite; remembering those already handled avoids walking their
  // frames again.
  std::vector<int32_t> sprites;
  for (const RoomInstanceEntry& entry : record.instances) {
    // A record holds only object indexes, so the sprite is the object's own, not one that a
    // creation code may set later.
    const GameObject* object = Object_Exists(entry.object_index) ? Object_Data(entry.object_index) : nullptr;
    if (!object || !Sprite_Exists(object->sprite_index) ||
        std::find(sprites.begin(), sprites.end(), object->sprite_index) != sprites.end())
      continue;
    sprites.push_back(object->sprite_index);
    const CSprite* sprite = Sprite_Data(object->sprite_index);
    if (sprite->local_entries) continue;
    for (int32_t item : sprite->tpe_items) AddPage(LoadGame_TexturePageItem(item), pages);
  }
}

}  // namespace

void Room_PrefetchPages(const CRoom* room) {
  if (!room) return;
  // The order of this list is the order of need: visible layers, visible tiles, sprites of visible
  // instances, then hidden ones and the next room.
  std::vector<int32_t> done;
  for (const RoomBackground* layer : room->backgrounds)
    if (layer && layer->visible) PrefetchBackground(layer->index, &done);
  for (const RoomTile& tile : room->tiles)
    if (tile.visible) PrefetchBackground(tile.background, &done);
  std::vector<int32_t> hidden;
  for (const Instance* inst = room->active.head; inst; inst = inst->next) {
    if (!Sprite_Exists(inst->sprite_index)) continue;
    const CSprite* sprite = Sprite_Data(inst->sprite_index);
    if (sprite->local_entries) continue;
    for (int32_t item : sprite->tpe_items) {
      const TexturePageItem* page_item = LoadGame_TexturePageItem(item);
      // An instance hidden now may never show: its pages are not decoded yet,
      // only made ahead next.
      if (inst->visible)
        PrefetchItem(page_item, &done);
      else if (page_item && std::find(hidden.begin(), hidden.end(), page_item->page) == hidden.end())
        hidden.push_back(page_item->page);
    }
  }
  // The pages made ahead of their first draw: this room's first, then those of
  // the room that follows in the room order, which most rooms go on to.
  done.insert(done.end(), hidden.begin(), hidden.end());
  // This depends on the current index, so Run_StartRoom makes the room current before it calls
  // here. After the last room the existence check leaves the following room null.
  const int32_t next = Room_Next(Room_CurrentIndex());
  const CRoom* following = Room_Exists(next) ? Room_Data(next) : nullptr;
  if (following && following->record) RecordPages(*following->record, &done);
  Texture_MakeFirstAhead(done);
}

void Room_Draw() {
  CRoom* room = Room_Current();
  if (!room) return;
  Room_UpdateViews();
  // The merge reads tiles by rising index and relies on this sort.
  room->SortTiles();
  if (room->views_enabled)
    DrawViews(room);
  else
    DrawWholeRoom(room);

  const bool perspective = Graphics_GetPerspective();
  const bool mode3d = Graphics_Get3DMode();
  // The GUI and cursor are laid flat over the frame, so 3D mode is off for them and put back
  // afterwards.
  Graphics_Set3DMode(false);
  const int32_t cw = ClientWidth(), ch = ClientHeight();
  // A negative size means the client size. A GUI of 320x240 on a 1280x960 client is drawn four
  // times as large, since the area is stretched over the full port.
  const int32_t gui_w = Display_GuiWidth() >= 0 ? Display_GuiWidth() : cw;
  const int32_t gui_h = Display_GuiHeight() >= 0 ? Display_GuiHeight() : ch;
  Graphics_SetPort(0, 0, cw, ch);
  Graphics_SetViewArea(0, 0, static_cast<float>(gui_w), static_cast<float>(gui_h), 0);
  Room_DrawGUI(RoomRect{0, 0, gui_w, gui_h});
  DrawCursor();
  Graphics_Set3DMode(mode3d);
  // Perspective is restored after 3D mode, so the saved value holds whatever the mode switch does
  // to it.
  Graphics_SetPerspective(perspective);
  Run_Values().current_view = 0;
}

int32_t& Room_CursorImageIndex() { return DrawState().cursor_image; }

void Room_InstallDrawing() { GraphicsService_SetRoomDrawing(Room_Draw, Room_UpdateWindowSize); }

int32_t& Display_GuiWidth() { return DrawState().gui_width; }
int32_t& Display_GuiHeight() { return DrawState().gui_height; }

void Room_SetParticleHooks(const RoomParticleHooks& hooks) { DrawState().particles = hooks; }
// True only when all three hooks are set; the merge itself tolerates any of them being null.
bool Room_ParticleHooksInstalled() {
  return DrawState().particles.highest_depth != nullptr && DrawState().particles.highest_depth_below != nullptr &&
         DrawState().particles.draw_at_depth != nullptr;
}

// Replacing the whole state also drops the particle hooks and the GUI size, so the hooks have to
// be set again before particles are drawn.
void RoomDraw_Reset() { DrawState() = RoomDrawState{}; }

TDL_PROCESS_RESET(Graphics, 180, RoomDraw_Reset);
