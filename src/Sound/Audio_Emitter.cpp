// Emitters, positional plays, the listener, the master gain and the falloff model.
#include "Base/Console.h"
#include "Host/AudioDevice.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_State.h"

namespace {

// A voice whose source_index is outside the source table gives 0, from Audio_SourceName.
uint32_t EmitterSourceOf(const AudioVoice* v) { return Audio_SourceName(v->source_index); }

// Reading an OpenAL error also clears it, so a call placed before a group of settings keeps older
// errors from being blamed on that group.
void LogIfError(const char* text) {
  if (AudioDevice().GetError() != al::kNoError) RunnerConsole().Output("%s", text);
}

// The emitter a setter changes: none while the audio system is off.
AudioEmitter* SettableEmitter(int32_t n) { return Audio_Enabled() ? Audio_GetEmitter(n) : nullptr; }

}  // namespace

// Takes the first slot that is empty or holds a voice no longer active, so the list grows only
// when every slot is in use.
void AudioEmitter::AddVoice(AudioVoice* v) {
  v->emitter = this;
  for (auto& slot : voices) {
    if (!slot || !slot->active) {
      slot = v;
      return;
    }
  }
  voices.push_back(v);
}

// Slots are set to null rather than erased, so the list keeps its size and whoever walks it has to
// expect nulls. The loop does not stop at the first match, which also covers a voice listed twice.
void AudioEmitter::RemoveVoice(AudioVoice* v) {
  for (auto& slot : voices)
    if (slot == v) slot = nullptr;
  v->emitter = nullptr;
}

// Null means the number is out of range or its slot was never filled. A freed emitter is still
// returned, so callers that care have to look at active.
AudioEmitter* Audio_GetEmitter(int32_t n) {
  auto& e = Audio_State().emitters;
  return n >= 0 && n < static_cast<int32_t>(e.size()) ? e[n].get() : nullptr;
}
int32_t Audio_EmitterSlots() { return static_cast<int32_t>(Audio_State().emitters.size()); }

int32_t Audio_CreateEmitter() {
  if (!Audio_Enabled()) return -1;
  auto& table = Audio_State().emitters;
  // The lowest free number is handed out first, whether its slot is still null or holds a freed
  // emitter.
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i]) table[i] = std::make_unique<AudioEmitter>();
    if (!table[i]->active) {
      table[i]->active = 1;
      return static_cast<int32_t>(i);
    }
  }
  size_t n = table.size();
  // Grows by eight slots: with 8 emitters all active the new one is number 8 and slots 9 to 15
  // stay null until the loop above fills them. The table holds pointers, so growing it does not
  // move an emitter that voices point to.
  table.resize(n + 8);
  table[n] = std::make_unique<AudioEmitter>();
  table[n]->active = 1;
  return static_cast<int32_t>(n);
}

void Audio_FreeEmitter(int32_t n) {
  if (!Audio_Enabled()) return;
  AudioEmitter* e = Audio_GetEmitter(n);
  if (!e) return;
  // Stopping a voice takes it out of this list, so walk a copy.
  std::vector<AudioVoice*> voices = e->voices;
  for (AudioVoice* v : voices)
    if (v && v->active && v->source_index >= 0) Audio_StopSoundOrVoice(v->id);
  // The object stays in the table, so pointers to it remain valid and Audio_CreateEmitter can hand
  // the number out again.
  e->active = 0;
}

bool Audio_EmitterExists(int32_t n) {
  AudioEmitter* e = Audio_GetEmitter(n);
  return e && e->active;
}

// Only stores the position; Audio_TickEmitters sends it to the sources of playing voices, and
// Audio_PlaySound to a new one.
void Audio_SetEmitterPosition(int32_t n, float x, float y, float z) {
  AudioEmitter* e = SettableEmitter(n);
  if (!e) return;
  e->x = x;
  e->y = y;
  e->z = z;
}

void Audio_SetEmitterVelocity(int32_t n, float x, float y, float z) {
  AudioEmitter* e = SettableEmitter(n);
  if (!e) return;
  e->vx = x;
  e->vy = y;
  e->vz = z;
}

// Unlike position and velocity, the falloff goes to the playing sources at once, because the tick
// does not send it. The stored values serve later plays.
void Audio_SetEmitterFalloff(int32_t n, float ref, float max, float factor) {
  AudioEmitter* e = SettableEmitter(n);
  if (!e) return;
  e->reference_distance = ref;
  e->max_distance = max;
  e->falloff_factor = factor;
  IAudioDevice& al = AudioDevice();
  for (AudioVoice* v : e->voices) {
    if (!Audio_VoiceIsPlaying(v)) continue;
    uint32_t src = EmitterSourceOf(v);
    al.Sourcef(src, al::kMaxDistance, max);
    al.Sourcef(src, al::kReferenceDistance, ref);
    al.Sourcef(src, al::kRolloffFactor, factor);
  }
  LogIfError("Error updating emitter\n");
}

// A negative or NaN gain fails the comparison and leaves the old one. The stored gain is
// multiplied with the sound's own when Audio_PlaySound starts a voice.
void Audio_SetEmitterGain(int32_t n, float gain) {
  AudioEmitter* e = SettableEmitter(n);
  if (e && gain >= 0.0f) e->gain = gain;
}

void Audio_SetEmitterPitch(int32_t n, float pitch) {
  AudioEmitter* e = SettableEmitter(n);
  // Written as a negated comparison so that NaN is refused along with negative values.
  if (!e || !(pitch >= 0.0f)) return;
  e->pitch = pitch;
  for (AudioVoice* v : e->voices)
    if (v && v->active && v->source_index >= 0)
      AudioDevice().Sourcef(EmitterSourceOf(v), al::kPitch, Audio_GetSoundPitch(v->sound_index) * pitch);
}

// Returns the new voice's id, 0 when the sound does not exist, and -1 when audio is off, the
// emitter is unusable or no voice is free.
int32_t Audio_PlaySound(int32_t emitter, int32_t sound, int32_t loop, float priority) {
  if (!Audio_Enabled()) return -1;
  IAudioDevice& al = AudioDevice();
  LogIfError("Error prior to playing sample 2\n");
  if (emitter < 0 || emitter >= Audio_EmitterSlots()) return -1;
  AudioEmitter* e = Audio_GetEmitter(emitter);
  if (!e || !e->active) {
    RunnerConsole().Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitter);
    return -1;
  }
  AudioSound* s = Audio_SoundToPlay(sound);
  if (!s) return 0;
  AudioVoice* v = Audio_AllocateVoice(priority, sound);
  if (!v) return -1;
  Audio_FillVoice(v, sound, priority, loop);
  e->AddVoice(v);
  LogIfError("Error prior to playing sample\n");
  // Sources are reused between voices, so every setting is written again, and before
  // Audio_StartVoice, so that the sound does not begin with what the previous user left.
  uint32_t src = EmitterSourceOf(v);
  al.Sourcei(src, al::kSourceRelative, 0);
  al.Sourcef(src, al::kMaxDistance, e->max_distance);
  al.Sourcef(src, al::kGain, e->gain * s->gain);
  // Pitches multiply, as in Audio_SetEmitterPitch: a sound at 1.5 on an emitter at 2 plays at 3.
  al.Sourcef(src, al::kPitch, s->pitch * e->pitch);
  al.Sourcef(src, al::kReferenceDistance, e->reference_distance);
  al.Sourcef(src, al::kRolloffFactor, e->falloff_factor);
  al.Source3f(src, al::kPosition, e->x, e->y, e->z);
  al.Source3f(src, al::kVelocity, e->vx, e->vy, e->vz);
  Audio_StartVoice(s, v);
  LogIfError("Error playing sample\n");
  return v->id;
}

// The voice joins no emitter's list, so Audio_TickEmitters never moves it and it stays at the
// given point. The return values are those of Audio_PlaySound.
int32_t Audio_PlaySoundAt(int32_t sound, float x, float y, float z, float ref, float max, float factor,
                          int32_t loop, float priority) {
  if (!Audio_Enabled()) return -1;
  AudioSound* s = Audio_SoundToPlay(sound);
  if (!s) return 0;
  AudioVoice* v = Audio_AllocateVoice(priority, sound);
  if (!v) return -1;
  Audio_FillVoice(v, sound, priority, loop);
  IAudioDevice& al = AudioDevice();
  LogIfError("Error prior to playing sample\n");
  uint32_t src = EmitterSourceOf(v);
  al.Sourcei(src, al::kSourceRelative, 0);
  al.Sourcef(src, al::kGain, s->gain);
  al.Sourcef(src, al::kPitch, s->pitch);
  LogIfError("Error setting sample buffer\n");
  al.Sourcef(src, al::kMaxDistance, max);
  LogIfError("Error playing sample\n");
  al.Sourcef(src, al::kReferenceDistance, ref);
  al.Sourcef(src, al::kRolloffFactor, factor);
  al.Source3f(src, al::kPosition, x, y, z);
  al.Source3f(src, al::kVelocity, 0, 0, 0);
  LogIfError("Error updating sample position\n");
  Audio_StartVoice(s, v);
  return v->id;
}

// Null until Audio_Init has run with audio wanted; the setters below then do nothing.
AudioListener* Audio_Listener() { return Audio_State().listener.get(); }

// The listener setters only store values; AudioListener::Apply sends them to the device.
void Audio_SetListenerPosition(float x, float y, float z) {
  if (AudioListener* l = Audio_Listener()) {
    l->x = x;
    l->y = y;
    l->z = z;
  }
}
void Audio_SetListenerVelocity(float x, float y, float z) {
  if (AudioListener* l = Audio_Listener()) {
    l->vx = x;
    l->vy = y;
    l->vz = z;
  }
}
void Audio_SetListenerOrientation(float ax, float ay, float az, float ux, float uy, float uz) {
  if (AudioListener* l = Audio_Listener()) {
    // OpenAL takes the orientation as six floats, the "at" vector first and then "up".
    float o[6] = {ax, ay, az, ux, uy, uz};
    for (int i = 0; i < 6; ++i) l->orientation[i] = o[i];
  }
}

void AudioListener::Apply() {
  IAudioDevice& al = AudioDevice();
  if (!al.HasContext()) return;
  al.Listener3f(al::kPosition, x, y, z);
  // The error is read after each call, so the message names the setting that failed.
  if (int32_t e = al.GetError()) RunnerConsole().Output("Error setting listener position %d\n", e);
  al.Listener3f(al::kVelocity, vx, vy, vz);
  if (int32_t e = al.GetError()) RunnerConsole().Output("Error setting listener velocity %d\n", e);
  al.Listenerfv(al::kOrientation, orientation);
  if (int32_t e = al.GetError()) RunnerConsole().Output("Error setting listener orientation %d\n", e);
}

// A negative gain becomes 0 here, whereas Audio_SetEmitterGain ignores it.
void Audio_SetMasterGain(float gain) {
  if (!Audio_Enabled()) return;
  AudioDevice().Listenerf(al::kGain, gain < 0.0f ? 0.0f : gain);
}

void Audio_SetFalloffModel(int32_t model) {
  // The model number is the index: 0 turns attenuation off, 1 is the model Audio_Init starts with
  // and 3 is linear distance.
  static const int32_t kModels[] = {al::kNone,           al::kInverseDistance,  al::kInverseDistanceClamped,
                                    al::kLinearDistance, al::kLinearDistanceClamped, al::kExponentDistance,
                                    al::kExponentDistanceClamped};
  // Checked before the audio state, so an unknown model is reported even with audio off.
  if (model < 0 || model > 6) {
    RunnerConsole().Output("Attempting to set audio falloff to unknown model\n");
    return;
  }
  // With audio off no OpenAL call is made at all.
  if (!Audio_Enabled()) return;
  AudioDevice().DistanceModel(kModels[model]);
}

void Audio_TickEmitters() {
  IAudioDevice& al = AudioDevice();
  for (auto& ep : Audio_State().emitters) {
    AudioEmitter* e = ep.get();
    if (!e || !e->active) continue;
    for (auto& slot : e->voices) {
      AudioVoice* v = slot;
      if (!v) continue;
      if (Audio_VoiceIsPlaying(v)) {
        al.Source3f(EmitterSourceOf(v), al::kPosition, e->x, e->y, e->z);
        al.Source3f(EmitterSourceOf(v), al::kVelocity, e->vx, e->vy, e->vz);
        LogIfError("Error updating emitter\n");
      } else {
        // A voice that has ended is released from both sides: it is marked inactive and forgets
        // its emitter, and its slot is emptied for AddVoice to reuse.
        v->active = 0;
        v->stop_requested = 0;
        v->emitter = nullptr;
        // slot is a reference into the list, so this clears the entry itself and not just the
        // local copy v.
        slot = nullptr;
      }
    }
  }
}

// Cuts the links in both directions but keeps the emitters and their settings; DropSources uses it
// when the sources go away.
void Audio_ClearEmitterVoices() {
  for (auto& e : Audio_State().emitters) {
    if (!e) continue;
    for (AudioVoice* v : e->voices)
      if (v) v->emitter = nullptr;
    e->voices.clear();
  }
}

// Destroys the emitters themselves and leaves the voices untouched, so voices have to be detached
// first. Numbering starts again at 0.
void Audio_ResetEmitters() { Audio_State().emitters.clear(); }
