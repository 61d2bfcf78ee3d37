// The gallery: every room of tests/Game/gallery_rooms.txt entered, drawn the
// listed number of frames offscreen and saved as <build>/gallery/ROOM.png;
// Pillow checks that each image shows more than one flat colour, and that the
// screens a player reads (the title's menu, the game-over screen) say what
// their buttons and numbers are (tests/Game/gallery_words.py).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "FrontTestUtil.h"
#include "GameWorld.h"
#include "TestUtil.h"
#include "code/GameRuntime.h"

namespace gallery {

using gameworld::GameWorld;

struct Shot {
  std::string room;
  int frames;
  int key = 0;         // a key pressed once, after `key_frame` frames (0: none)
  int key_frame = 0;
  std::string name;    // the picture's name (the room's by default)
};

std::vector<Shot> ListedRooms() {
  std::vector<Shot> shots;
  std::ifstream in(testutil::SourceDir() + "/tests/Game/gallery_rooms.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Shot s;
    if (!(fields >> s.room >> s.frames)) continue;
    std::string press;
    char at = 0;
    std::istringstream key_fields;
    if (fields >> press >> s.name) {
      key_fields.str(press);
      if (!(key_fields >> s.key >> at >> s.key_frame) || at != '@') continue;
    } else {
      s.name = s.room;
    }
    shots.push_back(s);
  }
  return shots;
}

// The rooms' indices, from the build's resource header.
std::map<std::string, int> RoomIndices() {
  std::map<std::string, int> rooms;
  std::string header = testutil::ReadFile(testutil::BuildDir() + "/game/GameResources.h");
  size_t from = header.find("namespace room {"), to = header.find("}  // namespace room");
  if (from == std::string::npos || to == std::string::npos) return rooms;
  std::string block = header.substr(from, to - from);
  std::regex entry("int32_t (room\\w+) = (\\d+);");
  for (std::sregex_iterator it(block.begin(), block.end(), entry), end; it != end; ++it)
    rooms[(*it)[1]] = std::stoi((*it)[2]);
  return rooms;
}

// The rooms run in parts, each a world of its own, so that the test
// program's shards draw them side by side; a room goes to the part with the
// fewest frames so far, the longest first.
constexpr int kParts = 3;

std::vector<Shot> PartOf(const std::vector<Shot>& shots, int part) {
  std::vector<size_t> order(shots.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return shots[a].frames > shots[b].frames; });
  std::vector<int> load(kParts, 0);
  std::vector<int> owner(shots.size(), 0);
  for (size_t i : order) {
    const int lightest = static_cast<int>(std::min_element(load.begin(), load.end()) - load.begin());
    owner[i] = lightest;
    load[lightest] += shots[i].frames;
  }
  std::vector<Shot> mine;
  for (size_t i = 0; i < shots.size(); ++i)
    if (owner[i] == part) mine.push_back(shots[i]);
  return mine;
}

TEST(GameGallery, EveryRoomOfTheGameIsListed) {
  const std::vector<Shot> shots = ListedRooms();
  ASSERT_FALSE(shots.empty());
  const std::map<std::string, int> rooms = RoomIndices();
  ASSERT_EQ(rooms.size(), 24u);
  for (const auto& [name, index] : rooms) {
    bool listed = false;
    for (const Shot& s : shots) listed = listed || s.room == name;
    EXPECT_TRUE(listed) << name << " (room " << index << ") is missing from gallery_rooms.txt";
  }
  // Every listed room is in exactly one part.
  for (const Shot& s : shots) {
    int parts = 0;
    for (int part = 0; part < kParts; ++part)
      for (const Shot& t : PartOf(shots, part)) parts += t.name == s.name ? 1 : 0;
    EXPECT_EQ(parts, 1) << s.name;
  }
}

class GameGalleryPart : public testing::TestWithParam<int> {};

TEST_P(GameGalleryPart, EveryRoomRendersMoreThanAFlatColour) {
  const std::vector<Shot> shots = PartOf(ListedRooms(), GetParam());
  ASSERT_FALSE(shots.empty());
  const std::map<std::string, int> rooms = RoomIndices();
  const std::string out_dir = testutil::BuildDir() + "/gallery";
  mkdir(out_dir.c_str(), 0755);
  GameWorld world;
  world.UseWindow();
  ASSERT_TRUE(world.Start()) << world.Log();
  world.Frames(1);
  std::string files;
  for (const Shot& s : shots) {
    auto it = rooms.find(s.room);
    ASSERT_NE(it, rooms.end()) << s.room;
    tdl::SetG(gv::returningToMenu, 1);  // the title without its long build-up
    ASSERT_TRUE(world.GotoRoom(it->second)) << s.room;
    if (s.key != 0) {
      world.Frames(s.key_frame);
      fronttest::PressKey(world, s.key);
      world.Frames(s.frames - s.key_frame - 1);
    } else {
      world.Frames(s.frames);
    }
    ASSERT_EQ(world.CurrentRoom(), it->second) << s.name << " left before its frame";
    const std::string name = "gallery-" + s.name + ".png";
    GameValue file = Value_String(name.c_str());
    GameValue result = gameworld::CallBuiltin("screen_save", {file});
    Value_Free(&file);
    Value_Free(&result);
    const std::string target = out_dir + "/" + s.name + ".png";
    testutil::WriteFile(target, testutil::ReadFile(world.SaveFile(name)));
    files += " " + target;
  }
  // More than one colour: some band's lowest and highest values differ.
  int status = -1;
  std::string report = testutil::RunCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image\n"
      "for p in sys.argv[1:]:\n"
      "    im = Image.open(p).convert('RGB')\n"
      "    print(p.rsplit('/', 1)[1], im.size[0], im.size[1], any(lo != hi for lo, hi in im.getextrema()))\"" +
          files,
      &status);
  ASSERT_EQ(status, 0) << report;
  std::istringstream lines(report);
  std::string name, flat;
  int w = 0, h = 0, n = 0;
  while (lines >> name >> w >> h >> flat) {
    EXPECT_EQ(flat, "True") << name << " is one flat colour";
    EXPECT_GE(w, 1024) << name;
    EXPECT_GE(h, 720) << name;
    ++n;
  }
  EXPECT_EQ(n, static_cast<int>(shots.size())) << report;
  // What the pictures must say to a player; the checker names each picture it
  // knows and what it misses there.
  const std::string words = testutil::RunCommand(
      "/usr/bin/python3 " + testutil::ShellQuote(testutil::SourceDir() + "/tests/Game/gallery_words.py") + files +
          " 2>&1",
      &status);
  EXPECT_EQ(status, 0) << words;
}

INSTANTIATE_TEST_SUITE_P(Parts, GameGalleryPart, testing::Range(0, kParts));

}  // namespace gallery
