// Sprites and backgrounds added or replaced from a URL served on loopback: the
// empty resource at once, the image-loaded event's map, the pixels once the
// download completes, and the failures that leave the resource empty.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "../IO/FileArea.h"
#include "Async/AsyncRequest.h"
#include "Async/HttpTransport.h"
#include "Background/Background.h"
#include "Base/Console.h"
#include "Sprite/Sprite.h"
#include "Support/DataStructures.h"

namespace {

// Raw bytes of a fixture; a file that can't be opened gives an empty string.
std::string UrlFixture(const std::string& name) {
  std::ifstream in(std::string(TINDRAL_SOURCE_DIR) + "/tests/Sprite/fixtures/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Pillow's RGBA pixels of a fixture (its .rgba file) as 0xAARRGGBB words.
std::vector<uint32_t> UrlPillowPixels(const std::string& name, int32_t* w) {
  // When the data is too short, *w is left untouched, so callers start it at 0 and assert the
  // width before they index the pixels.
  const std::string data = UrlFixture(name + ".rgba");
  std::vector<uint32_t> px;
  if (data.size() < 8) return px;
  // Goes through uint8_t so that a byte of 0x80 or more isn't widened as a negative number.
  auto u8 = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(data[i])); };
  *w = static_cast<int32_t>(u8(0) | u8(1) << 8);
  // The file stores R, G, B, A; the words need alpha on top, so the fourth byte moves to the
  // highest place.
  for (size_t i = 8; i + 3 < data.size(); i += 4) px.push_back(u8(i + 3) << 24 | u8(i) << 16 | u8(i + 1) << 8 | u8(i + 2));
  return px;
}

struct MapValue {
  // Tells which of the two fields below was filled; the other keeps its default.
  bool is_text = false;
  double real = 0;
  std::string text;
};
struct Loaded {
  int32_t event = 0;
  std::map<std::string, MapValue> map;
};

// What the asynchronous phase does with each finished request.
std::vector<Loaded> WaitForLoaded(size_t count) {
  // Stands in for the game's loop: poll, take each finished request, read its map, free it. It
  // gives up after 20 seconds and may then return fewer than count, so callers assert the size
  // before they use an element.
  std::vector<Loaded> out;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (out.size() < count && std::chrono::steady_clock::now() < until) {
    HTTP_Poll();
    // Takes all that have finished, so one round can yield more than count.
    while (AsyncRequest* r = AsyncRequest_TakeFinished()) {
      Loaded l;
      int32_t index = -1;
      // A request without a map still adds an empty entry to the result, so the size counts
      // finished requests and not maps.
      if (r->Result(&index, &l.event) && index >= 0) {
        // The entries are copied out because the map is destroyed right after.
        if (CDS_Map* map = DS_Maps().Get(index))
          map->ForEach([&](const MapEntry* e) {
            MapValue v;
            v.is_text = e->value.IsString();
            if (v.is_text) v.text = e->value.Text();
            else v.real = e->value.real;
            l.map[e->key.Text()] = v;
          });
        // Whoever takes the result also owns its map; left alone, it would stay in the map table
        // after the request is gone.
        DS_DestroyMap(index);
      }
      // A request taken from the queue belongs to the taker, who cleans it up and then deletes it.
      r->CleanUp();
      delete r;
      out.push_back(l);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return out;
}

class SpriteUrl : public FileAreaTest {
 protected:
  void SetUp() override {
    FileAreaTest::SetUp();
    // Keeps a proxy set in the environment from catching the loopback requests.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    web_ = root_.path() + "/web";
    Put(web_ + "/strip.png", UrlFixture("strip128.png"));
    Put(web_ + "/notimage.png", "this is not an image at all");
    for (const char* gif : {"strip87.gif", "strip89.gif"}) Put(web_ + "/" + gif, UrlFixture(gif));
    // The same strip also lies in the program folder, for tests that need a local sprite or a file
    // name that does exist.
    Put(program_ + "strip.png", UrlFixture("strip128.png"));
    // The server writes its port to this file, so no fixed port has to be free. SetUp waits for
    // it, and port 0 means the server did not come up; its log is then printed.
    const std::string port_file = root_.path() + "/port";
    server_ = testutil::Spawn({"/usr/bin/python3", testutil::SourceDir() + "/tests/Sprite/image_server.py", port_file,
                               web_},
                              root_.path() + "/server.log");
    port_ = testutil::WaitForPortFile(port_file, root_.path() + "/server.log");
    ASSERT_NE(port_, 0) << testutil::ReadFile(root_.path() + "/server.log");
  }
  void TearDown() override {
    HTTP_Reset();
    // gtest runs TearDown even after a failed SetUp, and server_ is still -1 if no server was
    // started.
    if (server_ > 0) testutil::EndProcessGroup(server_);
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
    FileAreaTest::TearDown();
  }
  // The path must bring its own leading slash.
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // The sprite's frames are the strip's 32-pixel columns, alpha kept.
  void ExpectStripFrames(const CSprite& s) {
    // Holds the fixed result of cutting strip128.png into 4: pixel (0, 2) of frame 1 is word 2 *
    // 128 + 32 = 288 of the strip.
    int32_t w = 0;
    const std::vector<uint32_t> strip = UrlPillowPixels("strip128.png", &w);
    ASSERT_EQ(w, 128);
    ASSERT_EQ(s.frame_count, 4);
    ASSERT_EQ(s.width, 32);
    ASSERT_EQ(s.height, 32);
    ASSERT_EQ(s.bitmaps.size(), 4u);
    for (int32_t f = 0; f < 4; ++f)
      for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
          ASSERT_EQ(s.bitmaps[static_cast<size_t>(f)]->At(x, y), strip[static_cast<size_t>(y) * w + f * 32 + x])
              << "frame " << f << " at " << x << "," << y;
  }

  std::string log_, web_;
  int server_ = -1;
  int port_ = 0;
};

void ExpectMap(const Loaded& l, const std::string& url, int32_t id, double http_status, double status) {
  EXPECT_EQ(l.event, 60);
  // Exactly four keys: with the size fixed and each one looked up below, an extra key fails too.
  ASSERT_EQ(l.map.size(), 4u);
  // The count is asserted before at() is used, since at() throws on a missing key.
  ASSERT_EQ(l.map.count("filename"), 1u);
  EXPECT_TRUE(l.map.at("filename").is_text);
  EXPECT_EQ(l.map.at("filename").text, url);
  // Numbers in the map are reals, so the id is compared as a double as well.
  for (const auto& [key, want] : {std::pair<const char*, double>{"id", id}, {"http_status", http_status},
                                  {"status", status}}) {
    ASSERT_EQ(l.map.count(key), 1u) << key;
    EXPECT_FALSE(l.map.at(key).is_text) << key;
    EXPECT_EQ(l.map.at(key).real, want) << key;
  }
}

TEST_F(SpriteUrl, AddGivesAnEmptySpriteAtOnceAndItsFramesWithTheEvent) {
  const int32_t before = Sprite_Count();
  const std::string url = Url("/strip.png");
  const int32_t index = Sprite_Add(url.c_str(), 4, true, false, false, true, 7, 3);
  // The slot is taken when the request starts, not when it ends, so the script has a usable index
  // at once.
  ASSERT_EQ(index, before);
  ASSERT_EQ(Sprite_Count(), before + 1);
  const CSprite* s = Sprite_Data(index);
  ASSERT_NE(s, nullptr);
  // Until the data arrives the sprite exists with no frames and a width of 1.
  EXPECT_EQ(s->frame_count, 0);
  EXPECT_EQ(s->width, 1);
  EXPECT_EQ(std::string(Sprite_GetName(index)), "__newsprite" + std::to_string(index));

  const std::vector<Loaded> loaded = WaitForLoaded(1);
  ASSERT_EQ(loaded.size(), 1u) << log_;
  ExpectMap(loaded[0], url, index, 200, 0);
  // The same object is filled in place, so a pointer taken before the download still holds.
  ASSERT_EQ(Sprite_Data(index), s);
  ExpectStripFrames(*s);
  // The origin passed to Sprite_Add is kept through the download and applies to the finished
  // sprite.
  EXPECT_EQ(s->xorigin, 7);
  EXPECT_EQ(s->yorigin, 3);
  EXPECT_EQ(s->index, index);
}

TEST_F(SpriteUrl, ReplaceFillsTheSlotWhenTheDataArrives) {
  const int32_t a = Sprite_Add("strip.png", 1, true, false, false, true, 0, 0);
  ASSERT_GE(a, 0) << log_;
  ASSERT_EQ(Sprite_Data(a)->frame_count, 1);
  const std::string url = Url("/strip.png");
  // False does not mean failure here: the replacement hasn't happened yet, but the request has
  // been started, as the count of 1 below shows.
  EXPECT_FALSE(Sprite_Replace(a, url.c_str(), 4, true, false, false, true, 0, 0));
  // Outside the table nothing is started.
  EXPECT_FALSE(Sprite_Replace(Sprite_Count(), url.c_str(), 4, true, false, false, true, 0, 0));
  // Only the first call counts; the one with an index past the table started no request.
  EXPECT_EQ(AsyncRequest_Count(), 1);

  const std::vector<Loaded> loaded = WaitForLoaded(1);
  ASSERT_EQ(loaded.size(), 1u) << log_;
  ExpectMap(loaded[0], url, a, 200, 0);
  ExpectStripFrames(*Sprite_Data(a));

  // A deleted slot gets the event but not the image.
  Sprite_Delete(a);
  // Replacing a deleted slot first puts an empty sprite there, which is why it exists again on the
  // next line.
  EXPECT_FALSE(Sprite_Replace(a, url.c_str(), 4, true, false, false, true, 0, 0));
  ASSERT_TRUE(Sprite_Exists(a));
  // Deleted a second time, now with the download under way. The event must still come, but the
  // arriving image must not bring the sprite back.
  ASSERT_TRUE(Sprite_Delete(a));
  ASSERT_EQ(WaitForLoaded(1).size(), 1u);
  EXPECT_FALSE(Sprite_Exists(a));
}

TEST_F(SpriteUrl, BackgroundFromAPngServedAsText) {
  const std::string url = Url("/as-text?f=strip.png");
  const int32_t index = Background_Add(url.c_str(), false, false, true);
  ASSERT_GE(index, 0);
  ASSERT_NE(Background_Data(index), nullptr);
  // An empty background is 0 wide and has no bitmap, unlike an empty sprite, whose width is 1.
  EXPECT_EQ(Background_Data(index)->width, 0);
  EXPECT_EQ(Background_Data(index)->bitmap, nullptr);

  const std::vector<Loaded> loaded = WaitForLoaded(1);
  ASSERT_EQ(loaded.size(), 1u) << log_;
  ExpectMap(loaded[0], url, index, 200, 0);
  const CBackground* b = Background_Data(index);
  int32_t w = 0;
  const std::vector<uint32_t> strip = UrlPillowPixels("strip128.png", &w);
  ASSERT_EQ(b->width, 128);
  ASSERT_EQ(b->height, 32);
  ASSERT_NE(b->bitmap, nullptr);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 128; ++x) ASSERT_EQ(b->bitmap->At(x, y), strip[static_cast<size_t>(y) * w + x]);

  // Replacing an empty slot makes its background again first.
  ASSERT_TRUE(Background_Delete(index));
  // Returns false as Sprite_Replace does for a URL, yet the empty background is there at once and
  // gets its width of 128 after the event.
  EXPECT_FALSE(Background_Replace(index, url.c_str(), false, false, true));
  ASSERT_NE(Background_Data(index), nullptr);
  EXPECT_FALSE(Background_Replace(-1, url.c_str(), false, false, true));
  ASSERT_EQ(WaitForLoaded(1).size(), 1u);
  EXPECT_EQ(Background_Data(index)->width, 128);
}

// The body's first bytes choose the reader, whatever the name or content type.
TEST_F(SpriteUrl, GifOfEitherVersionDecodes) {
  for (const char* gif : {"strip87.gif", "strip89.gif"}) {
    const std::string url = Url(std::string("/as-text?f=") + gif);
    const int32_t index = Sprite_Add(url.c_str(), 4, true, false, false, true, 0, 0);
    ASSERT_GE(index, 0);
    const std::vector<Loaded> loaded = WaitForLoaded(1);
    ASSERT_EQ(loaded.size(), 1u) << gif << log_;
    ExpectMap(loaded[0], url, index, 200, 0);
    int32_t w = 0;
    const std::vector<uint32_t> want = UrlPillowPixels(gif, &w);
    ASSERT_EQ(w, 128) << gif;
    const CSprite& s = *Sprite_Data(index);
    ASSERT_EQ(s.frame_count, 4) << gif;
    ASSERT_EQ(s.width, 32) << gif;
    // Counts the transparent pixels, to tell the two GIF versions apart after the loop.
    size_t clear = 0;
    for (int32_t f = 0; f < 4; ++f)
      for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
          const uint32_t p = want[static_cast<size_t>(y) * w + f * 32 + x];
          const uint32_t got = s.bitmaps[static_cast<size_t>(f)]->At(x, y);
          // Alpha must match everywhere, but colour only where the pixel shows: a transparent
          // pixel has no colour that matters, and two readers may leave different ones.
          ASSERT_EQ(got >> 24, p >> 24) << gif << " frame " << f << " at " << x << "," << y;
          if (p >> 24) ASSERT_EQ(got, p) << gif << " frame " << f << " at " << x << "," << y;
          else ++clear;
        }
    // Only the 89a strip names a transparent colour: its key-coloured ground.
    EXPECT_EQ(clear > 0, std::string(gif) == "strip89.gif") << gif;
  }
}

TEST_F(SpriteUrl, FailedDownloadsLeaveTheResourceEmptyAndStillRaiseTheEvent) {
  struct Case {
    const char* path;
    double http_status, status;
    // Set when the body was handed to the image reader and refused. With a 404 the body isn't
    // decoded, so nothing is logged.
    bool decode_failure_logged;
  } cases[] = {
      {"/nothere.png", 404, -1, false},
      {"/missing-png?f=strip.png", 404, 0, false},  // an image body with an error status is not used
      {"/notimage.png", 200, 0, true},
  };
  for (const Case& c : cases) {
    // The messages are counted per case, so those of the case before have to go.
    log_.clear();
    const std::string url = Url(c.path);
    const int32_t sprite = Sprite_Add(url.c_str(), 4, true, false, false, true, 0, 0);
    // Both requests are under way before the wait and may finish in either order, so the loop
    // below matches events by id and not by position.
    const int32_t background = Background_Add(url.c_str(), false, false, true);
    ASSERT_GE(sprite, 0);
    ASSERT_GE(background, 0);
    const std::vector<Loaded> loaded = WaitForLoaded(2);
    ASSERT_EQ(loaded.size(), 2u) << c.path << log_;
    // Sprites and backgrounds are numbered apart; each event names one of them.
    for (const Loaded& l : loaded) {
      // -9 can't equal either index, both being 0 or more, so a map without an id fails the check
      // instead of throwing from at().
      const int32_t id = static_cast<int32_t>(l.map.count("id") ? l.map.at("id").real : -9);
      EXPECT_TRUE(id == sprite || id == background) << c.path;
      ExpectMap(l, url, id, c.http_status, c.status);
    }
    EXPECT_EQ(Sprite_Data(sprite)->frame_count, 0) << c.path;
    EXPECT_TRUE(Sprite_Data(sprite)->bitmaps.empty()) << c.path;
    EXPECT_EQ(Background_Data(background)->bitmap, nullptr) << c.path;
    // Sprites and backgrounds share this wording, Sprite_Add included, so one bad body requested
    // by both calls is logged twice.
    const std::string failed = "Failed to decode data in Sprite_Add " + url + "\n";
    size_t count = 0;
    // Starting again at at + 1 finds each later message and ends the search when none is left.
    for (size_t at = log_.find(failed); at != std::string::npos; at = log_.find(failed, at + 1)) ++count;
    EXPECT_EQ(count, c.decode_failure_logged ? 2u : 0u) << c.path << ": " << log_;
  }
}

TEST_F(SpriteUrl, OtherSchemesAreFileNamesAndFail) {
  // Slot 0 must hold a sprite, because the loop below tries to replace it and should fail for the
  // name, not for the index.
  ASSERT_EQ(Sprite_Add("strip.png", 1, true, false, false, true, 0, 0), 0) << log_;
  const int32_t sprites = Sprite_Count(), backgrounds = Background_Count();
  // This file exists, so the name fails for its scheme and not for want of a file.
  const std::string file_url = "file://" + program_ + "strip.png";
  // The scheme is matched with its case: upper-case HTTP is not taken as a URL, although the
  // server would answer it.
  const std::string http_upper = "HTTP://127.0.0.1:" + std::to_string(port_) + "/strip.png";
  // Replacing the first four letters, "http", with "ftp" keeps the host, port and path the same.
  for (const std::string& name : {file_url, Url("/strip.png").replace(0, 4, "ftp"), http_upper,
                                  std::string("gopher://127.0.0.1/strip.png")}) {
    EXPECT_EQ(Sprite_Add(name.c_str(), 4, true, false, false, true, 0, 0), -1) << name;
    EXPECT_EQ(Background_Add(name.c_str(), false, false, true), -1) << name;
    EXPECT_FALSE(Sprite_Replace(0, name.c_str(), 4, true, false, false, true, 0, 0)) << name;
  }
  EXPECT_EQ(Sprite_Count(), sprites);
  EXPECT_EQ(Background_Count(), backgrounds);
  // None of the names may reach the network, not even as a request that fails later.
  EXPECT_EQ(AsyncRequest_Count(), 0);
}

}  // namespace
