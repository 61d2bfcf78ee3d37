// The legacy sound system, used when the container does not ask for the newer
// one: a CSound per sound record or per sound added at run time, each prepared
// into a slot of the sound-buffer table that holds its hardware sound; MP3
// (and, by name, MIDI) sounds play as music through the media player.
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Run/Chunks.h"

struct CStream;
struct HardwareSound;

// Sound kinds of the records.
constexpr int32_t kSoundKindNormal = 0;
constexpr int32_t kSoundKindBackground = 1;
constexpr int32_t kSoundKind3D = 2;
constexpr int32_t kSoundKindMediaPlayer = 3;

class CSound {
 public:
  CSound() = default;
  ~CSound();
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;

  int32_t kind = -1;
  std::optional<std::string> extension;  // with its dot
  std::optional<std::string> file_name;
  CStream* stream = nullptr;  // a sound added at run time: its whole file
  uint8_t preload = 1;
  int32_t effects = 0;
  double volume = 1.0;
  double pan = 0.0;
  int32_t sound_id = -1;
  const uint8_t* entry = nullptr;  // the AUDO entry's bytes (after its length word)
  int32_t entry_length = 0;
  int32_t audio_index = -1;

  void Reset();
  void Prepare();
  void Unprepare();
  int32_t GetSoundId();
  bool LoadFromFile(const std::string& file, int32_t kind, bool preload);
};

// Chunk readers and the table's life.
bool Sound_Init(const ChunkContext& ctx);
bool Wave_Init(const ChunkContext& ctx);
void Sound_Clear();
void Sound_Free();
bool Sound_Prepare();

// Resources.
int32_t Sound_Count();
bool Sound_Exists(int32_t n);
CSound* Sound_Data(int32_t n);
int32_t Sound_Find(const std::string& name);
std::string Sound_GetName(int32_t n);
int32_t Sound_Add(const std::string& file, int32_t kind, bool preload);
bool Sound_Replace(int32_t n, const std::string& file, int32_t kind, bool preload);
bool Sound_Delete(int32_t n);

// Playing (the sound_ built-ins).
void Sound_Play(const std::string& file_name, int32_t id, bool loop);
void Sound_Stop(const std::string& file_name, int32_t id);
bool Sound_IsPlaying(const std::string& file_name, int32_t id);
void Sound_StopAll();
void Sound_SetVolume(int32_t id, float volume, int32_t time_ms);

// The sound-buffer table: slots are only appended, and a freed slot is taken
// again by the next prepared sound.
int32_t Sound_SlotCount();
// The slot's kind (3 stored as 1) and hardware sound; -1 / null outside the table.
int32_t Sound_SlotKind(int32_t id);
HardwareSound* Sound_SlotHardware(int32_t id);
// Empties the table (start-up); its OpenAL objects are deleted while the device is up.
void Sound_ClearSlots();
// The legacy music: its volume, and the name of the sound whose music plays.
float Sound_MusicVolume();
const std::string& Sound_MusicName();
// Everything back to the state before loading (process reset).
void Sound_LegacyReset();
