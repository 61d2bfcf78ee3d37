// The game's own container through the runner's loader: every sprite and
// background the tools' reader finds is there with its size, frames, masks and
// page items, and name lookups reach the first and the last of each.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "Background/Background.h"
#include "Graphics/TextureTable.h"
#include "LoaderTest.h"
#include "Sprite/Sprite.h"
#include "TestUtil.h"
#include "libcontainer/ContainerReader.h"

namespace {

// Reads the same container bytes twice, once with the tools' reader into a JSON description and
// once with the runner's loader, and compares the two record by record. The set-up fills the bytes
// and the description; each test then calls Load itself before it asks the sprite or background
// tables anything. The description is the expected side throughout, so a record's position in its
// JSON array must equal its index in the runner's table.
class GameImages : public testutil::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    Sprite_InstallLoader();
    const std::string file = testutil::ReadFile(testutil::BuildDir() + "/game/tindral.win");
    bytes_.assign(file.begin(), file.end());
    ASSERT_FALSE(bytes_.empty());
    std::string error;
    ASSERT_TRUE(container::Container_Read(bytes_.data(), bytes_.size(), {}, &desc_, nullptr, error)) << error;
  }
  // Runs even when a fatal assertion stops SetUp early, so the description may still be null here.
  void TearDown() override {
    if (desc_) json_object_put(desc_);
    LoaderTest::TearDown();
  }
  // The array is borrowed from desc_ and must not be released by the caller. A missing tag fails
  // the test without stopping it and yields null.
  json_object* Chunk(const char* tag) const {
    json_object* list = nullptr;
    EXPECT_TRUE(json_object_object_get_ex(desc_, tag, &list)) << tag;
    return list;
  }
  // A missing key gives -1, which no real size or item index equals, so the caller's comparison
  // fails instead of passing on a default.
  static int Int(json_object* record, const char* key) {
    json_object* v = nullptr;
    return json_object_object_get_ex(record, key, &v) ? json_object_get_int(v) : -1;
  }
  static std::string Name(json_object* record) {
    json_object* v = nullptr;
    return json_object_object_get_ex(record, "name", &v) ? json_object_get_string(v) : "";
  }

  std::vector<uint8_t> bytes_;
  json_object* desc_ = nullptr;
};

TEST_F(GameImages, EverySpriteLoadsWithItsFramesAndMasks) {
  ASSERT_TRUE(Load(bytes_)) << log_;
  json_object* sprites = Chunk("SPRT");
  const int n = static_cast<int>(json_object_array_length(sprites));
  // At least two records are needed for the first and last name lookups below to test different
  // entries.
  ASSERT_GT(n, 1);
  ASSERT_EQ(Sprite_Count(), n);
  for (int i = 0; i < n; ++i) {
    json_object* record = json_object_array_get_idx(sprites, i);
    SCOPED_TRACE(Name(record));
    const CSprite* s = Sprite_Data(i);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, Int(record, "width"));
    EXPECT_EQ(s->height, Int(record, "height"));
    json_object* frames = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(record, "frames", &frames));
    const int count = static_cast<int>(json_object_array_length(frames));
    EXPECT_EQ(s->frame_count, count);
    // Each frame is its page item, handed out as a handle.
    for (int f = 0; f < count; ++f)
      EXPECT_EQ(s->GetTexture(f), kTexturePageHandleBase + json_object_get_int(json_object_array_get_idx(frames, f)));
    json_object* masks = nullptr;
    // Masks are compared only for sprites whose record carries them; the others pass without a
    // check.
    if (json_object_object_get_ex(record, "masks", &masks)) {
      ASSERT_TRUE(s->masks_made);
      EXPECT_EQ(s->masks.size(), json_object_array_length(masks));
    }
  }
  const std::string first = Name(json_object_array_get_idx(sprites, 0));
  const std::string last = Name(json_object_array_get_idx(sprites, n - 1));
  EXPECT_EQ(Sprite_Find(first.c_str()), 0);
  EXPECT_EQ(Sprite_Find(last.c_str()), n - 1);
  EXPECT_STREQ(Sprite_GetName(n - 1), last.c_str());
  EXPECT_EQ(Sprite_Find("sprNoSuchSprite"), -1);
}

TEST_F(GameImages, EveryBackgroundTakesItsPageItem) {
  ASSERT_TRUE(Load(bytes_)) << log_;
  json_object* backgrounds = Chunk("BGND");
  json_object* items = Chunk("TPAG");
  const int n = static_cast<int>(json_object_array_length(backgrounds));
  ASSERT_GT(n, 1);
  ASSERT_EQ(Background_Count(), n);
  for (int i = 0; i < n; ++i) {
    json_object* record = json_object_array_get_idx(backgrounds, i);
    SCOPED_TRACE(Name(record));
    const CBackground* b = Background_Data(i);
    ASSERT_NE(b, nullptr);
    const int item = Int(record, "tpag");
    // Also stops on the -1 of a missing key, before the value is used as an array index.
    ASSERT_GE(item, 0);
    // A page item: x, y, w, h, target x, y, w, h, bound w, h, page. The
    // background is as large as the item's bounding size.
    json_object* entry = json_object_array_get_idx(items, item);
    // Counting from 0 in the order above, the bound width is entry 8 and the bound height entry 9.
    EXPECT_EQ(b->width, json_object_get_int(json_object_array_get_idx(entry, 8)));
    EXPECT_EQ(b->height, json_object_get_int(json_object_array_get_idx(entry, 9)));
    EXPECT_EQ(b->GetTexture(), kTexturePageHandleBase + item);
  }
  const std::string first = Name(json_object_array_get_idx(backgrounds, 0));
  const std::string last = Name(json_object_array_get_idx(backgrounds, n - 1));
  EXPECT_EQ(Background_Find(first.c_str()), 0);
  EXPECT_EQ(Background_Find(last.c_str()), n - 1);
}

}  // namespace
