// The background table, the BGND chunk reader and CBackground.
#include "Background/Background.h"

#include <cstring>

#include "Async/AsyncRequest.h"
#include "Base/ProcessReset.h"
#include "Base/WholeFile.h"
#include "Base/Console.h"
#include "Graphics/ImageFile.h"
#include "Graphics/TextureTable.h"
#include "File/FileLocations.h"
#include "Run/Chunks.h"
#include "Run/LoadGame.h"

namespace {

// Bytes that must lie inside the container from a page item's start before its size is read.
constexpr uint32_t kBgndItemBytes = 22;
constexpr uint32_t kBackgroundRed = 0xFFFF0000u;

// The module's process state: the table.
struct BackgroundState {
  // The two vectors run in parallel and must grow together. A null entry is an empty slot; slots
  // are never closed up, so an index stays good after others are deleted.
  std::vector<std::unique_ptr<CBackground>> backgrounds;
  std::vector<std::string> names;  // "" for an empty slot
};
BackgroundState g_backgroundState;

bool BgndReader(const ChunkContext& ctx) {
  std::vector<uint32_t> records;
  if (!Chunk_ReadList(ctx, &records)) return false;
  return Background_Load(ctx.container, records);
}

// Matches lower-case schemes only, and name must not be null: the callers test that first.
bool IsBackgroundUrl(const char* name) {
  return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

// A record is five 32-bit words: the name's offset, three flags and the page item's offset. An
// item offset of 0 leaves the size at 0 by 0.
bool ReadBackgroundRecord(const ContainerView& c, uint32_t record, CBackground* b, std::string* name) {
  uint32_t words[5];
  for (int i = 0; i < 5; ++i)
    if (!c.ReadU32(uint64_t{record} + 4u * i, &words[i])) return false;
  if (!c.ReadStringCopy(words[0], name)) return false;
  b->transparent = words[1] != 0;
  b->smooth = words[2] != 0;
  b->preload = words[3] != 0;
  const uint32_t item_offset = words[4];
  b->tpe_item = LoadGame_TexturePageIndex(item_offset);
  if (item_offset != 0) {
    int16_t w = 0, h = 0;
    // This check covers the two reads below, which end at byte 20, so their results need no test.
    if (!c.Contains(item_offset, kBgndItemBytes)) return false;
    c.ReadI16(uint64_t{item_offset} + 16, &w);
    c.ReadI16(uint64_t{item_offset} + 18, &h);
    b->width = w;
    b->height = h;
  }
  return true;
}

// The file's decoded pixels by the read rule (save area, then program folder).
bool ReadBackgroundImage(const char* name, ImageFileResult* image) {
  const std::string path = File_ReadPath(name);
  std::vector<uint8_t> data;
  std::string error;
  if (path.empty() || !File_ReadWhole(path, SIZE_MAX, &data)) return false;
  // Only PNG data is decoded; other formats count as unreadable, and the decoder's error text is
  // dropped.
  return ImageFile_Detect(data.data(), data.size()) == ImageFileFormat::Png &&
         ImageFile_DecodePng(data.data(), data.size(), image, &error);
}

}  // namespace

// ---- CBackground --------------------------------------------------------------

void CBackground::Reset() {
  // Dropping the page item as well matters: while tpe_item is set, drawing and GetTexture ignore
  // the own texture.
  FreeTexture();
  bitmap.reset();
  width = height = 0;
  transparent = smooth = preload = false;
  tpe_item = -1;
}

// Frees the old texture first, so it can be called again after each change to the bitmap. A
// container background has no bitmap and ends with texture -1, drawing through its page item.
void CBackground::CreateTexture() {
  FreeTexture();
  if (!bitmap || !bitmap->Valid()) return;
  // The words 0xAARRGGBB are the device's blue, green, red, alpha bytes.
  const std::vector<uint32_t>& px = bitmap->Pixels();
  texture = Texture_CreateFromRGBA(bitmap->GetWidth(), bitmap->GetHeight(), reinterpret_cast<const uint8_t*>(px.data()),
                                   px.size() * 4);
  if (texture >= 0 && preload) Texture_Preload(texture);
}

// Setting -1 makes a second call harmless, as when the destructor follows Background_Free.
void CBackground::FreeTexture() {
  if (texture >= 0) Texture_Free(texture);
  texture = -1;
}

// Page item 5 gives 0x100005; the offset lets scripts use one number for both kinds.
int32_t CBackground::GetTexture() const {
  if (tpe_item >= 0) return 0x100000 + tpe_item;
  return texture;
}

// The pixels must not belong to this background's own bitmap, because Reset frees that before they
// are read.
void CBackground::CreateFromPixels(const uint32_t* pixels, int32_t w, int32_t h, bool t, bool s, bool p,
                                   bool keep_alpha) {
  Reset();
  transparent = t, smooth = s, preload = p;
  width = w, height = h;
  if (w > kBackgroundMaxSide || h > kBackgroundMaxSide) {
    RunnerConsole().Output("Error creating background: image width or height exceeds maximum texture size of %d\n",
                           kBackgroundMaxSide);
    // Each side is cut on its own: 5000 by 100 becomes a red 4096 by 100, and the source pixels
    // are not read.
    width = std::min(w, kBackgroundMaxSide);
    height = std::min(h, kBackgroundMaxSide);
    std::vector<uint32_t> red(static_cast<size_t>(width) * height, kBackgroundRed);
    bitmap = std::make_unique<CBitmap32>(CBitmap32::FromPixels(red.data(), width, height, t, s, true));
  } else {
    bitmap = std::make_unique<CBitmap32>(CBitmap32::FromPixels(pixels, w, h, t, s, keep_alpha));
  }
  CreateTexture();
}

// The result is true even when no image could be decoded. Then only the texture has been freed,
// and the size, flags and bitmap stay as they were.
bool CBackground::LoadFromFile(const char* name, bool t, bool s, bool p, bool keep_alpha) {
  FreeTexture();
  ImageFileResult image;
  if (ReadBackgroundImage(name, &image))
    CreateFromPixels(reinterpret_cast<const uint32_t*>(image.pixels.data()), image.width, image.height, t, s, p,
                     keep_alpha);
  return true;
}

void CBackground::CreateColour(int32_t w, int32_t h, int32_t colour, bool p) {
  Reset();
  preload = p;
  bitmap = std::make_unique<CBitmap32>(w, h, colour);
  // The size is taken from the bitmap made, not from the arguments, so the fields agree with the
  // pixels uploaded.
  width = bitmap->GetWidth(), height = bitmap->GetHeight();
  CreateTexture();
}

void CBackground::CreateGradient(int32_t w, int32_t h, int32_t colour1, int32_t colour2, int32_t kind, bool p) {
  Reset();
  preload = p;
  bitmap = std::make_unique<CBitmap32>(CBitmap32::Gradient(w, h, colour1, colour2, kind));
  width = bitmap->GetWidth(), height = bitmap->GetHeight();
  CreateTexture();
}

// A container background has no bitmap until it is duplicated and read back from its page; without
// both bitmaps nothing changes. The texture is made anew because it holds the old alpha.
void CBackground::SetAlphaFrom(const CBackground& other) {
  if (!bitmap || !other.bitmap) {
    RunnerConsole().Output("Both bitmaps need to be duplicated first\n");
    return;
  }
  bitmap->AlphaFromGrey(*other.bitmap);
  CreateTexture();
}

void CBackground::Assign(const CBackground& other) {
  // Without this test Reset would wipe the source before it is copied.
  if (&other == this) return;
  Reset();
  width = other.width, height = other.height;
  transparent = other.transparent, smooth = other.smooth, preload = other.preload;
  tpe_item = other.tpe_item;
  // The pixels are copied, so later edits do not reach the source; a page item is shared by its
  // index.
  if (other.bitmap) bitmap = std::make_unique<CBitmap32>(*other.bitmap);
  CreateTexture();
}

// ---- The table ------------------------------------------------------------------

void Background_DeleteAll() {
  // Destroying each entry frees its texture through the destructor.
  g_backgroundState.backgrounds.clear();
  g_backgroundState.names.clear();
}

namespace {
void Background_ResetState() {
  Background_DeleteAll();
  g_backgroundState = BackgroundState{};
}
}  // namespace
// Beside the sprites' reset, which cleared this table until now.
TDL_PROCESS_RESET(Tables, 150, Background_ResetState);

// Replaces the whole table. A zero record leaves an empty slot so that later indices hold: records
// A, 0, B land at 0, empty and 2. On failure the entries read before the bad one remain. No
// textures are made here; Background_InitTextures does that.
bool Background_Load(const ContainerView& c, const std::vector<uint32_t>& records) {
  Background_DeleteAll();
  g_backgroundState.backgrounds.resize(records.size());
  g_backgroundState.names.resize(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i] == 0) continue;
    auto b = std::make_unique<CBackground>();
    std::string name;
    if (!ReadBackgroundRecord(c, records[i], b.get(), &name)) {
      LoadGame_SetError("background " + std::to_string(i) + " lies outside the container");
      return false;
    }
    g_backgroundState.names[i] = std::move(name);
    g_backgroundState.backgrounds[i] = std::move(b);
  }
  return true;
}

void Background_InitTextures() {
  for (auto& b : g_backgroundState.backgrounds)
    if (b) b->CreateTexture();
}

void Background_Free() {
  for (auto& b : g_backgroundState.backgrounds)
    if (b) b->FreeTexture();
  Background_DeleteAll();
}

int32_t Background_Count() { return static_cast<int32_t>(g_backgroundState.backgrounds.size()); }

// The pointer survives growth of the table, since the vector holds owners and not the objects, but
// not deletion of its slot.
CBackground* Background_Data(int32_t index) {
  if (index < 0 || index >= Background_Count()) return nullptr;
  return g_backgroundState.backgrounds[static_cast<size_t>(index)].get();
}

bool Background_Exists(int32_t index) { return Background_Data(index) != nullptr; }

const char* Background_GetName(int32_t index) {
  if (!Background_Exists(index)) return "<undefined>";
  // Points into the table's own string, so it should not be kept across a call that adds, renames
  // or deletes.
  return g_backgroundState.names[static_cast<size_t>(index)].c_str();
}

// The lowest index wins among equal names, and empty slots are skipped, so "" does not find a
// deleted one.
int32_t Background_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_backgroundState.backgrounds.size(); ++i)
    if (g_backgroundState.backgrounds[i] && g_backgroundState.names[i] == name) return static_cast<int32_t>(i);
  return -1;
}

// Appends and never reuses a deleted slot: with three slots, one of them empty, the new index is 3
// and the name "__newbackground3".
int32_t Background_CreateEmpty() {
  const int32_t index = Background_Count();
  g_backgroundState.backgrounds.push_back(std::make_unique<CBackground>());
  g_backgroundState.names.push_back("__newbackground" + std::to_string(index));
  return index;
}

CBackground* Background_MakeSlot(int32_t index) {
  if (index < 0 || index >= Background_Count()) return nullptr;
  auto& slot = g_backgroundState.backgrounds[static_cast<size_t>(index)];
  if (!slot) {
    slot = std::make_unique<CBackground>();
    std::string& name = g_backgroundState.names[static_cast<size_t>(index)];
    // A slot left empty by loading or by deletion has no name, so it gets a default one here.
    if (name.empty()) name = "__newbackground" + std::to_string(index);
  }
  return slot.get();
}

// A missing file is refused before the slot is made, so a failed call adds nothing. The last
// argument is keep_alpha: the file's alpha is kept exactly when transparent is false.
int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload) {
  if (Resource_IsUrl(name)) return Background_AddUrl(name, transparent, smooth, preload);
  if (!name || IsBackgroundUrl(name) || File_ReadPath(name).empty()) return -1;
  const int32_t index = Background_CreateEmpty();
  Background_Data(index)->LoadFromFile(name, transparent, smooth, preload, !transparent);
  return index;
}

bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload) {
  if (Resource_IsUrl(name)) return Background_ReplaceUrl(index, name, transparent, smooth, preload);
  if (index < 0 || index >= Background_Count() || !name || IsBackgroundUrl(name) || File_ReadPath(name).empty()) return false;
  // The range was checked above, so MakeSlot cannot give null; an empty slot is filled rather than
  // refused.
  return Background_MakeSlot(index)->LoadFromFile(name, transparent, smooth, preload, !transparent);
}

// Unlike Background_Add, this refuses a URL and keeps the alpha with transparent set.
int32_t Background_AddAlpha(const char* name, bool preload) {
  if (!name || IsBackgroundUrl(name) || File_ReadPath(name).empty()) return -1;
  const int32_t index = Background_CreateEmpty();
  Background_Data(index)->LoadFromFile(name, true, false, preload, true);
  return index;
}

bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload) {
  if (index < 0 || index >= Background_Count() || !name || IsBackgroundUrl(name) || File_ReadPath(name).empty()) return false;
  return Background_MakeSlot(index)->LoadFromFile(name, true, false, preload, true);
}

// The slot stays, empty, so the indices after it do not move.
bool Background_Delete(int32_t index) {
  if (!Background_Exists(index)) return false;
  g_backgroundState.backgrounds[static_cast<size_t>(index)].reset();
  g_backgroundState.names[static_cast<size_t>(index)].clear();
  return true;
}

// Reading a container background's pixels back from its page needs the
// texture table: the copy keeps the shared page item instead.
int32_t Background_Duplicate(int32_t index) {
  if (!Background_Exists(index)) return -1;
  const int32_t copy = Background_CreateEmpty();
  CBackground* b = Background_Data(copy);
  b->Assign(*Background_Data(index));
  // Tries to give the copy pixels of its own. When that fails, the copy goes on drawing through
  // the page item it shares with the source.
  b->ReadFromPage();
  return copy;
}

// The destination may be an empty slot but must lie in the table; assigning an index to itself
// changes nothing.
bool Background_Assign(int32_t destination, int32_t source) {
  if (destination < 0 || destination >= Background_Count() || !Background_Exists(source)) return false;
  Background_MakeSlot(destination)->Assign(*Background_Data(source));
  return true;
}

// Must run before a container is read, or the BGND chunk has no reader from here.
void Background_InstallLoader() {
  Chunk_RegisterReader("BGND", BgndReader);
  LoadGame_SetClearHook(ResourceTable::Backgrounds, Background_DeleteAll);
}
