// Sprites and backgrounds made at run time from strips Pillow wrote: adding,
// replacing, duplicating, merging, saving a strip and reading it back, and
// names outside the allowed folders.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "../IO/FileArea.h"
#include "Background/Background.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Graphics/ImageFile.h"
#include "Sprite/Sprite.h"

namespace {

// Returns the file's raw bytes. A file that can't be opened gives an empty string, not an error,
// so tests check sizes before they rely on the content.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(TINDRAL_SOURCE_DIR) + "/tests/Sprite/fixtures/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Pillow's pixels of a fixture as 0xAARRGGBB words.
struct Picture {
  int32_t w = 0, h = 0;
  std::vector<uint32_t> px;
  // Pixels are stored row by row. There is no range check, so callers stay inside w and h.
  uint32_t At(int32_t x, int32_t y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// A .rgba file holds the width at byte 0, the height at byte 4 and the pixels from byte 8, four
// bytes each in the order R, G, B, A. A file too short for the header gives an empty 0x0 picture.
Picture PillowPixels(const std::string& name) {
  const std::string data = Fixture(name + ".rgba");
  Picture p;
  if (data.size() < 8) return p;
  // The step through uint8_t matters where char is signed: byte 0xFF would otherwise widen to
  // 0xFFFFFFFF and spill over the other channels.
  auto u8 = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(data[i])); };
  // The low byte comes first: 0x80, 0x00 is 128. Two bytes are read, enough for sizes up to 65535.
  p.w = static_cast<int32_t>(u8(0) | u8(1) << 8);
  p.h = static_cast<int32_t>(u8(4) | u8(5) << 8);
  // Moves alpha from last to first: the bytes 00 00 FF FF, opaque blue, become 0xFF0000FF. The
  // bound i + 3 drops an incomplete pixel at the end.
  for (size_t i = 8; i + 3 < data.size(); i += 4) p.px.push_back(u8(i + 3) << 24 | u8(i) << 16 | u8(i + 1) << 8 | u8(i + 2));
  return p;
}

class SpriteRuntime : public FileAreaTest {
 protected:
  void SetUp() override {
    FileAreaTest::SetUp();
    Error_State().dialog_enabled = false;
    Console_SetEcho(false);
    // The console now writes into a member of this fixture, so TearDown has to clear the capture
    // before the fixture is destroyed.
    Console_SetCapture(&log_);
    for (const char* name : {"strip128.png", "strip130.png", "alpha16.png"}) Put(program_ + name, Fixture(name));
  }
  void TearDown() override {
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
    FileAreaTest::TearDown();
  }
  std::string log_;
};

// Frame f of the sprite equals the strip's columns f * w .. f * w + w - 1.
void ExpectFrames(const CSprite& s, const Picture& strip, int32_t frames, bool opaque, const char* what) {
  // A failed ASSERT in this helper returns from the helper alone; the calling test carries on.
  ASSERT_EQ(s.frame_count, frames) << what;
  ASSERT_EQ(s.bitmaps.size(), static_cast<size_t>(frames)) << what;
  for (int32_t f = 0; f < frames; ++f) {
    const CBitmap32& b = *s.bitmaps[static_cast<size_t>(f)];
    // Checked before the pixels, since the loop below runs x up to the sprite's width.
    ASSERT_EQ(b.GetWidth(), s.width) << what;
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x) {
        // With frames 32 wide, column 5 of frame 2 is strip column 2 * 32 + 5 = 69. When opaque is
        // set, the wanted alpha is forced to 0xFF and the colour is left alone.
        const uint32_t want = strip.At(f * s.width + x, y) | (opaque ? 0xFF000000u : 0);
        ASSERT_EQ(b.At(x, y), want) << what << " frame " << f << " at " << x << "," << y;
      }
  }
}

TEST_F(SpriteRuntime, AddingAStripCutsItIntoFrames) {
  const Picture strip = PillowPixels("strip128.png");
  // Guards the fixture itself: a missing file would give width 0. 128 columns in 4 frames make the
  // width of 32 expected below.
  ASSERT_EQ(strip.w, 128);
  const int32_t a = Sprite_Add("strip128.png", 4, true, false, false, true, 16, 8);
  ASSERT_GE(a, 0) << log_;
  const CSprite* s = Sprite_Data(a);
  EXPECT_EQ(s->width, 32);
  EXPECT_EQ(s->height, 32);
  EXPECT_EQ(s->xorigin, 16);
  // A sprite made at run time has no name of its own and gets one from its slot number.
  EXPECT_EQ(Sprite_GetName(a), "__newsprite" + std::to_string(a));
  ExpectFrames(*s, strip, 4, false, "strip128");
  // Own frames, one texture each.
  EXPECT_GE(s->GetTexture(0), 0);
  // Frames must not share a texture, or each of them would draw the same picture.
  EXPECT_NE(s->GetTexture(0), s->GetTexture(1));

  // 130 wide: frames of 32, the last two columns dropped.
  const int32_t b = Sprite_Add("strip130.png", 4, true, false, false, true, 0, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(Sprite_Data(b)->width, 32);
  ExpectFrames(*Sprite_Data(b), PillowPixels("strip130.png"), 4, false, "strip130");

  // More frames than columns: one-pixel frames, never empty ones.
  const int32_t c = Sprite_Add("alpha16.png", 40, true, false, false, true, 0, 0);
  ASSERT_GE(c, 0);
  // 16 / 40 is 0 in whole numbers, so the count is lowered to the 16 columns there are and the
  // width held at 1.
  EXPECT_EQ(Sprite_Data(c)->frame_count, 16);
  EXPECT_EQ(Sprite_Data(c)->width, 1);
}

TEST_F(SpriteRuntime, RemovingTheBackgroundUsesTheStripsBottomLeftPixel) {
  const Picture strip = PillowPixels("strip128.png");
  // The alpha byte is masked off, so pixels are matched against the key by colour alone.
  const uint32_t key = strip.At(0, strip.h - 1) & 0xFFFFFFu;
  // The second of the four flags turns the removal on; the other tests that add with Sprite_Add
  // pass false there.
  const int32_t a = Sprite_Add("strip128.png", 4, true, true, false, true, 0, 0);
  ASSERT_GE(a, 0);
  const CSprite* s = Sprite_Data(a);
  for (int32_t f = 0; f < 4; ++f)
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 32; ++x) {
        // One key serves the whole strip: frames 1 to 3 are compared with the strip's corner
        // pixel, not with their own bottom-left pixels.
        const bool keyed = (strip.At(f * 32 + x, y) & 0xFFFFFFu) == key;
        ASSERT_EQ(s->bitmaps[static_cast<size_t>(f)]->At(x, y) >> 24, keyed ? 0u : 0xFFu) << f << ":" << x << "," << y;
      }
  // Precise and transparent: masks from the opaque pixels, and a box around them.
  ASSERT_TRUE(s->masks_made);
  EXPECT_EQ(s->bbox_left, 2);  // frame 0's box starts at column 2
  EXPECT_EQ(s->bbox_top, 4);
  // The pose's box, -100 to 100, holds both points tested, so it can't be what tells (2, 4) from
  // (0, 0). The answer has to come from the sprite.
  const CollisionPose at_origin{0, {-100, -100, 100, 100}, 0, 0, 1, 1, 0};
  EXPECT_TRUE(s->PointCollision(at_origin, 2, 4));
  EXPECT_FALSE(s->PointCollision(at_origin, 0, 0));
}

TEST_F(SpriteRuntime, AlphaFormsKeepTheImagesAlpha) {
  const Picture pic = PillowPixels("alpha16.png");
  const int32_t a = Sprite_AddAlpha("alpha16.png", 2, true, true, 0, 0);
  ASSERT_GE(a, 0);
  // Compares whole words, alpha included, so lost or forced alpha fails here. 16 columns in 2
  // frames make each frame 8 wide.
  ExpectFrames(*Sprite_Data(a), pic, 2, false, "alpha16");
  // Without removal and without the alpha form, the image's own alpha stays too.
  const int32_t b = Sprite_Add("alpha16.png", 2, true, false, false, true, 0, 0);
  ExpectFrames(*Sprite_Data(b), pic, 2, false, "alpha16 add");
}

TEST_F(SpriteRuntime, NamesThatMissOrLeaveTheFoldersFail) {
  const int32_t before = Sprite_Count();
  // A good image outside the program folder: "../outside.png" has to fail for its path, as its
  // content would decode.
  Put(root_.path() + "/outside.png", Fixture("strip128.png"));
  // Cut to 100 bytes, the file still starts with a PNG signature, so it fails in the middle of
  // decoding, while text.png fails at its first bytes.
  Put(program_ + "broken.png", Fixture("strip128.png").substr(0, 100));
  Put(program_ + "text.png", "not an image");
  struct Case {
    const char* name;
  } cases[] = {{"missing.png"},  {"../outside.png"}, {"broken.png"},   {"text.png"},
               {""},             {"/etc/passwd"},    {"file:///etc/passwd"}, {"ftp://x/a.png"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Sprite_Add(c.name, 1, true, false, false, true, 0, 0), -1) << c.name;
    EXPECT_EQ(Sprite_AddAlpha(c.name, 1, true, true, 0, 0), -1) << c.name;
    EXPECT_EQ(Sprite_Count(), before) << c.name << ": a failed add keeps no slot";
    // Backgrounds differ from sprites here: a file that is found but can't be decoded still takes
    // a slot, and only a name that can't be opened gives -1.
    EXPECT_EQ(Background_Add(c.name, false, false, false) >= 0, std::string(c.name) == "broken.png" ||
                                                                    std::string(c.name) == "text.png")
        << c.name;  // an undecodable file still makes an (empty) background
  }
  EXPECT_EQ(Sprite_Add(nullptr, 1, true, false, false, true, 0, 0), -1);
  EXPECT_FALSE(Sprite_Replace(-1, "strip128.png", 1, true, false, false, true, 0, 0));
  // The count is one past the last index. Both bad indices come with a good file name, so the
  // index alone is what fails.
  EXPECT_FALSE(Sprite_Replace(Sprite_Count(), "strip128.png", 1, true, false, false, true, 0, 0));
}

TEST_F(SpriteRuntime, TheSaveAreaIsReadBeforeTheProgramFolder) {
  // Two different images under one name: a width of 16 means the save area's copy was read, 128
  // the program folder's.
  Put(save_ + "strip128.png", Fixture("alpha16.png"));
  const int32_t a = Sprite_Add("strip128.png", 1, true, false, false, true, 0, 0);
  ASSERT_GE(a, 0);
  EXPECT_EQ(Sprite_Data(a)->width, 16);
  // strip130.png exists only in the program folder, so the search goes on there when the save area
  // has no such file. 130 / 2 = 65 columns per frame.
  ASSERT_TRUE(Sprite_Replace(a, "strip130.png", 2, true, false, false, true, 0, 0));
  EXPECT_EQ(Sprite_Data(a)->width, 65);
  EXPECT_EQ(Sprite_Data(a)->index, a);
}

TEST_F(SpriteRuntime, DuplicateMergeAndSaveAStripBack) {
  const int32_t a = Sprite_Add("strip128.png", 4, true, false, false, true, 0, 0);
  const int32_t b = Sprite_Add("alpha16.png", 2, true, false, false, true, 0, 0);
  ASSERT_GE(b, 0);
  const int32_t copy = Sprite_Duplicate(a);
  ASSERT_GE(copy, 0);
  ExpectFrames(*Sprite_Data(copy), PillowPixels("strip128.png"), 4, false, "duplicate");
  // The duplicate carries its own slot number, not the one copied along from its source.
  EXPECT_EQ(Sprite_Data(copy)->index, copy);

  // Merging stretches the other's frames to this sprite's size.
  Sprite_Data(copy)->Merge(*Sprite_Data(b));
  const CSprite* m = Sprite_Data(copy);
  // Merging appends: the copy's 4 frames stay in front and the other sprite's 2 follow as frames 4
  // and 5.
  ASSERT_EQ(m->frame_count, 6);
  const Picture small = PillowPixels("alpha16.png");
  // Frame 5 is alpha16's second frame, an 8x4 piece starting at column 8, stretched to 32x32 by
  // taking the nearest lower pixel. For x = 31, 31 * 8 / 32 = 7 gives column 15; for y = 31, 31 *
  // 4 / 32 = 3.
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x)
      ASSERT_EQ(m->bitmaps[5]->At(x, y), small.At(8 + x * 8 / 32, y * 4 / 32)) << x << "," << y;

  ASSERT_TRUE(Sprite_SaveStrip(copy, "saved/strip.png"));
  // The saved strip is 6 * 32 = 192 wide, so the same count of 6 cuts it back into frames of 32.
  const int32_t back = Sprite_Add("saved/strip.png", 6, true, false, false, true, 0, 0);
  ASSERT_GE(back, 0);
  // PNG loses nothing, so each frame must return word for word, with its alpha.
  for (int32_t f = 0; f < 6; ++f)
    EXPECT_EQ(Sprite_Data(back)->bitmaps[static_cast<size_t>(f)]->Pixels(), m->bitmaps[static_cast<size_t>(f)]->Pixels())
        << f;
  // Writing is held to the allowed folders just as reading is.
  EXPECT_FALSE(Sprite_SaveStrip(copy, "../escape.png"));
}

TEST_F(SpriteRuntime, MergingWithoutOwnFramesIsARuntimeError) {
  // Built by hand to look like a sprite from a container: its frame is a page item index and it
  // has no bitmaps, which Merge needs on both sides.
  CSprite container_like;
  container_like.frame_count = 1;
  container_like.tpe_items = {0};
  const int32_t a = Sprite_Add("strip128.png", 4, true, false, false, true, 0, 0);
  CSprite* s = Sprite_Data(a);
  s->Merge(container_like);
  // The refused merge leaves the frame count as it was; the same is checked below for the other
  // direction.
  EXPECT_EQ(s->frame_count, 4);
  EXPECT_NE(log_.find("sprite_merge() requires the source sprite to have been duplicated"), std::string::npos)
      << log_;
  container_like.Merge(*s);
  EXPECT_NE(log_.find("sprite_merge() requires the destination sprite to have been duplicated"), std::string::npos);
  EXPECT_EQ(container_like.frame_count, 1);
}

TEST_F(SpriteRuntime, BackgroundsFromFilesColoursAndGradients) {
  const Picture pic = PillowPixels("alpha16.png");
  // Without removal a background keeps the image's own pixels.
  const int32_t a = Background_Add("alpha16.png", false, false, false);
  ASSERT_GE(a, 0);
  const CBackground* bg = Background_Data(a);
  ASSERT_TRUE(bg->bitmap && bg->bitmap->Valid());
  EXPECT_EQ(bg->width, 16);
  // alpha16's pixels have varied alpha to lose, so equality with the whole picture covers alpha as
  // well as colour.
  EXPECT_EQ(bg->bitmap->Pixels(), pic.px);
  EXPECT_EQ(Background_GetName(a), "__newbackground" + std::to_string(a));
  const int32_t copy = Background_Duplicate(a);
  EXPECT_EQ(Background_Data(copy)->bitmap->Pixels(), pic.px);
  // Colours given by scripts keep red in the low byte, so 0x0000FF is red and becomes 0xFFFF0000
  // in the bitmap. 3 x 2 makes the 6 pixels expected.
  Background_Data(copy)->CreateColour(3, 2, 0x0000FF, false);
  EXPECT_EQ(Background_Data(copy)->bitmap->Pixels(), std::vector<uint32_t>(6, 0xFFFF0000u));
  Background_Data(copy)->SetAlphaFrom(*Background_Data(a));
  // The new alpha is the plain average of the source's channels: (0 + 0 + 255) / 3 = 85.
  EXPECT_EQ(Background_Data(copy)->bitmap->At(0, 0) >> 24, 0xFFu / 3);  // grey of alpha16's pure blue
  // The first argument is the target: slot a takes on the copy's width of 3.
  ASSERT_TRUE(Background_Assign(a, copy));
  EXPECT_EQ(Background_Data(a)->width, 3);
  EXPECT_FALSE(Background_Assign(a, 999));
  // A background without a bitmap has nowhere to put alpha, so the call reports an error instead.
  CBackground empty;
  empty.SetAlphaFrom(*Background_Data(a));
  EXPECT_NE(log_.find("Both bitmaps need to be duplicated first"), std::string::npos);
  // The alpha form of a background keeps alpha and still removes the key colour.
  const int32_t keyed = Background_AddAlpha("alpha16.png", false);
  ASSERT_GE(keyed, 0);
  const uint32_t key = pic.At(0, pic.h - 1) & 0xFFFFFFu;
  // Both rules in one check: a pixel of the key colour gets alpha 0 whatever it had, and the
  // others keep the image's alpha.
  for (int32_t y = 0; y < pic.h; ++y)
    for (int32_t x = 0; x < pic.w; ++x)
      EXPECT_EQ(Background_Data(keyed)->bitmap->At(x, y) >> 24,
                (pic.At(x, y) & 0xFFFFFFu) == key ? 0u : pic.At(x, y) >> 24) << x << "," << y;
  // Larger than a texture: a red placeholder of the clamped size.
  CBackground big;
  // One column over the limit of 4096. The pixels are green, so the red read back below can only
  // be the placeholder.
  std::vector<uint32_t> px(4097 * 2, 0xFF00FF00u);
  big.CreateFromPixels(px.data(), 4097, 2, false, false, false, true);
  EXPECT_EQ(big.width, 4096);
  EXPECT_EQ(big.bitmap->At(0, 0), 0xFFFF0000u);
  EXPECT_NE(log_.find("exceeds maximum texture size of 4096"), std::string::npos);
}

}  // namespace
