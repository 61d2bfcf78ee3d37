// The newer audio system's one state, shared by its sources (Audio_Main), its
// voices (Audio_Voice) and its emitters (Audio_Emitter).
#pragma once

#include <memory>
#include <vector>

#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"

struct AudioState {
  bool wanted = false;   // the container's new-audio flag
  bool enabled = false;  // wanted, audio on, and started
  SoundHardware* hardware = nullptr;
  int32_t source_count = 0;
  int32_t voice_limit = 0;
  std::vector<uint32_t> sources;
  std::vector<std::unique_ptr<AudioSound>> sounds;
  std::vector<std::unique_ptr<AudioVoice>> voices;
  std::unique_ptr<AudioVoice> music;
  int32_t next_voice_id = kAudioFirstVoiceId + 1;
  bool pending_music = false;
  int32_t pending_sound = -1;
  int32_t pending_loop = 0;
  std::unique_ptr<AudioListener> listener;
  std::vector<std::unique_ptr<AudioEmitter>> emitters;
  OggDecoder decoder;
  COggAudio ogg;
};

AudioState& Audio_State();
