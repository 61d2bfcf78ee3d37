// The game's rooms drawn from its own container through the OpenGL device on
// SDL's offscreen driver, at the game's window size: the first room, and the
// first with a backdrop and placed sprites. Each frame is compared, on a grid
// of points, with the room's images composed on the CPU from their pages, and
// kept as <build>/room-<n>-capture.png for a reader to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Background/Background.h"
#include "GameCode.h"
#include "Base/Console.h"
#include "Core/NativeCode.h"
#include "Core/ScriptError.h"
#include "Graphics/Batcher.h"
#include "Graphics/BuiltinImages.h"
#include "Graphics/Display.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Draw.h"
#include "Graphics/GraphicsService.h"
#include "Graphics/ImageFile.h"
#include "Graphics/TextureTable.h"
#include "Graphics/Window.h"
#include "LoaderTest.h"
#include "Font/Font.h"
#include "Object/Object.h"
#include "Room/RoomDraw.h"
#include "Room/RoomLive.h"
#include "Room/RoomRecord.h"
#include "Room/RoomTable.h"
#include "Run/LoadGame.h"
#include "Run/RunValues.h"
#include "Runner/SpriteService.h"
#include "Sprite/Sprite.h"
#include "OffscreenGL.h"
#include "TestUtil.h"

namespace {

constexpr int32_t kW = 1024, kH = 768;

class GameRoomDraw : public testutil::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    Error_State().dialog_enabled = false;
    ASSERT_TRUE(gl_.Open(kW, kH));
    Graphics_SetBuiltinImages(BuiltinImages_Data(), BuiltinImages_Size());
    Texture_InstallPageCreator();
    Sprite_InstallLoader();
    Services_SetSprites(&SpriteService_Instance());
    Background_InstallLoader();
    Object_InstallLoader();
    Room_InstallLoader();
    // The container's events bind to the game's code table; the functions are
    // left out, so only what the room places is drawn, not what the code does.
    for (int32_t i = 0; i < GameCode_Table().count; ++i)
      unbound_.push_back({GameCode_Table().entries[i].name, nullptr, nullptr});
    NativeCode_SetTable({unbound_.data(), static_cast<int32_t>(unbound_.size()), true});
    const std::string data = testutil::ReadFile(testutil::BuildDir() + "/game/tindral.win");
    ASSERT_FALSE(data.empty());
    ASSERT_TRUE(Load(std::vector<uint8_t>(data.begin(), data.end()))) << log_;
    ASSERT_TRUE(PrepareGame()) << log_;
    Room_ResetLive();
  }
  void TearDown() override {
    Room_DeleteLiveRooms();
    Sprite_DeleteAll();
    Background_DeleteAll();
    gl_.Close();
    LoaderTest::TearDown();
  }

  // Enters room n and draws one frame; the screen as 0xBBGGRR per pixel.
  std::vector<uint32_t> DrawRoom(int32_t n) {
    Run_StartRoom(n, n == Room_First());
    EXPECT_EQ(Room_CurrentIndex(), n);
    EXPECT_TRUE(Graphics_BeginFrame());
    Room_Draw();
    return EndAndGrab(n);
  }

  // Ends the frame drawn so far; its screen as DrawRoom gives it.
  std::vector<uint32_t> EndAndGrab(int32_t n) {
    const std::vector<uint8_t> s = Graphics_GrabScreen(kW, kH, 0, 0, kW, kH);
    Graphics_EndFrame(false);
    std::vector<uint32_t> out;
    std::vector<uint8_t> rgba(s.size());
    for (size_t i = 0; i + 4 <= s.size(); i += 4) {
      out.push_back(static_cast<uint32_t>(s[i + 2]) | static_cast<uint32_t>(s[i + 1]) << 8 |
                    static_cast<uint32_t>(s[i]) << 16);
      rgba[i] = s[i + 2], rgba[i + 1] = s[i + 1], rgba[i + 2] = s[i], rgba[i + 3] = 255;
    }
    std::vector<uint8_t> png;
    if (!rgba.empty() && ImageFile_EncodePng(rgba.data(), kW, kH, &png))
      testutil::WriteFile(testutil::BuildDir() + "/room-" + std::to_string(n) + "-capture.png",
                          std::string(png.begin(), png.end()));
    return out;
  }

  OffscreenGL gl_;
  std::vector<NativeCodeEntry> unbound_;
};

// One image placed in the room: pixels 0xAARRGGBB, row by row.
struct Placed {
  std::string what;
  int32_t x = 0, y = 0, w = 0, h = 0;
  std::vector<uint32_t> pixels;
};

uint32_t Mix(uint32_t under, uint32_t argb) {
  const uint32_t a = argb >> 24;
  // 0xBBGGRR under, 0xAARRGGBB over.
  const uint32_t over_r = (argb >> 16) & 0xFF, over_g = (argb >> 8) & 0xFF, over_b = argb & 0xFF;
  auto mix = [a](uint32_t d, uint32_t s) { return (s * a + d * (255 - a) + 127) / 255; };
  return mix(under & 0xFF, over_r) | mix((under >> 8) & 0xFF, over_g) << 8 | mix((under >> 16) & 0xFF, over_b) << 16;
}

// The room composed at (x, y): its colour, then every placed image in order.
uint32_t Compose(uint32_t colour, const std::vector<Placed>& images, int32_t x, int32_t y) {
  uint32_t c = colour;
  for (const Placed& p : images) {
    const int32_t u = x - p.x, v = y - p.y;
    if (u < 0 || v < 0 || u >= p.w || v >= p.h) continue;
    c = Mix(c, p.pixels[static_cast<size_t>(v) * p.w + u]);
  }
  return c;
}

int32_t Channel(uint32_t c, int shift) { return static_cast<int32_t>((c >> shift) & 0xFF); }

// The frame against the composition on a 16-pixel grid (off the images'
// edges, where filtering blends neighbours); returns the number compared.
int32_t CompareOnGrid(const std::vector<uint32_t>& frame, uint32_t colour, const std::vector<Placed>& images) {
  int32_t compared = 0;
  for (int32_t y = 5; y < kH; y += 16)
    for (int32_t x = 5; x < kW; x += 16) {
      bool near_edge = false;
      for (const Placed& p : images)
        for (int32_t e : {p.x, p.x + p.w})
          if (std::abs(x - e) <= 1) near_edge = true;
      for (const Placed& p : images)
        for (int32_t e : {p.y, p.y + p.h})
          if (std::abs(y - e) <= 1) near_edge = true;
      if (near_edge) continue;
      const uint32_t want = Compose(colour, images, x, y);
      const uint32_t got = frame[static_cast<size_t>(y) * kW + x];
      bool close = true;
      for (int shift : {0, 8, 16})
        if (std::abs(Channel(want, shift) - Channel(got, shift)) > 3) close = false;
      EXPECT_TRUE(close) << "at " << x << "," << y << std::hex << ": want " << want << " got " << got;
      if (!close) return compared;
      ++compared;
    }
  return compared;
}

// The room's visible layers and placed sprites in the order they are drawn.
std::vector<Placed> RoomImages(CRoom* room, int32_t* sprites) {
  std::vector<Placed> out;
  *sprites = 0;
  for (RoomBackground* layer : room->backgrounds) {
    if (!layer || !layer->visible || layer->foreground || !Background_Exists(layer->index)) continue;
    EXPECT_EQ(layer->htiled | layer->vtiled, 0) << "the comparison places one copy";
    CBackground copy;
    copy.tpe_item = Background_Data(layer->index)->tpe_item;
    copy.width = Background_Data(layer->index)->width;
    copy.height = Background_Data(layer->index)->height;
    EXPECT_TRUE(copy.ReadFromPage());
    if (!copy.bitmap) continue;
    out.push_back({"background " + std::to_string(layer->index), static_cast<int32_t>(layer->x),
                   static_cast<int32_t>(layer->y), copy.bitmap->GetWidth(), copy.bitmap->GetHeight(),
                   copy.bitmap->Pixels()});
  }
  for (Instance* inst = room->active.tail; inst; inst = inst->prev) {
    if (!inst->visible || !Sprite_Exists(inst->sprite_index)) continue;
    EXPECT_FALSE(inst->object && inst->object->HasEvent(8, 0)) << "no draw event is written yet";
    CSprite* s = Sprite_Data(inst->sprite_index);
    EXPECT_EQ(inst->image_xscale, 1.0f);
    EXPECT_EQ(inst->image_angle, 0.0f);
    CSprite copy;
    copy.frame_count = s->frame_count;
    copy.tpe_items = s->tpe_items;
    EXPECT_TRUE(copy.ReadFramesFromPages());
    const int32_t frame = static_cast<int32_t>(inst->image_index);
    if (copy.bitmaps.empty()) continue;
    const CBitmap32& b = *copy.bitmaps[static_cast<size_t>(frame) % copy.bitmaps.size()];
    out.push_back({Object_GetName(inst->object_index), static_cast<int32_t>(inst->x) - s->xorigin,
                   static_cast<int32_t>(inst->y) - s->yorigin, b.GetWidth(), b.GetHeight(), b.Pixels()});
    ++*sprites;
  }
  return out;
}

TEST_F(GameRoomDraw, FirstRoomShowsWhatItPlaces) {
  const int32_t first = Room_First();
  ASSERT_EQ(first, 0);
  const std::vector<uint32_t> frame = DrawRoom(first);
  ASSERT_EQ(frame.size(), static_cast<size_t>(kW) * kH);
  CRoom* room = Room_Current();
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->name, "roomLogo");
  // Its one instance, the logo, is placed at the centre but made invisible by
  // its object: until its events show it the room is its colour alone.
  ASSERT_EQ(room->active.count, 1);
  const Instance* logo = room->active.head;
  EXPECT_EQ(logo->x, 512.0f);
  EXPECT_EQ(logo->y, 384.0f);
  EXPECT_EQ(logo->visible, 0);
  int32_t sprites = 0;
  const std::vector<Placed> images = RoomImages(room, &sprites);
  EXPECT_TRUE(images.empty());
  EXPECT_GT(CompareOnGrid(frame, room->colour, images), 3000);
}

TEST_F(GameRoomDraw, BackdropAndPlacedSpritesWhereTheRoomPutsThem) {
  // The first room in the order with a backdrop and visible sprites.
  int32_t n = -1;
  for (int32_t r : Room_Order()) {
    const RoomRecord* rec = Room_Data(r) ? Room_Data(r)->record.get() : nullptr;
    if (rec && Room_GetName(r) == std::string("roomIntro3")) n = r;
  }
  ASSERT_GE(n, 0);
  const std::vector<uint32_t> frame = DrawRoom(n);
  ASSERT_EQ(frame.size(), static_cast<size_t>(kW) * kH);
  CRoom* room = Room_Current();
  ASSERT_NE(room, nullptr);
  int32_t sprites = 0;
  const std::vector<Placed> images = RoomImages(room, &sprites);
  ASSERT_EQ(images.size(), 4u) << "the backdrop and three sprites";
  EXPECT_EQ(sprites, 3);
  EXPECT_EQ(images[1].what, "objHandBack") << "the deepest instance first";
  EXPECT_GT(CompareOnGrid(frame, room->colour, images), 2500);
}

// The container's pages become textures only when drawn: entering a room starts
// decoding its pages, and the frame in which it first shows a sprite makes the
// sprite's page and shows the sprite in it.
TEST_F(GameRoomDraw, PageMadeInTheFrameThatFirstDrawsIt) {
  const int32_t n = Room_Find("roomIntro3");
  ASSERT_GE(n, 0);
  Run_StartRoom(n, false);
  ASSERT_EQ(Room_CurrentIndex(), n);
  const std::vector<TexturePage>& pages = LoadGame_Data().textures;
  ASSERT_GT(pages.size(), 1u);
  int32_t decoding = 0;
  for (const TexturePage& page : pages) {
    ASSERT_NE(Texture_Get(page.texture_id), nullptr);
    EXPECT_FALSE(D3DTexture_IsMade(Texture_Get(page.texture_id))) << "page " << page.texture_id << " before any draw";
    decoding += D3DTexture_DecodeStarted(Texture_Get(page.texture_id)) ? 1 : 0;
  }
  CRoom* room = Room_Current();
  // Entering the room started decoding what it shows, and only that.
  auto page_of = [](const Instance* inst) {
    TexturePageItem item;
    EXPECT_TRUE(Sprite_Data(inst->sprite_index)->GetEntry(static_cast<int32_t>(inst->image_index), &item));
    return Texture_Get(item.page);
  };
  for (Instance* inst = room->active.head; inst; inst = inst->next) {
    if (inst->visible && Sprite_Exists(inst->sprite_index)) {
      EXPECT_TRUE(D3DTexture_DecodeStarted(page_of(inst))) << Object_GetName(inst->object_index);
    }
  }
  EXPECT_GE(decoding, 1);
  EXPECT_LT(decoding, static_cast<int32_t>(pages.size()));
  ASSERT_TRUE(Graphics_BeginFrame());
  Room_Draw();
  const std::vector<uint32_t> frame = EndAndGrab(n);
  int32_t sprites = 0, made = 0;
  for (Instance* inst = room->active.head; inst; inst = inst->next) {
    if (!inst->visible || !Sprite_Exists(inst->sprite_index)) continue;
    EXPECT_TRUE(D3DTexture_IsMade(page_of(inst))) << Object_GetName(inst->object_index);
    ++sprites;
  }
  EXPECT_EQ(sprites, 3);
  for (const TexturePage& page : pages) made += D3DTexture_IsMade(Texture_Get(page.texture_id)) ? 1 : 0;
  EXPECT_LT(made, static_cast<int32_t>(pages.size())) << "pages the room does not show stay unmade";
  // Read after the frame: reading a page makes it too.
  const std::vector<Placed> images = RoomImages(room, &sprites);
  ASSERT_EQ(images.size(), 4u);
  EXPECT_GT(CompareOnGrid(frame, room->colour, images), 2500);
}

// The pages a room's record shows: its visible backgrounds, its tiles and its
// placed instances' sprites.
std::vector<int32_t> RecordPages(int32_t n) {
  std::vector<int32_t> pages;
  auto add = [&pages](int32_t item) {
    const TexturePageItem* page = LoadGame_TexturePageItem(item);
    if (page && std::find(pages.begin(), pages.end(), page->page) == pages.end()) pages.push_back(page->page);
  };
  const RoomRecord& record = *Room_Data(n)->record;
  for (const RoomBackgroundEntry& b : record.backgrounds)
    if (b.visible && Background_Exists(b.index)) add(Background_Data(b.index)->tpe_item);
  for (const RoomTileEntry& t : record.tiles)
    if (Background_Exists(t.background)) add(Background_Data(t.background)->tpe_item);
  for (const RoomInstanceEntry& entry : record.instances) {
    const GameObject* object = Object_Exists(entry.object_index) ? Object_Data(entry.object_index) : nullptr;
    if (!object || !Sprite_Exists(object->sprite_index)) continue;
    for (int32_t item : Sprite_Data(object->sprite_index)->tpe_items) add(item);
  }
  return pages;
}

// Entering a room puts the pages of the room after it in the room order (where
// most rooms go next) first among those made ahead after its own: the next
// decodings started are theirs, no other page's before all of them.
TEST_F(GameRoomDraw, TheNextRoomsPagesAreMadeAheadFirst) {
  const int32_t n = Room_Find("roomIntro2"), next = Room_Next(n);
  ASSERT_GE(n, 0);
  ASSERT_GE(next, 0);
  const std::vector<int32_t> next_pages = RecordPages(next);
  ASSERT_FALSE(next_pages.empty());
  Run_StartRoom(n, false);
  // This room's own pages: those it started decoding and those it places.
  std::vector<int32_t> own = RecordPages(n);
  for (const TexturePage& page : LoadGame_Data().textures)
    if (D3DTexture_DecodeStarted(Texture_Get(page.texture_id))) own.push_back(page.texture_id);
  Texture_MakeAheadStep(0);
  auto listed = [](const std::vector<int32_t>& list, int32_t id) {
    return std::find(list.begin(), list.end(), id) != list.end();
  };
  int32_t next_started = 0, next_left = 0;
  for (int32_t id : next_pages) {
    if (listed(own, id)) continue;
    (D3DTexture_DecodeStarted(Texture_Get(id)) ? next_started : next_left) += 1;
  }
  EXPECT_GT(next_started, 0);
  for (const TexturePage& page : LoadGame_Data().textures) {
    const int32_t id = page.texture_id;
    if (listed(own, id) || listed(next_pages, id) || !D3DTexture_DecodeStarted(Texture_Get(id))) continue;
    EXPECT_EQ(next_left, 0) << "page " << id << " started before the next room's";
  }
}

// A font made of a sprite is drawn soon: its pages go first among those made
// ahead, and once a frame is on the screen making it starts their decoding.
// Before that frame (fonts made at the game's start) nothing decodes yet.
TEST_F(GameRoomDraw, AFontMadeOfASpriteHasItsPagesMadeFirst) {
  // Two sprites of the container whose first frames lie on different pages.
  std::vector<std::pair<int32_t, int32_t>> picked;  // sprite, page
  for (int32_t sprite = 0; Sprite_Exists(sprite) && picked.size() < 2; ++sprite) {
    TexturePageItem item;
    if (!Sprite_Data(sprite)->HasContainerEntries() || !Sprite_Data(sprite)->GetEntry(0, &item)) continue;
    if (picked.empty() || picked[0].second != item.page) picked.emplace_back(sprite, item.page);
  }
  ASSERT_EQ(picked.size(), 2u);
  auto started = [](int32_t page) { return D3DTexture_DecodeStarted(Texture_Get(page)); };
  ASSERT_FALSE(started(picked[0].second));
  ASSERT_FALSE(started(picked[1].second));

  ASSERT_GE(Font_AddSprite(picked[0].first, 32, true, 1), 0);
  EXPECT_FALSE(started(picked[0].second)) << "decoding before the first frame";
  Texture_MakeAheadStep(0);
  EXPECT_TRUE(started(picked[0].second)) << "not first among the pages made ahead";

  ASSERT_TRUE(Graphics_BeginFrame());
  ASSERT_TRUE(Graphics_EndFrame(true));
  ASSERT_FALSE(started(picked[1].second));
  ASSERT_GE(Font_AddSprite(picked[1].first, 32, true, 1), 0);
  EXPECT_TRUE(started(picked[1].second));
}

// Nothing is made ahead before the first frame is on the screen: that frame
// waits for no page it does not show.
TEST_F(GameRoomDraw, NoPageIsMadeAheadBeforeTheFirstPresentedFrame) {
  auto started = [] {
    int32_t n = 0;
    for (const TexturePage& page : LoadGame_Data().textures)
      n += D3DTexture_DecodeStarted(Texture_Get(page.texture_id)) ? 1 : 0;
    return n;
  };
  ASSERT_EQ(started(), 0);
  GraphicsService_Instance().MakePagesAhead();
  EXPECT_EQ(started(), 0);
  ASSERT_TRUE(Graphics_BeginFrame());
  ASSERT_TRUE(Graphics_EndFrame(true));
  GraphicsService_Instance().MakePagesAhead();
  EXPECT_GT(started(), 0);
}

}  // namespace
