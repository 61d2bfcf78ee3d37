// The texture built-ins of the graphic family: registration, the texture
// values of sprites, backgrounds and fonts (page-item handles 0x100000 + the
// item's index, or texture indices) with their uvs, the existence messages,
// the texture queries and the sampler and stage switches.
#include <cmath>
#include <vector>

#include "../Graphics/GraphicsTestUtil.h"
#include "Background/Background.h"
#include "BuiltinCall.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Font/Font.h"
#include "Function/Function_Graphic.h"
#include "Function/Function_GraphicTexture.h"
#include "Graphics/Batcher.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Display.h"
#include "Graphics/Draw.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"
#include "Run/GameData.h"
#include "Run/Instance.h"
#include "Sprite/Sprite.h"

namespace builtintest {
namespace {

// Items 0 to 4: five 32 x 32 frames side by side from (64, 0); item 5 a
// background of 64 x 32 at (0, 64); item 6 a font's glyph page at (128, 128).
constexpr uint32_t kItemOffsets[] = {8, 48, 88, 128, 168, 208, 248};

// What one built-in call left behind, copied out so that it outlives the script value. For an
// array, cells holds row 0; for any other result it holds that one real, so cells.at(0) also reads
// a plain number.
struct ArrayResult {
  bool is_array = false;
  int32_t rows = 0, refcount = 0;
  std::vector<double> cells;
  bool error = false;
  std::string message;
};

// Sets up resources whose expected values follow from their indices: frame n of sprite 2 is item
// n, background 0 is item 5 and the font is item 6, while sprites 0 and 1 and background 1 have
// textures of their own. The tests use the literal ids 0 to 3, so SetUp asserts each sprite and
// background id as it is created.
class GraphicTexture : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    int32_t id;
    // Registers the family just when a lookup fails, so a test that runs after another one in the
    // same process does not register it twice.
    if (!Function_Find("draw_point", &id)) InitGraphicFunctions();
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 64, 48));
    // At 256 x 256 the item edges divide into exact binary fractions (64 / 256 = 0.25), which lets
    // the uv test compare doubles with plain equality.
    page_ = Texture_Create(256, 256, false);
    ASSERT_GE(page_, 0);
    const int16_t page = static_cast<int16_t>(page_);
    GameData& data = LoadGame_Data();
    // tpag_offsets and tpag run in parallel, seven entries each; adding an item means extending
    // both. Both are replaced here, so items changed by an earlier test do not carry over.
    data.tpag_offsets.assign(std::begin(kItemOffsets), std::end(kItemOffsets));
    data.tpag.clear();
    // Frame i starts at x = 64 + 32 * i, so the last one covers 192 to 224 and stays inside the
    // page.
    for (int16_t i = 0; i < 5; ++i)
      data.tpag.push_back({static_cast<int16_t>(64 + 32 * i), 0, 32, 32, 0, 0, 32, 32, 32, 32, page});
    data.tpag.push_back({0, 64, 64, 32, 0, 0, 64, 32, 64, 32, page});
    data.tpag.push_back({128, 128, 100, 50, 0, 0, 100, 50, 100, 50, page});

    // Sprites 0 and 1 own a texture each; sprite 2 has five frames on the page.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Sprite_CreateEmpty(), i);
    for (int i = 0; i < 2; ++i) {
      // These textures belong to a single sprite and have no page item, so the built-ins are
      // expected to give the plain texture index and the full 0 to 1 rectangle.
      own_[i] = Texture_Create(16, 16, false);
      CSprite* s = Sprite_Data(i);
      s->frame_count = 1;
      s->textures = {own_[i]};
    }
    CSprite* paged = Sprite_Data(2);
    paged->frame_count = 5;
    // The items are in frame order, which is why the tests can expect handle + frame directly.
    paged->tpe_items = {0, 1, 2, 3, 4};
    // Sprite 3 has no frames.
    ASSERT_EQ(Sprite_CreateEmpty(), 3);
    Sprite_Data(3)->frame_count = 0;

    ASSERT_EQ(Background_CreateEmpty(), 0);
    Background_Data(0)->tpe_item = 5;
    ASSERT_EQ(Background_CreateEmpty(), 1);
    own_back_ = Texture_Create(16, 16, false);
    Background_Data(1)->texture = own_back_;

    // The font is built from sprite 0, so it has to come after the sprites. Its page item is then
    // set to 6 by hand, giving the font lookups a known rectangle.
    font_ = Font_AddSpriteExt(0, "A", false, 0);
    ASSERT_GE(font_, 0);
    Font_Data(font_)->page_item = 6;
  }
  void TearDown() override {
    // The resources free their textures while the device still holds them.
    Sprite_DeleteAll();
    Background_DeleteAll();
    Graphics_Release();
    Display_SetHost(nullptr);
    BuiltinTest::TearDown();
  }
  // A call with a calling instance; the result starts as real 0.
  ArrayResult CallArray(const char* name, std::vector<GameValue> args, Instance* self = nullptr) {
    ArrayResult out;
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    // Clears any earlier error so that the flag read after the call belongs to this call alone;
    // the dialog is turned off so that an expected error does not open one.
    Error_Reset();
    Error_State().dialog_enabled = false;
    std::vector<GameValue*> pointers;
    // The built-in takes pointers to the values, which point into args; args must not grow or
    // shrink until the call is over.
    for (GameValue& v : args) pointers.push_back(&v);
    GameValue result{};
    Function_CallBuiltin(id, self, nullptr, &result, static_cast<int>(args.size()), pointers.data());
    // The array pointer is tested along with the kind, since the branch below dereferences it.
    out.is_array = result.IsArray() && result.arr;
    if (out.is_array) {
      out.rows = result.arr->row_count;
      out.refcount = result.arr->refcount;
      const GameArrayRow& row = result.arr->rows[0];
      for (int32_t i = 0; i < row.length; ++i) {
        EXPECT_TRUE(row.items[i].IsReal()) << name << " cell " << i;
        out.cells.push_back(row.items[i].Real());
      }
    } else {
      out.cells.push_back(result.Real());
    }
    // The error state is read, and its text copied into a string, before Error_Reset below clears
    // it. The cells were likewise copied before the result is freed.
    out.error = Error_State().occurred;
    if (out.error && Error_State().last_text) out.message = Error_State().last_text;
    Value_Free(&result);
    for (GameValue& v : args) Value_Free(&v);
    Error_Reset();
    return out;
  }
  RecordingHost host_;
  int32_t page_ = -1;
  int32_t own_[2] = {-1, -1};
  int32_t own_back_ = -1;
  int32_t font_ = -1;
};

TEST_F(GraphicTexture, SpriteTexturesAreHandlesOfTheirFramesItems) {
  Instance self;
  // A fraction above one half tells rounding down from rounding to nearest: 3.7 must select frame
  // 3, where nearest would give 4.
  self.image_index = 3.7f;
  struct Case {
    double sprite, image;
    Instance* self;
    double texture;
  };
  // Results are compared as doubles, so the base is converted once and the item index added to it.
  const double handle = static_cast<double>(kPageItemBase);
  const Case cases[] = {
      {2, 0, nullptr, handle},
      {2, 2.5, nullptr, handle + 2},  // halves to even
      {2, 3.5, nullptr, handle + 4},
      {2, 7, nullptr, handle + 2},    // modulo the frame count
      {2, -1, &self, handle + 3},     // the caller's frame, rounded down
      {2, -0.4, &self, handle},       // -0.4 rounds to 0: not negative
      {2, -1, nullptr, handle + 4},   // no caller: counts back from the last frame
      {1.6, 0, nullptr, handle},  // the sprite rounded, not truncated
      {1.4, 0, nullptr, static_cast<double>(own_[1])},
      {0, 0, nullptr, static_cast<double>(own_[0])},
      {3, 0, nullptr, -1},            // no frames
  };
  for (const Case& c : cases) {
    const ArrayResult r = CallArray("sprite_get_texture", {R(c.sprite), R(c.image)}, c.self);
    EXPECT_FALSE(r.error) << c.sprite << " " << c.image;
    EXPECT_EQ(r.cells.at(0), c.texture) << c.sprite << " " << c.image;
  }
  // A handle is never a texture index; an own texture is one.
  EXPECT_EQ(Call("texture_exists", {R(handle)}).real, 0);
  EXPECT_EQ(Call("texture_exists", {R(own_[0])}).real, 1);
  EXPECT_EQ(Call("background_get_texture", {R(0)}).real, handle + 5);
  EXPECT_EQ(Call("background_get_texture", {R(1)}).real, own_back_);
  EXPECT_EQ(Call("font_get_texture", {R(font_)}).real, handle + 6);
}

TEST_F(GraphicTexture, UvsAreTheItemsRectangleOnItsPage) {
  // The uvs are left, top, right, bottom, each edge divided by the page size. Background 0's item
  // at (0, 64), 64 x 32, gives 0, 64 / 256 = 0.25, 64 / 256 = 0.25 and 96 / 256 = 0.375. The
  // second argument picks a sprite's frame; the 99 passed for a background must change nothing.
  struct Case {
    const char* name;
    double index, second;
    std::vector<double> uvs;
  } const cases[] = {
      {"sprite_get_uvs", 2, 0, {0.25, 0, 0.375, 0.125}},
      {"sprite_get_uvs", 2, 1.5, {0.375 + 0.125, 0, 0.375 + 0.25, 0.125}},  // frame 2
      {"sprite_get_uvs", 0, 0, {0, 0, 1, 1}},                                // an own texture
      {"background_get_uvs", 0, 99, {0, 0.25, 0.25, 0.375}},
      {"background_get_uvs", 1, 0, {0, 0, 1, 1}},
      {"font_get_uvs", static_cast<double>(font_), 0, {0.5, 0.5, 228.0 / 256, 178.0 / 256}},
  };
  for (const Case& c : cases) {
    const ArrayResult r = CallArray(c.name, {R(c.index), R(c.second)});
    EXPECT_FALSE(r.error) << c.name << " " << c.index;
    // Checked before the cells are compared, because a plain real result fills cells as well.
    ASSERT_TRUE(r.is_array) << c.name << " " << c.index;
    EXPECT_EQ(r.rows, 1) << c.name;
    EXPECT_EQ(r.refcount, 1) << c.name;
    EXPECT_EQ(r.cells, c.uvs) << c.name << " " << c.index << " " << c.second;
  }
  // The page size is the device texture's, not the image's: 100 pixels lie
  // on a texture of 128.
  const int32_t odd = Texture_Create(100, 100, false);
  ASSERT_GE(odd, 0);
  ASSERT_EQ(Texture_Get(odd)->Width(), 128);
  // Moves the font's item onto the new page at x = 3. Its width stays 100, so the right edge is
  // 103 and the expected values are 3 / 128 and 103 / 128. Just the horizontal cells are checked,
  // as the item's y is left alone.
  LoadGame_Data().tpag[6].page = static_cast<int16_t>(odd);
  LoadGame_Data().tpag[6].x = 3;
  const ArrayResult r = CallArray("font_get_uvs", {R(font_), R(0)});
  ASSERT_EQ(r.cells.size(), 4u);
  EXPECT_EQ(r.cells[0], 3.0 / 128);
  EXPECT_EQ(r.cells[2], 103.0 / 128);
}

TEST_F(GraphicTexture, MissingResourcesAreReportedAndSetNoResult) {
  struct Case {
    const char* name;
    double index;
    const char* message;
  } const cases[] = {
      {"sprite_get_texture", 99, "Trying to get texture from non-existing sprite."},
      {"sprite_get_uvs", -1, "Trying to get texture from non-existing sprite."},
      {"background_get_texture", 5, "Trying to get texture from non-existing background."},
      {"background_get_uvs", std::nan(""), "Trying to get texture from non-existing background."},
      {"font_get_texture", 42, "trying to get texture from non-existing font"},
      {"font_get_uvs", -3, "trying to get texture from non-existing font"},
  };
  for (const Case& c : cases) {
    // Every row gets the same two arguments, including the built-ins that look at the index alone.
    const CallResult r = Call(c.name, {R(c.index), R(0)});
    EXPECT_TRUE(r.error) << c.name;
    EXPECT_FALSE(r.fatal) << c.name;
    EXPECT_EQ(r.message, c.message) << c.name;
    // A real 0 together with the error shows that the failed lookup left no array or handle in the
    // result.
    EXPECT_EQ(r.kind, static_cast<uint32_t>(VALUE_REAL)) << c.name;
    EXPECT_EQ(r.real, 0) << c.name;
  }
}

TEST_F(GraphicTexture, QueriesOfValuesThatNameNoTexture) {
  const double handle = static_cast<double>(kPageItemBase);
  // An index that was valid until the free, so the loop covers a released slot as well as numbers
  // that were not handed out, negatives and NaN.
  const int32_t freed = Texture_Create(8, 8, false);
  Texture_Free(freed);
  for (double bad : {handle, 5000.0, -1.0, static_cast<double>(freed), std::nan("")}) {
    EXPECT_EQ(Call("texture_exists", {R(bad)}).real, 0) << bad;
    EXPECT_EQ(Call("texture_get_width", {R(bad)}).real, 1) << bad;
    EXPECT_EQ(Call("texture_get_height", {R(bad)}).real, 1) << bad;
    EXPECT_FALSE(Call("texture_preload", {R(bad)}).error) << bad;
    EXPECT_FALSE(Call("texture_set_priority", {R(bad), R(3)}).error) << bad;
  }
  // The index is rounded: page_ + 0.4 still names the page.
  EXPECT_EQ(Call("texture_exists", {R(page_ + 0.4)}).real, 1);
  EXPECT_EQ(Call("texture_get_width", {R(page_)}).real, static_cast<double>(Texture_GetWidth(page_)));
}

TEST_F(GraphicTexture, SamplerSwitchesReachEveryStageOrOne) {
  // Reads one entry of the sampler table, laid out as four kinds per stage: stage 2, kind 1 is
  // entry 2 * 4 + 1 = 9.
  auto entry = [](int stage, int kind) { return SamplerState_Requested(static_cast<uint32_t>(stage * 4 + kind)); };
  // Filtering is kinds 0 and 1 (0 linear, 1 point); addressing kinds 2 and 3 (0 wrap, 1 clamp).
  struct Case {
    const char* name;
    std::vector<double> args;
    // A switch writes two neighbouring kinds, this one and the next: 0 and 1 for filtering, 2 and
    // 3 for addressing.
    int first_kind;
    int stage;  // -1: all stages; 8 and up: none
    uint32_t value;
  } const cases[] = {
      {"texture_set_interpolation", {1}, 0, -1, 0},
      {"texture_set_interpolation", {0.49999999}, 0, -1, 0},  // 0.5 in single precision
      {"texture_set_interpolation", {0.4}, 0, -1, 1},
      {"texture_set_interpolation_ext", {2.5, 1}, 0, 2, 0},
      {"texture_set_interpolation_ext", {7, 1}, 0, 7, 0},
      {"texture_set_interpolation_ext", {8, 1}, 0, 8, 0},
      {"texture_set_interpolation_ext", {-1, 1}, 0, 8, 0},
      {"texture_set_repeat", {1}, 2, -1, 0},
      {"texture_set_repeat", {0}, 2, -1, 1},
      {"texture_set_repeat_ext", {3, 1}, 2, 3, 0},
      {"texture_set_repeat_ext", {8, 1}, 2, 8, 0},
  };
  for (const Case& c : cases) {
    // Every stage the opposite way first.
    Graphics_SetInterpolation(c.value != 0);
    Graphics_SetTextureRepeat(c.value != 0);
    // The stored values are inverted: switching on stores 0 and off stores 1. Expecting 0
    // therefore starts from everything off, stored as 1, so a stage that was not reached still
    // shows 1.
    const uint32_t before = c.value ^ 1;
    std::vector<GameValue> args;
    for (double d : c.args) args.push_back(R(d));
    Call(c.name, std::move(args));
    for (int stage = 0; stage < kTextureStages; ++stage) {
      // A case with stage 8 matches no pass of this loop, so all the stages must keep their
      // earlier value; that is how the out-of-range arguments 8 and -1 are checked.
      const bool reached = c.stage == -1 || c.stage == stage;
      for (int kind = c.first_kind; kind < c.first_kind + 2; ++kind)
        EXPECT_EQ(entry(stage, kind), reached ? c.value : before) << c.name << " stage " << stage;
    }
  }
}

TEST_F(GraphicTexture, BlendingFlushesTheBatchFirst) {
  // Empties the batch and the record first, so that the single draw counted at the end can come
  // from the point alone.
  Graphics_Flush();
  host_.device->draws.clear();
  Graphics_SetColour(0xFFFFFF);
  Draw_Point(3, 3);
  // The point is still waiting in the batch. It has to be sent before blending changes, or it
  // would be drawn with the new state instead of the one it was issued under.
  EXPECT_TRUE(host_.device->draws.empty());
  Call("texture_set_blending", {R(0)});
  EXPECT_EQ(host_.device->draws.size(), 1u);
}

// Starts from a value that already holds a string, so the call has to replace existing content. It
// needs no display or textures, hence a plain test without the fixture.
TEST(GraphicTextureArrays, CreateFromRealsMakesOneOwnedRow) {
  GameValue result = Value_String("old");
  const double reals[] = {1.5, -2, 0, 7};
  Array_CreateFromReals(result, 4, reals);
  ASSERT_TRUE(result.IsArray());
  ASSERT_NE(result.arr, nullptr);
  EXPECT_EQ(result.arr->refcount, 1);
  EXPECT_EQ(result.arr->row_count, 1);
  // The array records the address of the value it was made for, so the check holds for this very
  // variable and not for a copy of it.
  EXPECT_EQ(result.arr->owner, &result);
  ASSERT_EQ(result.arr->rows[0].length, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(result.arr->rows[0].items[i].IsReal());
    EXPECT_EQ(result.arr->rows[0].items[i].Real(), reals[i]);
  }
  Value_Free(&result);
}

}  // namespace
}  // namespace builtintest
