/*
 * Keeps a ranked score table in the shared IO state and converts it to and from a small binary
 * file. Score_Init should come before Score_LoadAtStart, because loading overwrites only the
 * entries it can read. Score_Add ranks a new value and sets the changed flag, and that flag
 * decides whether Score_SaveAtEnd writes anything.
 */
#include "IO/Score.h"

#include <cstring>

#include "Base/Console.h"
#include "File/FileData.h"
#include "File/FileLocations.h"
#include "IO/IOState.h"

namespace {

IOModuleState::Scores& Scores() { return IO_State().scores; }

const char kFileName[] = "hiscore.dat";

bool InTable(int32_t entry) { return entry >= 1 && entry <= kScoreEntries; }

// Lowest byte first, whatever the machine's own order: 0x0102 is stored as 02 01 00 00.
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Does no bounds check; the caller must know that at + 3 is inside the data.
uint32_t GetU32(const std::vector<uint8_t>& d, size_t at) {
  return uint32_t{d[at]} | uint32_t{d[at + 1]} << 8 | uint32_t{d[at + 2]} << 16 | uint32_t{d[at + 3]} << 24;
}

void Fill(bool has_name, const std::string& name) {
  for (HighscoreEntry& e : Scores().table) {
    e.has_name = has_name;
    e.name = has_name ? name : std::string();
    e.value = 0;
  }
}

}  // namespace

void Score_Init() { Fill(true, "<nobody>"); }

// Even with the nobody name absent, entries are marked as named, so Score_GetName gives an empty
// string and not null.
void Score_Clear() { Fill(true, Scores().has_nobody ? Scores().nobody : std::string()); }

void Score_SetNobodyName(const char* name) {
  Scores().has_nobody = name != nullptr;
  Scores().nobody = name ? name : "";
}

void Score_SetEntry(int32_t entry, const char* name, int32_t value) {
  if (!InTable(entry)) return;
  HighscoreEntry& e = Scores().table[entry - 1];
  e.has_name = true;
  e.name = name ? name : "";
  e.value = value;
}

int32_t Score_GetValue(int32_t entry) { return InTable(entry) ? Scores().table[entry - 1].value : 0; }

// The pointer is into the table's own string, so use or copy it before the table changes again.
const char* Score_GetName(int32_t entry) {
  if (!InTable(entry) || !Scores().table[entry - 1].has_name) return nullptr;
  return Scores().table[entry - 1].name.c_str();
}

// Adding 70 to 90, 70, 70, 0... passes three entries and lands at entry 4. On a table of zeros, a
// score of 0 or less is not inserted.
void Score_Add(const char* name, int32_t value) {
  int32_t place = 0;
  while (place < kScoreEntries && Scores().table[place].value >= value) ++place;
  if (place == kScoreEntries) return;
  // Runs from the bottom up so that no entry is overwritten before it has moved; the last entry
  // drops out.
  for (int32_t i = kScoreEntries - 1; i > place; --i) Scores().table[i] = std::move(Scores().table[i - 1]);
  Scores().table[place].has_name = name != nullptr;
  Scores().table[place].name = name ? name : "";
  Scores().table[place].value = value;
  Scores().last_insertion = place + 1;
  Scores().changed = true;
}

int32_t Score_LastInsertion() { return Scores().last_insertion; }
bool Score_Changed() { return Scores().changed; }
void Score_Show(int32_t) {}

std::vector<uint8_t> Score_Serialise() {
  std::vector<uint8_t> out = {'H', 'I', 'S', 'C', 0, 0, 0, 0};
  for (const HighscoreEntry& e : Scores().table) {
    // A name longer than the reader takes is cut there, so the file reads back.
    size_t n = e.has_name ? std::min<size_t>(e.name.size(), kScoreMaxNameBytes) : 0;
    PutU32(&out, static_cast<uint32_t>(n));
    out.insert(out.end(), e.name.begin(), e.name.begin() + static_cast<std::ptrdiff_t>(n));
    PutU32(&out, static_cast<uint32_t>(e.value));
  }
  uint32_t total = static_cast<uint32_t>(out.size());
  // The length is known only now, so it replaces the four zero bytes after the tag. It counts the
  // 8 header bytes as well.
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(total >> (8 * i));
  return out;
}

bool Score_Deserialise(const std::vector<uint8_t>& data) {
  // The size test comes first because the tag and length reads need those 8 bytes. Bytes beyond
  // the stated length are accepted.
  if (data.size() < 8 || std::memcmp(data.data(), "HISC", 4) != 0 || GetU32(data, 4) > data.size()) return false;
  size_t at = 8;
  for (HighscoreEntry& e : Scores().table) {
    if (data.size() - at < 4) return false;
    uint32_t n = GetU32(data, at);
    // The name and the 4-byte value must both fit: a length of 3 needs 7 more bytes. The check
    // above keeps the subtraction from wrapping.
    if (n > kScoreMaxNameBytes || data.size() - at - 4 < size_t{n} + 4) return false;
    at += 4;
    e.has_name = n > 0;
    e.name.assign(reinterpret_cast<const char*>(data.data() + at), n);
    at += n;
    e.value = static_cast<int32_t>(GetU32(data, at));
    at += 4;
  }
  return true;
}

void Score_LoadAtStart() {
  Scores().changed = false;
  std::string path = File_SavePath(kFileName);
  std::vector<uint8_t> data;
  // A file that cannot be read is not reported, and the table stays as it was.
  if (path.empty() || !File_ReadWhole(path, &data)) return;
  if (!Score_Deserialise(data))
    RunnerConsole().Output("Highscore file %s is damaged; the entries it lacks keep their defaults\n", path.c_str());
}

void Score_SaveAtEnd() {
  // Score_Write clears the flag, so a second call writes nothing unless a score was added in
  // between.
  if (!Scores().changed) return;
  Score_Write(File_SavePath(kFileName));
}

bool Score_Write(const std::string& path) {
  Scores().changed = false;
  if (path.empty() || !File_CreateDirectoryFor(path)) return false;
  std::vector<uint8_t> bytes = Score_Serialise();
  return File_WriteFullPath(path, bytes.data(), bytes.size());
}

void Score_Reset() {
  Score_Init();
  Scores().changed = false;
  Scores().last_insertion = 0;
  Scores().has_nobody = true;
  Scores().nobody = "<nobody>";
}
