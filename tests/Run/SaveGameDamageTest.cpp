// A saved game is outside data: cut short at every length, or with a hostile
// word at every position of its counts and records, it is refused cleanly (no
// read outside the bytes, no allocation beyond them) and the running game is
// left exactly as it was.
#include <cstring>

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
// globalvar flags and the key table. Variables are lists (no compiled code).
class CountFinder {
 public:
  explicit CountFinder(const std::vector<uint8_t>& bytes) : b_(bytes) {}

  // True when the walk ends exactly at the stream's end.
  bool Walk() {
    Skip(4 * 8);  // version, game id, room, pending change, transition, score, two flags
    Text();
    Skip(4 * 2);
    Text();
    Skip(8 + 4);
    Text();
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

 private:
  void Room() {
    Text();
    Skip(4 * 6);
    Text();
    Skip(8 * 13 * 4 + 4 + 8 * 16 * 4);
    Skip(14 * 4 * static_cast<size_t>(Count()));
    for (int list = 0; list < 2 && ok_; ++list) {
      const int32_t n = Count();
      for (int32_t i = 0; i < n && ok_; ++i) {
        Skip(62 * 4);
        List();
      }
    }
  }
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
  struct Case {
    const char* name;
    size_t at;  // the word replaced
    uint32_t word;
    const char* logged;
  } cases[] = {
      {"another version", 0, 850, "WARNING: Game load failed, the saved game's version is 850, not 851\n"},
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
