// The newer audio system: the sounds read from the container, the table of
// OpenAL sources, the voices that play sounds on them (one more voice on the
// last source plays music), emitters, the listener and the falloff model.
// Script numbers of 200000 and above name voices; smaller ones sound indexes.
// Everything here runs on the main thread; streamed sounds are handed to the
// Ogg streaming threads (Sound/Audio_Ogg.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ContainerView;
class SoundHardware;
struct AudioEmitter;

constexpr int32_t kAudioFirstVoiceId = 200000;
constexpr int32_t kAudioStartSources = 128;

struct OggDecodeJob;

struct AudioSound {
  std::string name;  // the file name with its extension
  float gain = 1.0f;
  float pitch = 1.0f;
  const uint8_t* entry = nullptr;  // the AUDO entry's bytes (after its length word)
  int32_t entry_length = 0;
  int32_t audio_index = -1;
  uint32_t buffer = 0;     // read through Buffer(): made when first needed
  uint8_t buffer_pending = 0;
  float gain_step = 0.0f;
  int32_t gain_frames = 0;
  uint8_t streamed_from_file = 0, compressed = 0, decode_on_load = 0;
  const uint8_t* data = nullptr;  // Ogg bytes inside the container
  int32_t data_length = 0;
  std::string path;  // resolved full path of a streamed file; empty until found
  float length = -1.0f;
  std::shared_ptr<OggDecodeJob> decode_job;  // its decoding ahead, until its buffer is made

  bool Streamed() const { return streamed_from_file || compressed; }
  void Prepare();
  // The sound's buffer, decoded or read now when preparation left it for its
  // first play (or the first question about its length); 0 when it has none.
  uint32_t Buffer();
};

struct AudioVoice {
  uint8_t loop = 0, active = 0, streamed = 0, stop_requested = 0;
  int32_t source_index = -1;
  int32_t id = 0;
  int32_t sound_index = -1;
  float priority = 1.0f;
  float pitch = 1.0f;
  float gain = 1.0f;
  float gain_step = 0.0f;
  int32_t gain_frames = 0;
  AudioEmitter* emitter = nullptr;

  void SetGain(float target, int32_t time_ms);
};

struct AudioEmitter {
  float x = 0, y = 0, z = 0;
  float vx = 0, vy = 0, vz = 0;
  uint8_t active = 0;
  float reference_distance = 100.0f;
  float max_distance = 100000.0f;
  float falloff_factor = 1.0f;
  float gain = 1.0f;
  float pitch = 1.0f;
  std::vector<AudioVoice*> voices;

  void AddVoice(AudioVoice* voice);
  void RemoveVoice(AudioVoice* voice);
};

struct AudioListener {
  float x = 0, y = 0, z = 0;
  float vx = 0, vy = 0, vz = 0;
  float orientation[6] = {0, 0, 1, 0, 1, 0};
  void Apply();
};

// ---- Loading and the system's life -------------------------------------------------

// The SOND and AUDO readers of the newer system (data and size of the chunk,
// offsets from the container's start); false when a record lies outside it.
bool Audio_Load(const ContainerView& container, uint32_t offset, uint32_t size);
bool Audio_WAVs(const ContainerView& container, uint32_t offset, uint32_t size);
// Adds a sound made in memory (tests and tools); returns its index.
int32_t Audio_AddSound(std::unique_ptr<AudioSound> sound);
// Whether the container asks for the newer system (the options' flag).
void Audio_SetWanted(bool wanted);
bool Audio_Wanted();
void Audio_Init(SoundHardware* hardware, bool no_audio);
void Audio_CreateSources(int32_t n);
void Audio_Prepare();
void Audio_Quit();
void Audio_SetChannelCount(int32_t n);
// Back to the state before loading: no sounds, no sources, disabled (process reset).
void Audio_Reset();

bool Audio_Enabled();
int32_t Audio_SourceCount();
uint32_t Audio_SourceName(int32_t index);
int32_t Audio_SoundCount();
AudioSound* Audio_GetSound(int32_t n);
// The same for a play: a sound that does not exist is said on the console.
AudioSound* Audio_SoundToPlay(int32_t n);
float Audio_GetSoundGain(int32_t n);
float Audio_GetSoundPitch(int32_t n);
bool Audio_Exists(int32_t n);
int32_t Audio_GetType(int32_t sound);
float Audio_GetSoundLength(int32_t n);
int32_t Audio_GetSystem();
int32_t Audio_Find(const std::string& name);
void Audio_CheckALError(const char* where);

// ---- Voices, playing and music ---------------------------------------------------

int32_t Audio_PlaySimpleSound(int32_t sound, float priority, int32_t loop);
void Audio_PlayMusic(int32_t sound, int32_t loop);
void Audio_StopMusic();
void Audio_PauseMusic();
void Audio_ResumeMusic();
bool Audio_MusicIsPlaying();
void Audio_SetMusicGain(float gain, int32_t time_ms);
void Audio_StopSoundOrVoice(int32_t n);
void Audio_PauseSoundOrVoice(int32_t n);
void Audio_ResumeSoundOrVoice(int32_t n);
void Audio_StopAll();
void Audio_PauseAll();
void Audio_ResumeAll();
void Audio_SetSoundGain(int32_t n, float gain, int32_t time_ms);
void Audio_SetSoundPitch(int32_t n, float pitch);
bool Audio_IsPlaying(int32_t n);
bool Audio_IsPaused(int32_t n);
void Audio_Tick();

AudioVoice* Audio_FindVoice(int32_t id);
AudioVoice* Audio_AllocateVoice(float priority, int32_t sound);
void Audio_FillVoice(AudioVoice* voice, int32_t sound, float priority, int32_t loop);
bool Audio_StartVoice(AudioSound* sound, AudioVoice* voice);
void Audio_StopVoice(AudioVoice* voice);
// Pauses a voice that plays, or resumes one that is paused.
void Audio_SetVoicePaused(AudioVoice* voice, bool paused);
// The same for a source: pauses it if it plays, plays it if it is paused;
// gives the state it was in.
int32_t Audio_SetSourcePaused(uint32_t source, bool paused);
void Audio_ReleaseVoice(AudioVoice* voice);
bool Audio_VoiceIsPlaying(const AudioVoice* voice);
bool Audio_VoiceIsPaused(const AudioVoice* voice);
// The voice list (position i plays on source i) and the music voice.
std::vector<std::unique_ptr<AudioVoice>>& Audio_Voices();
AudioVoice* Audio_MusicVoice();
// Milliseconds to frames at the current room's speed (at least 1).
int32_t Audio_TimeToFrames(int32_t time_ms);
// Where the fades read the current room's speed (the room module installs it;
// none: 30 frames a second, as without a room).
void Audio_SetRoomSpeedSource(int32_t (*speed)());

// ---- Emitters, listener, falloff --------------------------------------------------

int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t n);
bool Audio_EmitterExists(int32_t n);
AudioEmitter* Audio_GetEmitter(int32_t n);
int32_t Audio_EmitterSlots();
void Audio_SetEmitterPosition(int32_t n, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t n, float x, float y, float z);
void Audio_SetEmitterFalloff(int32_t n, float ref, float max, float factor);
void Audio_SetEmitterGain(int32_t n, float gain);
void Audio_SetEmitterPitch(int32_t n, float pitch);
int32_t Audio_PlaySound(int32_t emitter, int32_t sound, int32_t loop, float priority);
int32_t Audio_PlaySoundAt(int32_t sound, float x, float y, float z, float ref, float max, float factor,
                          int32_t loop, float priority);
void Audio_SetListenerPosition(float x, float y, float z);
void Audio_SetListenerVelocity(float x, float y, float z);
void Audio_SetListenerOrientation(float ax, float ay, float az, float ux, float uy, float uz);
AudioListener* Audio_Listener();
void Audio_SetMasterGain(float gain);
void Audio_SetFalloffModel(int32_t model);
// The emitter step of the tick; empties every emitter's voice list (shut-down).
void Audio_TickEmitters();
void Audio_ClearEmitterVoices();
void Audio_ResetEmitters();
