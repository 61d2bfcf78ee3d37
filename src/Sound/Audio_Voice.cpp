// Voices: allocation and stealing, the simple play, music, fades and the tick.
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "Base/Console.h"
#include "Host/AudioDevice.h"
#include "Base/Paths.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_State.h"
#include "Sound/SoundState.h"
#include "Sound/Sound_Main.h"

namespace {

uint32_t SourceOf(const AudioVoice* v) { return Audio_SourceName(v->source_index); }

// Audio_Tick asks this before it writes a gain, so a voice whose index lies outside the list of
// sources is skipped.
bool HasSource(const AudioVoice* v) {
  return v->source_index >= 0 && v->source_index < static_cast<int32_t>(Audio_State().sources.size());
}

// The sound's file beside the program; names that would leave the program
// folder are refused.
bool ProgramFilePath(const std::string& name, std::string* out) {
  std::string n = name;
  std::replace(n.begin(), n.end(), '\\', '/');
  // The name must stay below the program folder: "/a.ogg", "../a.ogg", "x/../a.ogg" and "x/.." are
  // refused, while "a..b.ogg" passes because its dots are not a whole path part. Backslashes were
  // turned into slashes above, so "..\a.ogg" is caught too.
  if (n.empty() || n[0] == '/' || n == ".." || n.rfind("../", 0) == 0 || n.find("/../") != std::string::npos ||
      (n.size() >= 3 && n.compare(n.size() - 3, 3, "/..") == 0))
    return false;
  std::string path = std::string(GetProgramDirectory()) + n;
  struct stat st {};
  // A directory of that name counts as missing, and out is written only on success.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *out = path;
  return true;
}

float Clamp01(float g) { return std::clamp(g, 0.0f, 1.0f); }

// Numbers from kAudioFirstVoiceId up name one voice, lower ones a sound and so all its active
// voices. The music voice is not in the voices list and is not reached from here.
template <typename F>
void ForVoicesOf(int32_t n, F f) {
  if (n >= kAudioFirstVoiceId) {
    if (AudioVoice* v = Audio_FindVoice(n)) f(v);
    return;
  }
  for (auto& v : Audio_State().voices)
    if (v->active && v->sound_index == n) f(v.get());
}

}  // namespace

std::vector<std::unique_ptr<AudioVoice>>& Audio_Voices() { return Audio_State().voices; }
AudioVoice* Audio_MusicVoice() { return Audio_State().music.get(); }

void Audio_SetRoomSpeedSource(int32_t (*speed)()) { Sound_State().room_speed = speed; }

// Turns a time into a count of room steps, at least 1 so that callers can divide by it. With no
// speed source the speed is 30: a step is 1000 / 30 = 33 ms, and 100 ms gives 3 steps. A speed
// above 1000 would make the step 0 ms, hence the lower bound of 1.
int32_t Audio_TimeToFrames(int32_t time_ms) {
  const int32_t speed = Sound_State().room_speed ? Sound_State().room_speed() : 30;
  int32_t ms_per_frame = speed > 0 ? 1000 / speed : 1000 / 30;
  if (ms_per_frame < 1) ms_per_frame = 1;
  return std::max(1, time_ms / ms_per_frame);
}

// Time 0 sets the gain at once and cancels a running fade; otherwise Audio_Tick adds gain_step
// once per frame. From 1.0 to 0.0 in 100 ms at speed 30 is 3 frames of -1/3. The device hears of
// either at the next tick.
void AudioVoice::SetGain(float target, int32_t time_ms) {
  if (time_ms == 0) {
    gain = target;
    gain_frames = 0;
    return;
  }
  gain_frames = Audio_TimeToFrames(time_ms);
  gain_step = (target - gain) / static_cast<float>(gain_frames);
}

// Audio_FillVoice gives each play a new id, so the id of a play whose voice was reused finds
// nothing instead of the newer sound.
AudioVoice* Audio_FindVoice(int32_t id) {
  for (auto& v : Audio_State().voices)
    if (v->active && v->id == id) return v.get();
  return nullptr;
}

// Makes the voice free for the next allocation and detaches it from its emitter, which would
// otherwise still list a voice that may play another sound.
void Audio_ReleaseVoice(AudioVoice* v) {
  v->active = 0;
  v->stop_requested = 0;
  if (v->emitter) v->emitter->RemoveVoice(v);
}

// Looks for a voice in three steps: one that is free or has finished, then a new one while the
// limit allows, then the one with the lowest priority below p. Returns null when none can be had.
// The voice is not marked active here; Audio_StartVoice does that.
AudioVoice* Audio_AllocateVoice(float p, int32_t sound) {
  AudioState& st = Audio_State();
  AudioSound* s = Audio_GetSound(sound);
  bool stream = s && s->Streamed();
  IAudioDevice& al = AudioDevice();
  for (auto& vp : st.voices) {
    AudioVoice* v = vp.get();
    if (!v->active) return v;
    if (!v->streamed) {
      // Nothing reports the end of a sound that is not streamed, so finished voices are found here
      // by their source's state. A paused source is neither stopped nor initial and keeps its
      // voice.
      int32_t state = al.GetSourcei(SourceOf(v), al::kSourceState);
      if (state == al::kStopped || state == al::kInitial) {
        Audio_ReleaseVoice(v);
        return v;
      }
    } else if (v->stop_requested && stream) {
      if (v->emitter) v->emitter->RemoveVoice(v);
      // A stream that is still stopping may be taken over only by another stream, since its thread
      // can still be using the source. It stays active meanwhile.
      return v;
    }
  }
  if (static_cast<int32_t>(st.voices.size()) < st.voice_limit) {
    auto v = std::make_unique<AudioVoice>();
    // A voice owns the source at its own position in the list, so voices must not be removed or
    // reordered.
    v->source_index = static_cast<int32_t>(st.voices.size());
    st.voices.push_back(std::move(v));
    return st.voices.back().get();
  }
  AudioVoice* victim = nullptr;
  for (auto& vp : st.voices) {
    AudioVoice* v = vp.get();
    // An equal priority is not stolen: with p = 5 and voices at 5, 3 and 3, the first 3 is taken.
    // Streams are passed over for a sound that is not streamed, because stopping one does not free
    // its source at once.
    if (v->priority >= p || (v->streamed && !stream)) continue;
    if (!victim || v->priority < victim->priority) victim = v;
  }
  if (victim) Audio_StopVoice(victim);
  return victim;
}

// Sets up a voice for a new play before Audio_StartVoice. Resetting the gain and its fade keeps
// the previous sound's fade from running on into this one.
void Audio_FillVoice(AudioVoice* v, int32_t sound, float priority, int32_t loop) {
  AudioState& st = Audio_State();
  v->id = st.next_voice_id++;
  v->sound_index = sound;
  v->priority = priority;
  v->loop = loop > 0 ? 1 : 0;
  v->gain = 1.0f;
  v->gain_frames = 0;
}

// Starts the sound on the voice's source, either from a whole buffer or through the streaming
// channel. The flags are set only after success; on false they are left as they were.
bool Audio_StartVoice(AudioSound* s, AudioVoice* v) {
  IAudioDevice& al = AudioDevice();
  AudioState& st = Audio_State();
  if (!s->Streamed()) {
    const uint32_t buffer = s->Buffer();
    if (buffer == 0) return false;
    uint32_t src = SourceOf(v);
    // OpenAL accepts a new buffer only on a source that is neither playing nor paused, so the
    // voice must have ended or been stopped before.
    al.Sourcei(src, al::kBuffer, static_cast<int32_t>(buffer));
    if (al.GetError() != al::kNoError) RunnerConsole().Output("Error setting sample buffer\n");
    al.Sourcei(src, al::kLooping, v->loop);
    al.SourcePlay(src);
    v->stop_requested = 0;
    v->streamed = 0;
    v->active = 1;
    return true;
  }
  if (s->streamed_from_file && s->path.empty()) {
    // A missing file is looked for again at the next play.
    std::string path;
    if (ProgramFilePath(s->name, &path)) s->path = path;
  }
  if (!st.ogg.PlaySound(v->source_index, s, v->loop != 0)) return false;
  v->stop_requested = 0;
  v->streamed = 1;
  v->active = 1;
  return true;
}

// A voice that is not streamed is stopped and released at once. A streamed one only gets the
// request and stays active until its thread has let go of the source, so callers must check active
// before using that source for a buffer.
void Audio_StopVoice(AudioVoice* v) {
  if (!v->active) return;
  v->stop_requested = 1;
  if (v->streamed) {
    Audio_State().ogg.StopSound(v->source_index);
    return;
  }
  IAudioDevice& al = AudioDevice();
  al.SourceStop(SourceOf(v));
  int32_t e = al.GetError();
  if (e != al::kNoError) RunnerConsole().Output("Error stopping sound %d error code %d\n", v->sound_index, e);
  Audio_ReleaseVoice(v);
}

// Returns the state from before the change, which tells the caller whether anything was done.
// Resuming checks for paused because SourcePlay on a stopped source would start it again from the
// beginning.
int32_t Audio_SetSourcePaused(uint32_t source, bool paused) {
  IAudioDevice& al = AudioDevice();
  const int32_t state = al.GetSourcei(source, al::kSourceState);
  if (paused && state == al::kPlaying) al.SourcePause(source);
  if (!paused && state == al::kPaused) al.SourcePlay(source);
  return state;
}

void Audio_SetVoicePaused(AudioVoice* v, bool paused) {
  if (!v->active) return;
  if (v->streamed) {
    Audio_State().ogg.SetSoundPaused(v->source_index, paused);
    return;
  }
  // Leaves when the source was not in the state to change from, so an error is looked for only
  // after a real pause or resume.
  if (Audio_SetSourcePaused(SourceOf(v), paused) != (paused ? al::kPlaying : al::kPaused)) return;
  int32_t e = AudioDevice().GetError();
  if (e != al::kNoError)
    RunnerConsole().Output(paused ? "Error pausing sound %d error code %d\n" : "Error resuming sound %d error code %d\n",
                           v->sound_index, e);
}

// A paused voice counts as playing. For a streamed voice the active flag decides and not the
// source's state.
bool Audio_VoiceIsPlaying(const AudioVoice* v) {
  if (!v || !v->active) return false;
  if (v->streamed) return true;
  int32_t state = AudioDevice().GetSourcei(SourceOf(v), al::kSourceState);
  return state == al::kPlaying || state == al::kPaused;
}

bool Audio_VoiceIsPaused(const AudioVoice* v) {
  if (!v || !v->active) return false;
  return AudioDevice().GetSourcei(SourceOf(v), al::kSourceState) == al::kPaused;
}

// ---- Playing -------------------------------------------------------------------------

int32_t Audio_PlaySimpleSound(int32_t sound, float priority, int32_t loop) {
  if (!Audio_Enabled()) return -1;
  AudioSound* s = Audio_SoundToPlay(sound);
  if (!s) return 0;
  AudioVoice* v = Audio_AllocateVoice(priority, sound);
  if (!v) return -1;
  IAudioDevice& al = AudioDevice();
  // Reading the error also clears it, so one left by earlier calls is not blamed on this play.
  if (al.GetError() != al::kNoError) RunnerConsole().Output("Error before playing sample\n");
  Audio_FillVoice(v, sound, priority, loop);
  uint32_t src = SourceOf(v);
  al.Sourcef(src, al::kMaxDistance, 100000.0f);
  al.Sourcef(src, al::kGain, s->gain);
  al.Sourcef(src, al::kPitch, s->pitch);
  // Relative to the listener and at position 0, the sound is heard without distance or direction.
  // All of this is set on every play because the source may carry values from an earlier use.
  al.Sourcei(src, al::kSourceRelative, 1);
  al.Source3f(src, al::kPosition, 0, 0, 0);
  al.Source3f(src, al::kVelocity, 0, 0, 0);
  Audio_StartVoice(s, v);
  if (al.GetError() != al::kNoError) RunnerConsole().Output("Error playing simple sound\n");
  return v->id;
}

void Audio_StopSoundOrVoice(int32_t n) {
  if (!Audio_Enabled()) return;
  ForVoicesOf(n, [](AudioVoice* v) { Audio_StopVoice(v); });
}
void Audio_PauseSoundOrVoice(int32_t n) {
  if (!Audio_Enabled()) return;
  ForVoicesOf(n, [](AudioVoice* v) { Audio_SetVoicePaused(v, true); });
}
void Audio_ResumeSoundOrVoice(int32_t n) {
  if (!Audio_Enabled()) return;
  ForVoicesOf(n, [](AudioVoice* v) { Audio_SetVoicePaused(v, false); });
}

void Audio_StopAll() {
  if (!Audio_Enabled()) return;
  for (auto& v : Audio_State().voices)
    if (v->active) Audio_StopVoice(v.get());
}
void Audio_PauseAll() {
  if (!Audio_Enabled()) return;
  for (auto& v : Audio_State().voices)
    if (v->active) Audio_SetVoicePaused(v.get(), true);
}
void Audio_ResumeAll() {
  if (!Audio_Enabled()) return;
  for (auto& v : Audio_State().voices)
    if (v->active) Audio_SetVoicePaused(v.get(), false);
}

void Audio_SetSoundGain(int32_t n, float gain, int32_t time_ms) {
  if (!Audio_Enabled()) return;
  if (n >= kAudioFirstVoiceId) {
    if (AudioVoice* v = Audio_FindVoice(n)) v->SetGain(gain, time_ms);
    return;
  }
  AudioSound* s = Audio_GetSound(n);
  if (!s) return;
  // A sound's gain is kept apart from its voices' gains and multiplied in by the tick, so it also
  // changes voices already playing: sound 0.5 and voice 0.5 are heard at 0.25.
  if (time_ms == 0) {
    s->gain = gain;
    s->gain_frames = 0;
    return;
  }
  s->gain_frames = Audio_TimeToFrames(time_ms);
  s->gain_step = (gain - s->gain) / static_cast<float>(s->gain_frames);
}

void Audio_SetSoundPitch(int32_t n, float pitch) {
  if (!Audio_Enabled()) return;
  if (n >= kAudioFirstVoiceId) {
    if (AudioVoice* v = Audio_FindVoice(n)) {
      v->pitch = pitch;
      AudioDevice().Sourcef(SourceOf(v), al::kPitch, pitch);
    }
    return;
  }
  // For a sound only the stored pitch changes; it is read when a play starts, and voices already
  // playing are not touched here.
  if (AudioSound* s = Audio_GetSound(n)) s->pitch = pitch;
}

namespace {

// Whether the voice n passes the test, or (a sound) any voice of it, the music's too.
bool AnyVoiceOf(int32_t n, bool (*test)(const AudioVoice*)) {
  if (!Audio_Enabled()) return false;
  // The voice may be null here when the id has ended; both tests accept null and answer false.
  if (n >= kAudioFirstVoiceId) return test(Audio_FindVoice(n));
  for (auto& v : Audio_State().voices)
    if (v->sound_index == n && test(v.get())) return true;
  AudioVoice* m = Audio_MusicVoice();
  return m && m->sound_index == n && test(m);
}

}  // namespace

bool Audio_IsPlaying(int32_t n) { return AnyVoiceOf(n, Audio_VoiceIsPlaying); }

bool Audio_IsPaused(int32_t n) { return AnyVoiceOf(n, Audio_VoiceIsPaused); }

// ---- Music ---------------------------------------------------------------------------

void Audio_PlayMusic(int32_t sound, int32_t loop) {
  if (!Audio_Enabled()) return;
  AudioState& st = Audio_State();
  AudioSound* s = Audio_SoundToPlay(sound);
  if (!s) return;
  AudioVoice* m = st.music.get();
  Audio_StopVoice(m);
  // A new stream need not wait, as its play goes to the same channel as the stop. A whole buffer
  // can be set only when the source is free.
  if (m->active && !s->Streamed()) {
    // The streamed music is still ending on the music source; the tick starts this later.
    st.pending_music = true;
    st.pending_sound = sound;
    st.pending_loop = loop;
    return;
  }
  m->loop = loop > 0 ? 1 : 0;
  m->sound_index = sound;
  m->priority = 0.0f;
  IAudioDevice& al = AudioDevice();
  // The music voice does not pass through Audio_FillVoice, so a gain set by Audio_SetMusicGain
  // carries over to the next music.
  al.Sourcef(SourceOf(m), al::kGain, m->gain * s->gain);
  al.Sourcef(SourceOf(m), al::kPitch, s->pitch);
  Audio_StartVoice(s, m);
}

void Audio_StopMusic() {
  if (!Audio_Enabled()) return;
  // Without this the tick would start the waiting music as soon as the stopped one has ended.
  Audio_State().pending_music = false;
  Audio_StopVoice(Audio_MusicVoice());
}
// Without the newer system the legacy MP3 music is paused and resumed.
void Audio_PauseMusic() {
  if (Audio_Enabled()) {
    Audio_SetVoicePaused(Audio_MusicVoice(), true);
  } else if (SoundHardware* hw = Sound_Hardware()) {
    hw->PauseMP3();
  }
}
void Audio_ResumeMusic() {
  if (Audio_Enabled()) {
    Audio_SetVoicePaused(Audio_MusicVoice(), false);
  } else if (SoundHardware* hw = Sound_Hardware()) {
    hw->ResumeMP3();
  }
}
bool Audio_MusicIsPlaying() { return Audio_Enabled() && Audio_VoiceIsPlaying(Audio_MusicVoice()); }
void Audio_SetMusicGain(float gain, int32_t time_ms) {
  if (Audio_Enabled()) Audio_MusicVoice()->SetGain(gain, time_ms);
}

// ---- The tick ---------------------------------------------------------------------------

void Audio_Tick() {
  if (!Audio_Enabled()) return;
  AudioState& st = Audio_State();
  IAudioDevice& al = AudioDevice();
  if (st.listener) st.listener->Apply();
  Audio_CheckALError("Audio_Tick Start");
  st.ogg.Tick(st.voices, st.music.get());
  // Comes after the streaming tick, so music that is found to have ended there is followed by the
  // waiting one in the same frame.
  if (st.pending_music && !st.music->active) {
    st.pending_music = false;
    Audio_PlayMusic(st.pending_sound, st.pending_loop);
  }
  // The sounds' fades move before the voices are stepped, so the gains written below already
  // contain this frame's change.
  for (auto& s : st.sounds) {
    if (!s || s->gain_frames <= 0) continue;
    s->gain = Clamp01(s->gain + s->gain_step);
    --s->gain_frames;
  }
  auto step = [&](AudioVoice* v) {
    // Runs before the test for active, so a fade of the music's gain goes on even while no music
    // plays.
    if (v->gain_frames > 0) {
      v->gain = Clamp01(v->gain + v->gain_step);
      --v->gain_frames;
    }
    if (!v->active || !HasSource(v)) return;
    AudioSound* s = Audio_GetSound(v->sound_index);
    float g = v->gain * (s ? s->gain : 1.0f);
    if (v->emitter) g *= v->emitter->gain;
    al.Sourcef(SourceOf(v), al::kGain, g);
  };
  for (auto& v : st.voices) step(v.get());
  step(st.music.get());
  Audio_TickEmitters();
  Audio_CheckALError("Audio_Tick End");
}
