/*
 * Keeps the table of legacy sounds, the slots that hold their OpenAL objects, and the
 * SoundHardware operations that play them. Sound_Init fills the table from the container and
 * Wave_Init then points the sounds at their audio bytes, so it has to come second. Preparing a
 * sound gives it a slot, whose index is the id used to play, stop and set the volume. Sound_Play
 * sends MP3 and MIDI names to the one music player and other sounds to their slot's four sources.
 * Volume changes are only recorded as fades, which SoundHardware::Tick carries out frame by frame.
 */
#include "Sound/Sound_Legacy.h"

#include <memory>
#include <vector>

#include "Base/Console.h"
#include "Host/AudioDevice.h"
#include "File/FileLocations.h"
#include "Base/Paths.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Main.h"
#include "Sound/Sound_Mci.h"
#include "Sound/SoundState.h"
#include "Support/Stream.h"

// An unused slot stays in the list so that the ids of the others hold. The hardware is null for
// music, which plays by file name, and for a sound that could not be loaded.
struct SoundSlot {
  uint8_t used = 0;
  int32_t kind = 0;
  std::unique_ptr<HardwareSound> hardware;
};

// This file's part of the module state (SoundState::legacy).
struct LegacyState {
  // Both lists have the same length and share the sound's number as index. A null sound marks an
  // empty record or a deleted sound.
  std::vector<std::unique_ptr<CSound>> sounds;
  std::vector<std::optional<std::string>> names;
  std::vector<SoundSlot> slots;
  // The hardware's music: the file playing (empty for none), its volume and fade.
  std::string music_file;
  float music_volume = 1.0f;
  float music_step = 0.0f;
  int32_t music_frames = 0;
  // The file name of the sound whose music plays.
  std::optional<std::string> current_music;
};

namespace {

constexpr uint32_t kLegacySondRecordSize = 36;

// The reference to the pointer makes the new object land in SoundState, where Sound_LegacyReset
// frees it.
LegacyState& Legacy() {
  LegacyState*& legacy = Sound_State().legacy;
  if (!legacy) legacy = new LegacyState();
  return *legacy;
}

bool LegacyAudioOff() { return Sound_NoAudio() || !Sound_Initialised(); }

// Null for an id out of range or a freed slot, so -1 can be passed in. The pointer goes stale when
// LegacyNewSlot grows the list; don't keep it across a preparation.
SoundSlot* LegacySlot(int32_t id) {
  LegacyState& st = Legacy();
  if (id < 0 || id >= static_cast<int32_t>(st.slots.size()) || !st.slots[id].used) return nullptr;
  return &st.slots[id];
}

// Takes the lowest free index: with slots 0 and 2 used it returns 1, with 0 to 2 used it appends
// 3.
int32_t LegacyNewSlot(int32_t kind) {
  LegacyState& st = Legacy();
  size_t i = 0;
  while (i < st.slots.size() && st.slots[i].used) ++i;
  if (i == st.slots.size()) st.slots.emplace_back();
  SoundSlot& s = st.slots[i];
  s.used = 1;
  // Stored as background so that Sound_SetVolume sends its volume to the music.
  s.kind = kind == kSoundKindMediaPlayer ? kSoundKindBackground : kind;
  s.hardware.reset();
  return static_cast<int32_t>(i);
}

// The sources are stopped and let go of the buffer first, because OpenAL refuses to delete a
// buffer that is still attached to a source.
void LegacyDeleteHardware(HardwareSound* hw) {
  if (!hw || !Sound_Initialised()) return;
  IAudioDevice& al = AudioDevice();
  for (uint32_t s : hw->sources) {
    al.SourceStop(s);
    al.Sourcei(s, al::kBuffer, 0);
  }
  al.DeleteSources(4, hw->sources);
  al.DeleteBuffers(1, &hw->buffer);
}

// Frees a slot and its OpenAL objects; the next prepared sound takes it.
void LegacyFreeSlot(int32_t id) {
  SoundSlot* s = LegacySlot(id);
  if (!s) return;
  // Must come before the reset, as the source and buffer names are read from the object that the
  // reset destroys.
  LegacyDeleteHardware(s->hardware.get());
  s->hardware.reset();
  s->used = 0;
}

// Case counts: "a.mp3" ends with ".mp3", "a.MP3" does not. A name shorter than the tail gives
// false.
bool LegacyEndsWith(const std::string& s, const char* tail) {
  size_t n = std::char_traits<char>::length(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

// ---- CSound ------------------------------------------------------------------------------

CSound::~CSound() { Reset(); }

// Also the destructor's work: frees the stream and gives back the slot. The entry pointer is left
// alone, and Prepare takes it before a stream.
void CSound::Reset() {
  kind = -1;
  extension.reset();
  file_name.reset();
  volume = 1.0;
  effects = 0;
  pan = 0.0;
  preload = 1;
  if (stream) CStream_Free(stream);
  stream = nullptr;
  Unprepare();
}

// With the id back at -1 the next GetSoundId prepares the sound again.
void CSound::Unprepare() {
  if (sound_id >= 0) LegacyFreeSlot(sound_id);
  sound_id = -1;
}

// Gives the sound a slot and, where it plays from a buffer, loads its bytes there. A sound without
// entry and stream gets no slot and keeps its id of -1.
void CSound::Prepare() {
  SoundHardware* hw = Sound_Hardware();
  // Music gets a slot without hardware: it is played by file name, and the slot only serves its id
  // and volume.
  if (kind != kSoundKindNormal && extension && extension->rfind(".mp3", 0) == 0) {
    sound_id = LegacyNewSlot(kind);
  } else if (kind == kSoundKindNormal || kind == kSoundKindBackground || kind == kSoundKind3D) {
    if (entry) {
      sound_id = LegacyNewSlot(kind);
      if (kind != kSoundKindBackground && hw) Legacy().slots[sound_id].hardware = hw->Load(entry, entry_length);
    } else if (stream) {
      sound_id = LegacyNewSlot(kind);
      if (hw) Legacy().slots[sound_id].hardware = hw->Load(CStream_GetData(stream), CStream_GetCapacity(stream));
    } else {
      return;
    }
  } else if (kind == kSoundKindMediaPlayer) {
    sound_id = LegacyNewSlot(kSoundKindBackground);
  }
  // Time 0 still counts as one frame, so the volume arrives with the next Tick. For a background
  // slot it goes to the music volume that all music shares.
  if (sound_id >= 0) Sound_SetVolume(sound_id, static_cast<float>(volume), 0);
}

// Sounds that are not preloaded are prepared here at first use. The result is still -1 when there
// is nothing to prepare.
int32_t CSound::GetSoundId() {
  if (sound_id < 0) Prepare();
  return sound_id;
}

bool CSound::LoadFromFile(const std::string& file, int32_t new_kind, bool new_preload) {
  // Comes before the file check, so a missing file leaves the sound emptied and not with its old
  // contents.
  Reset();
  if (!Support_FileExists(Paths_ScriptReadPath(file))) return false;
  extension = Support_FilenameExt(file);
  // Keeps the part after the last slash of either kind: "music\a.ogg" becomes "a.ogg", and a plain
  // name stays as it is.
  size_t cut = file.find_last_of("\\/");
  file_name = cut == std::string::npos ? file : file.substr(cut + 1);
  stream = CStream_Create(0);
  CStream_LoadFile(stream, file.c_str(), 0);
  kind = new_kind;
  preload = new_preload ? 1 : 0;
  if (preload) Prepare();
  return true;
}

// ---- Chunk readers and the table ----------------------------------------------------------

bool Sound_Init(const ChunkContext& ctx) {
  RunnerConsole().Output("Sound_Init()\n");
  LegacyState& st = Legacy();
  const ContainerView& c = ctx.container;
  std::vector<uint32_t> records;
  if (!Chunk_ReadList(ctx, &records)) return false;
  // The old table goes only once the list has been read; a failure further down leaves the new
  // table partly filled.
  Sound_Clear();
  st.sounds.resize(records.size());
  st.names.resize(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    uint32_t r = records[i];
    // A zero offset is an empty record; its place stays null so that later sounds keep their
    // numbers.
    if (r == 0) continue;
    // Checks all nine 4-byte fields at once (offsets 0 to 32, 36 bytes), which is why the results
    // of the reads below are not tested.
    if (!c.Contains(r, kLegacySondRecordSize)) {
      LoadGame_SetError("a sound record lies outside the container");
      return false;
    }
    uint32_t name = 0, ext = 0, file = 0, preload = 0;
    auto s = std::make_unique<CSound>();
    float volume = 1.0f, pan = 0.0f;
    c.ReadU32(r, &name);
    c.ReadI32(r + 4, &s->kind);
    c.ReadU32(r + 8, &ext);
    c.ReadU32(r + 12, &file);
    c.ReadI32(r + 16, &s->effects);
    c.ReadF32(r + 20, &volume);
    c.ReadF32(r + 24, &pan);
    c.ReadU32(r + 28, &preload);
    c.ReadI32(r + 32, &s->audio_index);
    s->volume = volume;
    s->pan = pan;
    s->preload = preload != 0 ? 1 : 0;
    std::string text;
    bool is_null = false;
    if (!c.ReadStringCopy(ext, &text, &is_null)) return false;
    // A null string leaves the optional unset, which is different from an empty one: Prepare and
    // Sound_GetName test whether it is set.
    if (!is_null) s->extension = text;
    if (!c.ReadStringCopy(file, &text, &is_null)) return false;
    if (!is_null) s->file_name = text;
    if (!c.ReadStringCopy(name, &text, &is_null)) return false;
    if (!is_null) st.names[i] = text;
    st.sounds[i] = std::move(s);
  }
  return true;
}

bool Wave_Init(const ChunkContext& ctx) {
  RunnerConsole().Output("Wave_Init()\n");
  const ContainerView& c = ctx.container;
  std::vector<uint32_t> entries;
  if (!Chunk_ReadList(ctx, &entries)) return false;
  for (auto& s : Legacy().sounds) {
    if (!s) continue;
    // Cleared first, so a sound whose index or entry is missing ends up without data, which is not
    // an error.
    s->entry = nullptr;
    s->entry_length = 0;
    if (s->audio_index < 0 || static_cast<size_t>(s->audio_index) >= entries.size()) continue;
    uint32_t e = entries[s->audio_index];
    uint32_t length = 0;
    if (e == 0 || !c.ReadU32(e, &length)) continue;
    // An entry is a 4-byte length followed by that many bytes. The sum is made in 64 bits: an
    // offset of 4294967294 plus 4 would wrap to 2 in 32 bits and pass as a place inside the
    // container.
    const uint8_t* bytes = c.At(uint64_t{e} + 4, length);
    if (!bytes || length > INT32_MAX) {
      LoadGame_SetError("an audio entry runs past the container");
      return false;
    }
    // Points into the container and copies nothing, so the container must stay in memory as long
    // as the sounds may be prepared.
    s->entry = bytes;
    s->entry_length = static_cast<int32_t>(length);
  }
  return true;
}

// Destroying each CSound also frees its slot; the slots themselves stay in the list for reuse.
void Sound_Clear() {
  LegacyState& st = Legacy();
  st.sounds.clear();
  st.names.clear();
}

void Sound_Free() { Sound_Clear(); }

bool Sound_Prepare() {
  // The rest wait for GetSoundId.
  for (auto& s : Legacy().sounds)
    if (s && s->preload) s->Prepare();
  return true;
}

int32_t Sound_Count() { return static_cast<int32_t>(Legacy().sounds.size()); }

CSound* Sound_Data(int32_t n) {
  LegacyState& st = Legacy();
  return n >= 0 && n < static_cast<int32_t>(st.sounds.size()) ? st.sounds[n].get() : nullptr;
}

bool Sound_Exists(int32_t n) { return Sound_Data(n) != nullptr; }

// Returns the first match, with case counting; deleted sounds are passed over.
int32_t Sound_Find(const std::string& name) {
  LegacyState& st = Legacy();
  for (size_t i = 0; i < st.names.size(); ++i)
    if (st.sounds[i] && st.names[i] && *st.names[i] == name) return static_cast<int32_t>(i);
  return -1;
}

std::string Sound_GetName(int32_t n) {
  LegacyState& st = Legacy();
  if (n >= 0 && n < static_cast<int32_t>(st.names.size()) && st.names[n]) return *st.names[n];
  return "<undefined>";
}

int32_t Sound_Add(const std::string& file, int32_t kind, bool preload) {
  LegacyState& st = Legacy();
  st.sounds.push_back(std::make_unique<CSound>());
  st.names.emplace_back(file);
  int32_t n = static_cast<int32_t>(st.sounds.size()) - 1;
  return st.sounds[n]->LoadFromFile(file, kind, preload) ? n : -1;
}

bool Sound_Replace(int32_t n, const std::string& file, int32_t kind, bool preload) {
  LegacyState& st = Legacy();
  if (n < 0 || n >= static_cast<int32_t>(st.sounds.size())) return false;
  // Destroying the old sound frees its slot before the new file is loaded. The name in the table
  // stays, so Sound_Find still finds the sound by it.
  st.sounds[n] = std::make_unique<CSound>();
  return st.sounds[n]->LoadFromFile(file, kind, preload);
}

bool Sound_Delete(int32_t n) {
  LegacyState& st = Legacy();
  if (n < 0 || n >= static_cast<int32_t>(st.sounds.size()) || !st.sounds[n]) return false;
  // The place is emptied and not erased, so the numbers of later sounds do not shift.
  st.sounds[n].reset();
  st.names[n].reset();
  return true;
}

// ---- Playing -------------------------------------------------------------------------------

void Sound_Play(const std::string& file_name, int32_t id, bool loop) {
  LegacyState& st = Legacy();
  SoundHardware* hw = Sound_Hardware();
  if (LegacyEndsWith(file_name, ".mp3")) {
    st.current_music = file_name;
    if (hw) hw->PlayMP3(file_name, loop);
  } else if (LegacyEndsWith(file_name, ".mid") || LegacyEndsWith(file_name, ".midi")) {
    st.current_music = file_name;
    if (hw) hw->PlayMIDI(file_name, loop);
  } else if (SoundSlot* slot = LegacySlot(id)) {
    if (hw) hw->Play(slot->hardware.get(), loop);
  }
}

void Sound_Stop(const std::string& file_name, int32_t id) {
  LegacyState& st = Legacy();
  SoundHardware* hw = Sound_Hardware();
  // The name is compared with the one given to Sound_Play, so stopping a music that is no longer
  // current does not stop the present one.
  if (st.current_music && *st.current_music == file_name) {
    if (hw) hw->StopMusic();
    st.current_music.reset();
  } else if (SoundSlot* slot = LegacySlot(id)) {
    if (hw) hw->Stop(slot->hardware.get());
  }
}

bool Sound_IsPlaying(const std::string& file_name, int32_t id) {
  LegacyState& st = Legacy();
  SoundHardware* hw = Sound_Hardware();
  if (!hw) return false;
  if (st.current_music && *st.current_music == file_name) return hw->PlayingMP3();
  if (SoundSlot* slot = LegacySlot(id)) return hw->Playing(slot->hardware.get());
  return false;
}

void Sound_StopAll() {
  SoundHardware* hw = Sound_Hardware();
  if (!hw) return;
  for (SoundSlot& s : Legacy().slots)
    if (s.used) hw->Stop(s.hardware.get());
  hw->StopMusic();
}

void Sound_SetVolume(int32_t id, float volume, int32_t time_ms) {
  SoundHardware* hw = Sound_Hardware();
  SoundSlot* slot = LegacySlot(id);
  if (!hw || !slot) return;
  // Background slots share the one music volume, whichever of them is named; other slots each have
  // their own.
  if (slot->kind == kSoundKindBackground) {
    hw->SetMusicVolume(volume, time_ms);
  } else {
    hw->SetVolume(slot->hardware.get(), volume, time_ms);
  }
}

int32_t Sound_SlotCount() { return static_cast<int32_t>(Legacy().slots.size()); }
int32_t Sound_SlotKind(int32_t id) {
  SoundSlot* s = LegacySlot(id);
  return s ? s->kind : -1;
}
HardwareSound* Sound_SlotHardware(int32_t id) {
  SoundSlot* s = LegacySlot(id);
  return s ? s->hardware.get() : nullptr;
}

void Sound_ClearSlots() {
  LegacyState& st = Legacy();
  // Must run before the list is cleared, which would destroy the source and buffer names.
  for (SoundSlot& s : st.slots) LegacyDeleteHardware(s.hardware.get());
  st.slots.clear();
  // The sounds' ids named slots of the emptied table.
  for (auto& s : st.sounds)
    if (s) s->sound_id = -1;
}

float Sound_MusicVolume() { return Legacy().music_volume; }
const std::string& Sound_MusicName() { return Legacy().music_file; }

void Sound_LegacyReset() {
  Sound_ClearSlots();
  // The ids were set to -1 just above, so the sounds' destructors free no slots. That matters
  // because the members die in reverse order: the slots are gone before the sounds.
  delete Sound_State().legacy;
  Sound_State().legacy = nullptr;
}

// ---- SoundHardware: the legacy operations --------------------------------------------------

std::unique_ptr<HardwareSound> SoundHardware::Load(const uint8_t* bytes, int32_t length) {
  if (LegacyAudioOff()) return nullptr;
  IAudioDevice& al = AudioDevice();
  uint32_t buffer = al.CreateBufferFromFileImage(bytes, length);
  int32_t alut = al.AlutGetError();
  if (alut != 0) {
    RunnerConsole().Output("ALUT error on load %08x(%d) : %s\n", alut, alut, al.AlutErrorString(alut));
    return nullptr;
  }
  int32_t e = al.GetError();
  if (e != al::kNoError) {
    RunnerConsole().Output("AL error on load %08x(%d)\n", e, e);
    if (buffer != 0) al.DeleteBuffers(1, &buffer);
    return nullptr;
  }
  auto hw = std::make_unique<HardwareSound>();
  hw->buffer = buffer;
  // Four sources share one buffer, so the same sound can overlap itself up to four times.
  al.GenSources(4, hw->sources);
  CheckError();
  for (uint32_t s : hw->sources) {
    al.Sourcei(s, al::kBuffer, static_cast<int32_t>(buffer));
    CheckError();
  }
  return hw;
}

void SoundHardware::Play(HardwareSound* hw, bool loop) {
  if (LegacyAudioOff() || !hw) return;
  IAudioDevice& al = AudioDevice();
  // The sources take the plays in turn: a fifth play restarts the oldest.
  uint32_t s = hw->sources[hw->next_source];
  hw->next_source = (hw->next_source + 1) % 4;
  al.Sourcef(s, al::kGain, hw->volume * master_volume_);
  CheckError();
  al.Sourcei(s, al::kLooping, loop ? 1 : 0);
  CheckError();
  al.SourcePlay(s);
  CheckError();
}

void SoundHardware::Stop(HardwareSound* hw) {
  if (LegacyAudioOff() || !hw) return;
  IAudioDevice& al = AudioDevice();
  for (uint32_t s : hw->sources) al.SourceStop(s);
}

bool SoundHardware::Playing(HardwareSound* hw) {
  if (LegacyAudioOff() || !hw) return false;
  IAudioDevice& al = AudioDevice();
  for (uint32_t s : hw->sources)
    if (al.GetSourcei(s, al::kSourceState) == al::kPlaying) return true;
  return false;
}

// Only sets up the fade: from 1.0 to 0.4 in 100 ms at speed 30 is 3 frames of -0.2. Time 0 gives
// one frame, and a new call replaces a fade under way.
void SoundHardware::SetVolume(HardwareSound* hw, float volume, int32_t time_ms) {
  if (LegacyAudioOff() || !hw) return;
  int32_t frames = Audio_TimeToFrames(time_ms);
  hw->volume_step = (volume - hw->volume) / static_cast<float>(frames);
  hw->volume_frames = frames;
}

void SoundHardware::SetMusicVolume(float volume, int32_t time_ms) {
  if (LegacyAudioOff()) return;
  LegacyState& st = Legacy();
  int32_t frames = Audio_TimeToFrames(time_ms);
  st.music_step = (volume - st.music_volume) / static_cast<float>(frames);
  st.music_frames = frames;
}

void SoundHardware::Tick() {
  if (LegacyAudioOff()) return;
  Audio_CheckALError("SoundHardware::Tick");
  // Looks at the pointer instead of calling Legacy(), which would create the state just for the
  // tick.
  if (!Sound_State().legacy) return;
  IAudioDevice& al = AudioDevice();
  LegacyState& st = *Sound_State().legacy;
  for (SoundSlot& slot : st.slots) {
    HardwareSound* hw = slot.hardware.get();
    if (!slot.used || !hw || hw->volume_frames <= 0) continue;
    float v = hw->volume + hw->volume_step;
    hw->volume = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    --hw->volume_frames;
    // Sources that are not playing are left out; Play gives them the current volume when they
    // start.
    for (uint32_t s : hw->sources)
      if (al.GetSourcei(s, al::kSourceState) == al::kPlaying) al.Sourcef(s, al::kGain, hw->volume * master_volume_);
  }
  if (st.music_frames >= 1) {
    --st.music_frames;
    st.music_volume += st.music_step;
    MCI_SetMP3Volume(st.music_volume);
  }
}

void SoundHardware::PlayMP3(const std::string& file, bool loop) {
  if (LegacyAudioOff()) return;
  LegacyState& st = Legacy();
  if (!st.music_file.empty()) StopMusic();
  st.music_file = file;
  // Starts at the present music volume, so a fade under way carries on into the new file.
  MCI_PlayMP3(st.music_file, loop, st.music_volume);
}

void SoundHardware::PlayMIDI(const std::string& file, bool loop) {
  if (LegacyAudioOff()) return;
  LegacyState& st = Legacy();
  if (!st.music_file.empty()) StopMusic();
  // No MIDI player here: the MP3 of the same name plays instead.
  std::string name = file;
  size_t dot = name.find_last_of('.');
  // "theme.mid" becomes "theme.mp3"; a name without a dot is used unchanged. Sound_Play's
  // current_music keeps the MIDI name, which is what Sound_Stop compares.
  if (dot != std::string::npos) name = name.substr(0, dot + 1) + "mp3";
  st.music_file = name;
  MCI_PlayMP3(st.music_file, loop, st.music_volume);
}

void SoundHardware::StopMusic() {
  if (LegacyAudioOff()) return;
  // An empty name means that no music is set, so the next play does not stop it again.
  Legacy().music_file.clear();
  MCI_StopMP3();
}

bool SoundHardware::PlayingMP3() {
  if (LegacyAudioOff()) return false;
  return MCI_MP3IsPlaying();
}

void SoundHardware::PauseMP3() {
  if (!LegacyAudioOff()) MCI_PauseMP3();
}

void SoundHardware::ResumeMP3() {
  if (!LegacyAudioOff()) MCI_ResumeMP3();
}
