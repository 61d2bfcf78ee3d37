// A saved game is outside data: cut short at every length, or with a hostile
// word at every position of its counts and records, it is refused cleanly (no
// read outside the bytes, no allocation beyond them) and the running game is
// left exactly as it was.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>

#include "File/FileLocations.h"
#include "Run/GameData.h"
#include "SaveGameWorld.h"

namespace {

using savegame::SaveGameWorld;

class SaveGameDamage : public SaveGameWorld {
 protected:
  // The test world with its globalvar flags cut down to the twelve it uses, so
  // that a sweep over every byte stays short.
  std::vector<uint8_t> SmallSave() {
    StartGame();
    BuildWorld();
    Buffer_Standard globals(0, eBuffer_Grow, 1);
    Variable_Global_Serialise(&globals);
    globals.Seek(eBuffer_SeekStart, 0);
    SavedGlobals saved;
    EXPECT_TRUE(Variable_Global_ReadSaved(&globals, &saved));
    saved.flags.assign(12, 0);
    saved.flags[11] = 1;
    Variable_Global_TakeSaved(std::move(saved));
    return SavedBytes();
  }

  // Loads the bytes; when refused, the world must still be the one dumped
  // in *world (which a load that succeeds brings up to date).
  bool LoadChecked(const std::vector<uint8_t>& bytes, const std::string& what, std::string* world) {
    std::unique_ptr<Buffer_Standard> buffer(BufferOf(bytes));
    const bool loaded = Game_LoadFromBuffer(buffer.get());
    const std::string now = Dump();
    if (!loaded) {
      EXPECT_EQ(now, *world) << what << ": a refused load changed the world";
    }
    *world = now;
    return loaded;
  }
};

TEST_F(SaveGameDamage, TruncatedStreamsAreRefusedAndChangeNothing) {
  const std::vector<uint8_t> bytes = SmallSave();
  std::string world = Dump();
  ASSERT_TRUE(LoadChecked(bytes, "whole", &world)) << log_;
  // Every length up to the key slots (the input module's own record), then
  // each slot's boundary and the bytes around the last one.
  constexpr size_t kSlotBytes = 44;
  const size_t slots_at = bytes.size() - 128 * kSlotBytes;
  std::vector<size_t> lengths;
  for (size_t length = 0; length <= slots_at + kSlotBytes; ++length) lengths.push_back(length);
  for (size_t length = slots_at + 2 * kSlotBytes; length < bytes.size() - kSlotBytes; length += kSlotBytes)
    lengths.push_back(length);
  for (size_t length = bytes.size() - kSlotBytes; length < bytes.size(); ++length) lengths.push_back(length);
  for (size_t length : lengths) {
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_FALSE(LoadChecked(cut, "cut at " + std::to_string(length), &world)) << "cut at " << length;
    if (HasFailure()) break;
  }
  EXPECT_NE(log_.find("WARNING: Game load failed, the saved game is damaged (rooms)\n"), std::string::npos);
}

// Walks a saved game by its layout alone and notes where each count lies:
// the rooms, tiles, instances, variable lists, arrays' rows and lengths, the
// globalvar flags and the key table; and where the first of each index field
// lies (field(name)), the second instance's id as "id 2". Variables are lists
// (no compiled code).
class CountFinder {
 public:
  explicit CountFinder(const std::vector<uint8_t>& bytes) : b_(bytes) {}

  // True when the walk ends exactly at the stream's end.
  bool Walk() {
    Note("room", 8);
    Note("pending room", 12);
    Skip(4 * 8);  // version, game id, room, pending change, transition, score, two flags
    Text();
    Skip(4 * 2);
    Text();
    Skip(8 + 4);
    Text();
    Note("cursor sprite", at_);
    Skip(4 * 3);
    List();
    Skip(4 * Count());  // the flags
    const int32_t rooms = Count();
    Skip(4 * 2);
    for (int32_t i = 0; i < rooms && ok_; ++i)
      if (S32() != 0) Room();
    Skip(4);
    Count();
    Skip(128 * 44);
    return ok_ && at_ == b_.size();
  }
  const std::vector<size_t>& counts() const { return counts_; }
  // Where the field lies; 0 (the version word) when the walk met none.
  size_t field(const std::string& name) const {
    auto it = fields_.find(name);
    return it == fields_.end() ? 0 : it->second;
  }

 private:
  void Room() {
    Text();
    Skip(4 * 6);
    Text();
    // The first background's index is its third word; the first view's
    // object is its fifteenth; a tile's background its third.
    Note("background", at_ + 2 * 4);
    Note("view object", at_ + 8 * 13 * 4 + 4 + 14 * 4);
    Skip(8 * 13 * 4 + 4 + 8 * 16 * 4);
    const int32_t tiles = Count();
    if (tiles > 0) Note("tile background", at_ + 2 * 4);
    Skip(14 * 4 * static_cast<size_t>(tiles));
    for (int list = 0; list < 2 && ok_; ++list) {
      const int32_t n = Count();
      for (int32_t i = 0; i < n && ok_; ++i) {
        // The instance record's words: id 0, object 2, sprite 3, mask 11,
        // path 47, time line 56.
        Note(instances_++ == 0 ? "id" : "id 2", at_);
        Note("object", at_ + 2 * 4);
        Note("sprite", at_ + 3 * 4);
        Note("mask", at_ + 11 * 4);
        Note("path", at_ + 47 * 4);
        Note("time line", at_ + 56 * 4);
        Skip(62 * 4);
        List();
      }
    }
  }
  void Note(const std::string& name, size_t at) { fields_.emplace(name, at); }
  void List() {
    const int32_t n = Count();
    for (int32_t i = 0; i < n && ok_; ++i) {
      Text();
      Value();
    }
  }
  void Value() {
    const int32_t kind = S32();
    if (kind < 0) return;
    if ((kind & 0xFFFFFF) <= 1) {
      Skip(8);
      Text();
    } else if ((kind & 0xFFFFFF) == 2) {
      const int32_t rows = Count();
      for (int32_t r = 0; r < rows && ok_; ++r) {
        const int32_t length = Count();
        for (int32_t c = 0; c < length && ok_; ++c) Value();
      }
    }
  }
  int32_t Count() {
    counts_.push_back(at_);
    const int32_t n = S32();
    if (n < 0) ok_ = false;
    return ok_ ? n : 0;
  }
  int32_t S32() {
    if (at_ + 4 > b_.size()) {
      ok_ = false;
      return 0;
    }
    int32_t n;
    std::memcpy(&n, &b_[at_], 4);
    at_ += 4;
    return n;
  }
  void Text() {
    while (at_ < b_.size() && b_[at_] != 0) ++at_;
    Skip(1);
  }
  void Skip(size_t n) {
    if (at_ + n > b_.size()) ok_ = false;
    else at_ += n;
  }
  const std::vector<uint8_t>& b_;
  size_t at_ = 0;
  bool ok_ = true;
  std::vector<size_t> counts_;
  std::map<std::string, size_t> fields_;
  int instances_ = 0;
};

// Each count takes a huge, a negative, a merely too large and a zero word.
TEST_F(SaveGameDamage, DamagedCountsAreRefusedOrReadSafely) {
  const std::vector<uint8_t> bytes = SmallSave();
  CountFinder finder(bytes);
  ASSERT_TRUE(finder.Walk()) << "the stream does not follow its layout";
  ASSERT_GE(finder.counts().size(), 12u);
  std::string world = Dump();
  int refused = 0;
  for (size_t at : finder.counts()) {
    int32_t stored;
    std::memcpy(&stored, &bytes[at], 4);
    for (uint32_t word : {0x7FFFFFFFu, 0xFFFFFFFFu, static_cast<uint32_t>(stored + 1), 0u}) {
      std::vector<uint8_t> damaged = bytes;
      std::memcpy(&damaged[at], &word, 4);
      const std::string what = "count " + std::to_string(stored) + " at " + std::to_string(at) + " made " +
                               std::to_string(static_cast<int32_t>(word));
      if (!LoadChecked(damaged, what, &world)) ++refused;
    }
    if (HasFailure()) break;
  }
  // A huge or negative count can never read back.
  EXPECT_GE(refused, 2 * static_cast<int>(finder.counts().size()));
}

TEST_F(SaveGameDamage, ForeignStreamsAreRefusedWithTheirPart) {
  const std::vector<uint8_t> bytes = SmallSave();
  std::string world = Dump();
  const int32_t game_id = LoadGame_Data().general.game_id;
  const std::string other_game = "WARNING: Game load failed, the saved game is of game id " +
                                 std::to_string(game_id + 1) + ", not " + std::to_string(game_id) + "\n";
  struct Case {
    const char* name;
    size_t at;  // the word replaced
    uint32_t word;
    const char* logged;
  } cases[] = {
      {"another version", 0, 850, "WARNING: Game load failed, the saved game's version is 850, not 851\n"},
      {"another game", 4, static_cast<uint32_t>(game_id + 1), other_game.c_str()},
      {"the current room's slot is empty", 8, 5, "WARNING: Game load failed, the saved game is damaged (rooms)\n"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = bytes;
    for (int k = 0; k < 4; ++k) damaged[c.at + k] = static_cast<uint8_t>(c.word >> (8 * k));
    const size_t from = log_.size();
    EXPECT_FALSE(LoadChecked(damaged, c.name, &world)) << c.name;
    EXPECT_NE(log_.find(c.logged, from), std::string::npos)
        << c.name << ": " << log_.substr(from);
  }
}

}  // namespace

namespace {

using savegame::SaveGameWorld;

// Every index a saved game holds must name what the running game has: one
// that does not (a damaged word, a save of another game) refuses the whole
// file before anything is put in force. Values that stand for none, and
// instance ids in a view's object word, load.
TEST_F(SaveGameDamage, IndicesTheGameDoesNotHaveRefuseTheWholeFile) {
  const std::vector<uint8_t> bytes = SmallSave();
  CountFinder finder(bytes);
  ASSERT_TRUE(finder.Walk()) << "the stream does not follow its layout";
  int32_t first_id = 0;
  std::memcpy(&first_id, &bytes[finder.field("id")], 4);
  struct Case {
    const char* field;
    int32_t word;
    const char* refusal;  // the words after "damaged (", or null when it loads
  } cases[] = {
      {"pending room", 0x7FFFFFFF, "pending room 2147483647 is not in this game)"},
      {"pending room", 2, "pending room 2 is not in this game)"},
      {"pending room", -2, "pending room -2 is not in this game)"},
      {"pending room", -1, nullptr},
      {"pending room", -100, nullptr},
      {"pending room", 0, nullptr},
      {"room", 7, "rooms)"},
      {"cursor sprite", 1, "cursor sprite 1 is not in this game)"},
      {"cursor sprite", -1, nullptr},
      {"background", 4, "background 4 is not in this game)"},
      {"background", 3, nullptr},
      {"view object", 2, "view object 2 is not in this game)"},
      {"view object", 1, nullptr},
      {"view object", first_id, nullptr},
      {"view object", -4, nullptr},
      {"tile background", 0x40000000, "tile background 1073741824 is not in this game)"},
      {"object", 2, "the object of instance "},
      {"object", -1, "the object of instance "},
      {"sprite", 1, "sprite 1 is not in this game)"},
      {"sprite", -4, nullptr},
      {"mask", 5, "mask sprite 5 is not in this game)"},
      {"path", 0, "path 0 is not in this game)"},
      {"time line", 3, "time line 3 is not in this game)"},
      {"time line", -1, nullptr},
      {"id 2", first_id, ("a second instance of id")},
  };
  std::string world = Dump();
  for (const Case& c : cases) {
    const size_t at = finder.field(c.field);
    ASSERT_NE(at, 0u) << c.field << " not found in the stream";
    std::vector<uint8_t> damaged = bytes;
    std::memcpy(&damaged[at], &c.word, 4);
    const std::string what = std::string(c.field) + " made " + std::to_string(c.word);
    const size_t from = log_.size();
    const bool loaded = LoadChecked(damaged, what, &world);
    EXPECT_EQ(loaded, c.refusal == nullptr) << what << ": " << log_.substr(from);
    if (c.refusal) {
      EXPECT_NE(log_.find(std::string("WARNING: Game load failed, the saved game is damaged (") + c.refusal, from),
                std::string::npos)
          << what << ": " << log_.substr(from);
    }
    // A loaded variant goes back to the world of the whole save.
    if (loaded) {
      ASSERT_TRUE(LoadChecked(bytes, "whole", &world)) << log_;
    }
  }
}

// The damaged save of the fault report: the pending room word made
// 0x7FFFFFFF, loaded from a file by the game. The load is refused and the
// next frames run on in the room the game was in.
TEST_F(SaveGameDamage, AFileNamingNoRoomIsRefusedAndTheGameRunsOn) {
  const std::vector<uint8_t> bytes = SmallSave();
  std::vector<uint8_t> damaged = bytes;
  const uint32_t word = 0x7FFFFFFF;
  std::memcpy(&damaged[12], &word, 4);
  Put(File_SavePath("damaged.sav"), std::string(damaged.begin(), damaged.end()));
  const std::string before = Dump();
  const std::string logged = RunText(100003, "game_load(\"damaged.sav\");");
  EXPECT_NE(logged.find("damaged (pending room 2147483647 is not in this game)"), std::string::npos) << logged;
  EXPECT_EQ(Game_QueuedLoad(), -1);
  EXPECT_EQ(Game_FileLoadBuffer(), -1);
  EXPECT_FALSE(Game_LoadQueued());
  EXPECT_TRUE(Run_HandleRoomChange());
  EXPECT_EQ(log_.find("Unexisting room number"), std::string::npos) << log_;
  EXPECT_EQ(Dump(), before);
}

}  // namespace

namespace {

using savegame::SaveGameWorld;

// The bytes this process has read from files so far (/proc/self/io), or -1.
int64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// A saved file is read only as far as its own stream reaches, and a file
// holding more than its stream is refused: a whole save and then 1.5 GB (a
// sparse file, so that the test takes no disk) is neither read nor loaded.
// The same for a save longer than the first read, whose stream is read on
// past it.
TEST_F(SaveGameDamage, AFileIsReadOnlyAsFarAsItsStreamReaches) {
  if (BytesReadSoFar() < 0) GTEST_SKIP() << "no /proc/self/io";
  const std::vector<uint8_t> small = SmallSave();
  RunText(100003, "global.big = string_repeat(\"long\", 100000);");
  const std::vector<uint8_t> big = SavedBytes();
  ASSERT_GT(big.size(), 300000u);
  RunText(100003, "global.big = 0;");
  constexpr int64_t kHuge = 1500000000;
  struct Case {
    const char* name;
    int64_t change;  // bytes added (zeros) or, when negative, taken off the end
    const char* refusal;  // the words after "damaged (", or null when it loads
  } cases[] = {
      {"the whole save", 0, nullptr},
      {"a byte more", 1, "1 bytes after its end)"},
      {"1.5 GB more", kHuge, "1500000000 bytes after its end)"},
      {"a byte short", -1, "virtual keys)"},
  };
  for (const std::vector<uint8_t>* save : {&small, &big}) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.name) + " of " + std::to_string(save->size()) + " bytes";
      const std::string path = File_SavePath("s.sav");
      const int64_t length = static_cast<int64_t>(save->size()) + c.change;
      Put(path, std::string(save->begin(), save->begin() + std::min<int64_t>(length, save->size())));
      ASSERT_EQ(truncate(path.c_str(), length), 0) << what;
      const std::string before = Dump();
      const size_t from = log_.size();
      const int64_t read_before = BytesReadSoFar();
      const std::string logged = RunText(100003, "game_load(\"s.sav\");");
      const int64_t read = BytesReadSoFar() - read_before;
      EXPECT_LT(read, 4 * static_cast<int64_t>(save->size()) + (1 << 20)) << what << ": the file was read on";
      if (c.refusal) {
        EXPECT_NE(logged.find(std::string("WARNING: Game load failed, the saved game is damaged (") + c.refusal),
                  std::string::npos)
            << what << ": " << logged;
        EXPECT_EQ(Game_QueuedLoad(), -1) << what;
        EXPECT_FALSE(Game_LoadQueued()) << what;
        EXPECT_EQ(Dump(), before) << what;
      } else {
        EXPECT_EQ(logged, "") << what;
        EXPECT_TRUE(Game_LoadQueued()) << what << ": " << log_.substr(from);
      }
      EXPECT_EQ(Game_FileLoadBuffer(), -1) << what;
    }
  }
}

}  // namespace
