/*
 * Holds the table of sounds and runs the audio system from start to shutdown. Audio_Load builds
 * the table from the container's records, Audio_WAVs then attaches the encoded bytes, and
 * Audio_Prepare, which needs Audio_Init to have enabled audio, decides how each sound will be
 * played. The attached bytes are pointers taken from the container, so its memory has to outlive
 * the sounds. The last OpenAL source is reserved for music and the others serve ordinary voices.
 * Numbers from kAudioFirstVoiceId up are voice ids, and smaller ones are indices into the sound
 * table.
 */
#include "Sound/Audio_Main.h"

#include <cstring>

#include "Base/Console.h"
#include "Host/AudioDevice.h"
#include "Core/Container.h"
#include "Sound/Audio_State.h"
#include "Sound/SoundState.h"

namespace {

// The state is made on first use (see SoundState).
AudioState*& OwnedAudio() { return Sound_State().audio; }

// Covers the fields Audio_Load reads: the last one starts at offset 32 and takes 4 bytes.
constexpr uint32_t kSondRecordSize = 36;

void Log(const char* text) { RunnerConsole().Output("%s", text); }

// Kinds 1 to 100 are streamed from a file, 102 stays compressed in memory and 103 is decoded into
// a buffer. Other values, such as 0 or 101, leave all three flags clear, and Buffer() then hands
// the entry to the device as a file image.
void SetKind(AudioSound* s, int32_t kind) {
  s->streamed_from_file = 0;
  s->compressed = 0;
  s->decode_on_load = 0;
  if (kind >= 1 && kind <= 100) {
    s->streamed_from_file = 1;
    s->compressed = 1;
  } else if (kind == 102) {
    s->compressed = 1;
  } else if (kind == 103) {
    s->decode_on_load = 1;
  }
}

// Stops everything that plays and frees the sources (both the channel-count
// change and the end do this).
void DropSources() {
  AudioState& st = Audio_State();
  IAudioDevice& al = AudioDevice();
  // Playback stops before the sources are deleted, since the voices and the streamer work on them.
  Audio_StopAll();
  st.pending_music = false;
  if (st.music) Audio_StopVoice(st.music.get());
  st.ogg.Shutdown();
  Audio_ClearEmitterVoices();
  // OpenAL refuses to delete a buffer that is still attached to a source, so each is detached
  // here, before Audio_Quit deletes the buffers.
  for (uint32_t s : st.sources) al.Sourcei(s, al::kBuffer, 0);
  if (!st.sources.empty()) al.DeleteSources(static_cast<int32_t>(st.sources.size()), st.sources.data());
  st.sources.clear();
  // The music voice refers to its source by index and has no meaning without it;
  // Audio_CreateSources makes a new one.
  st.music.reset();
}

}  // namespace

AudioState& Audio_State() {
  if (!OwnedAudio()) OwnedAudio() = new AudioState();
  return *OwnedAudio();
}

void Audio_Reset() {
  // The streamer is shut down while the state that contains it still exists. A second reset finds
  // null and skips this.
  if (OwnedAudio()) OwnedAudio()->ogg.Shutdown();
  delete OwnedAudio();
  OwnedAudio() = nullptr;
  Audio_SetRoomSpeedSource(nullptr);
}

OggDecoder& Audio_OggDecoder() { return Audio_State().decoder; }

void Audio_SetWanted(bool wanted) { Audio_State().wanted = wanted; }
bool Audio_Wanted() { return Audio_State().wanted; }
// Looks at the pointer directly, so asking does not create the state; before first use the answer
// is false.
bool Audio_Enabled() { return OwnedAudio() && OwnedAudio()->enabled; }
int32_t Audio_SourceCount() { return Audio_State().source_count; }
uint32_t Audio_SourceName(int32_t index) {
  AudioState& st = Audio_State();
  return index >= 0 && index < static_cast<int32_t>(st.sources.size()) ? st.sources[index] : 0;
}

void Audio_CheckALError(const char* where) {
  int32_t e = AudioDevice().GetError();
  if (e != al::kNoError) RunnerConsole().Output("OpenAL error: %d (%s)\n", e, where);
}

// ---- Loading -----------------------------------------------------------------------

bool Audio_Load(const ContainerView& c, uint32_t offset, uint32_t size) {
  (void)size;
  Log("Audio_Load()\n");
  AudioState& st = Audio_State();
  std::vector<uint32_t> records;
  // The old table is cleared only after the list has been read, so a failure here leaves it as it
  // was.
  if (!c.ReadPointerList(offset, &records)) return false;
  st.sounds.clear();
  st.sounds.resize(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    uint32_t r = records[i];
    // A zero offset leaves a null entry, which keeps the later sounds at their own indices.
    if (r == 0) continue;
    if (!c.Contains(r, kSondRecordSize)) return false;
    auto s = std::make_unique<AudioSound>();
    int32_t kind = 0, audio_index = -1;
    uint32_t file_name = 0;
    float volume = 1.0f;
    c.ReadI32(r + 4, &kind);
    c.ReadU32(r + 12, &file_name);
    c.ReadF32(r + 20, &volume);
    c.ReadI32(r + 32, &audio_index);
    if (file_name != 0 && !c.ReadStringCopy(file_name, &s->name)) return false;
    SetKind(s.get(), kind);
    s->gain = volume;
    s->audio_index = audio_index;
    st.sounds[i] = std::move(s);
  }
  return true;
}

bool Audio_WAVs(const ContainerView& c, uint32_t offset, uint32_t size) {
  (void)size;
  Log("Audio_WAVs()\n");
  AudioState& st = Audio_State();
  std::vector<uint32_t> entries;
  if (!c.ReadPointerList(offset, &entries)) return false;
  for (auto& s : st.sounds) {
    // A sound without a usable index keeps its null entry, and Prepare() passes over it.
    if (!s || s->audio_index < 0 || static_cast<size_t>(s->audio_index) >= entries.size()) continue;
    uint32_t e = entries[s->audio_index];
    uint32_t length = 0;
    if (e == 0 || !c.ReadU32(e, &length)) continue;
    // An entry is a 32-bit length followed by that many bytes: at offset 1000 with length 500, the
    // data runs from 1004 to 1503. The sum is made in 64 bits so that it cannot wrap.
    const uint8_t* bytes = c.At(uint64_t{e} + 4, length);
    if (!bytes || length > INT32_MAX) return false;
    s->entry = bytes;
    s->entry_length = static_cast<int32_t>(length);
  }
  return true;
}

// The index returned is the sound's number. The table holds pointers, so adding to it does not
// move existing sounds.
int32_t Audio_AddSound(std::unique_ptr<AudioSound> sound) {
  AudioState& st = Audio_State();
  st.sounds.push_back(std::move(sound));
  return static_cast<int32_t>(st.sounds.size()) - 1;
}

// ---- The system's life ---------------------------------------------------------------

void Audio_Init(SoundHardware* hardware, bool no_audio) {
  AudioState& st = Audio_State();
  st.hardware = hardware;
  if (no_audio || !st.wanted) {
    st.enabled = false;
    return;
  }
  st.enabled = true;
  // An existing listener is kept and only its values are reset below, so pointers from
  // Audio_Listener stay valid.
  if (!st.listener) st.listener = std::make_unique<AudioListener>();
  Audio_CreateSources(kAudioStartSources);
  IAudioDevice& al = AudioDevice();
  al.DistanceModel(al::kInverseDistance);
  *st.listener = AudioListener{};
  Audio_CheckALError("Audio_Init");
}

void Audio_CreateSources(int32_t n) {
  AudioState& st = Audio_State();
  IAudioDevice& al = AudioDevice();
  st.source_count = n;
  // With n = 16, voices are limited to 15 and source 15 goes to music, so n has to be at least 2
  // for any voice to play.
  st.voice_limit = n - 1;
  st.sources.assign(n, 0);
  al.GenSources(n, st.sources.data());
  int32_t e = al.GetError();
  if (e != al::kNoError) RunnerConsole().Output("Error creating audio sources %d\n", e);
  uint32_t m = st.sources[n - 1];
  // Relative to the listener and at distance zero, so music is not affected by where the listener
  // stands.
  al.Sourcei(m, al::kSourceRelative, 1);
  al.Source3f(m, al::kPosition, 0, 0, 0);
  al.Source3f(m, al::kVelocity, 0, 0, 0);
  al.Sourcef(m, al::kGain, 1.0f);
  st.music = std::make_unique<AudioVoice>();
  st.music->source_index = n - 1;
  st.music->id = kAudioFirstVoiceId;
  st.pending_music = false;
  st.ogg.Init(4, n, n - 1);
  Audio_CheckALError("Audio_CreateSources");
}

void AudioSound::Prepare() {
  if (!entry) return;
  if (streamed_from_file) {
    path.clear();
    return;
  }
  // A game's sounds are decoded ahead on the decoder's thread and made into
  // buffers when first played: neither its first frame nor the frame of a
  // first play waits for a decoding. A stream that does not open says so now,
  // as it always did.
  if (decode_on_load) {
    data = entry;
    data_length = entry_length;
    // When the stream does not open, nothing is queued and the pending flag stays 0, so Buffer()
    // does not try to finish it.
    buffer_pending = DecompressOgg_Begin(this) ? 1 : 0;
    if (buffer_pending) Audio_OggDecoder().Queue(this);
    return;
  }
  if (compressed) {
    data = entry;
    data_length = entry_length;
    return;
  }
  buffer_pending = 1;
}

uint32_t AudioSound::Buffer() {
  if (!buffer_pending) return buffer;
  // Cleared before the attempt, so a failed conversion is not repeated on every play; later calls
  // return the stored result.
  buffer_pending = 0;
  if (decode_on_load) {
    buffer = DecompressOgg_Finish(this);
    return buffer;
  }
  IAudioDevice& al = AudioDevice();
  uint32_t b = al.CreateBufferFromFileImage(entry, entry_length);
  // Both errors are read before either is tested, so neither is left behind to be blamed on a
  // later call.
  int32_t alut_error = al.AlutGetError();
  int32_t al_error = al.GetError();
  buffer = (alut_error == 0 && al_error == al::kNoError) ? b : 0;
  return buffer;
}

void Audio_Prepare() {
  if (!Audio_Enabled()) return;
  for (auto& s : Audio_State().sounds)
    if (s) s->Prepare();
}

void Audio_Quit() {
  if (!Audio_Enabled()) return;
  AudioState& st = Audio_State();
  IAudioDevice& al = AudioDevice();
  DropSources();
  // The decoder's queue holds plain pointers to sounds, so its thread has to stop before the table
  // is cleared.
  st.decoder.Stop();
  st.voices.clear();
  for (auto& s : st.sounds)
    if (s && s->buffer != 0 && al.IsBuffer(s->buffer)) al.DeleteBuffers(1, &s->buffer);
  st.sounds.clear();
  st.source_count = 0;
  st.voice_limit = 0;
  // Cleared last, so the steps above still run with audio enabled.
  st.enabled = false;
}

void Audio_SetChannelCount(int32_t n) {
  if (!Audio_Enabled()) return;
  AudioState& st = Audio_State();
  // Two is the smallest useful count: one source for voices and one for music.
  if (n < 2) n = 2;
  // Changing the count stops everything that plays, so an unchanged count returns early.
  if (n == st.source_count) return;
  RunnerConsole().Output("Audio setting channel count to %d\n", n);
  DropSources();
  st.voices.clear();
  Audio_CreateSources(n);
}

// ---- Questions -------------------------------------------------------------------------

int32_t Audio_SoundCount() { return static_cast<int32_t>(Audio_State().sounds.size()); }

AudioSound* Audio_GetSound(int32_t n) {
  AudioState& st = Audio_State();
  return n >= 0 && n < static_cast<int32_t>(st.sounds.size()) ? st.sounds[n].get() : nullptr;
}
AudioSound* Audio_SoundToPlay(int32_t n) {
  AudioSound* s = Audio_GetSound(n);
  if (!s) RunnerConsole().Output("Error: no sound exists for soundid %d\n", n);
  return s;
}
// A missing sound gives 1, which changes nothing when multiplied in.
float Audio_GetSoundGain(int32_t n) {
  AudioSound* s = Audio_GetSound(n);
  return s ? s->gain : 1.0f;
}
float Audio_GetSoundPitch(int32_t n) {
  AudioSound* s = Audio_GetSound(n);
  return s ? s->pitch : 1.0f;
}

bool Audio_Exists(int32_t n) {
  if (n >= kAudioFirstVoiceId) return Audio_VoiceIsPlaying(Audio_FindVoice(n));
  return Audio_GetSound(n) != nullptr;
}

int32_t Audio_GetType(int32_t sound) {
  AudioSound* s = Audio_GetSound(sound);
  if (!s) return -1;
  return s->streamed_from_file ? 1 : 0;
}

float Audio_GetSoundLength(int32_t n) {
  if (!Audio_Enabled()) return -1.0f;
  // A voice id is replaced by the index of the sound it plays. An unknown id becomes -1, finds no
  // sound and ends in -1.
  if (n >= kAudioFirstVoiceId) {
    AudioVoice* v = Audio_FindVoice(n);
    n = v ? v->sound_index : -1;
  }
  AudioSound* s = Audio_GetSound(n);
  if (!s) return -1.0f;
  // A negative length means not measured yet; a known one is returned without asking the device
  // again.
  if (s->length >= 0.0f) return s->length;
  if (s->Streamed()) return s->length = Audio_State().ogg.GetLength(s);
  IAudioDevice& al = AudioDevice();
  const uint32_t buffer = s->Buffer();
  // Drops any earlier error, so the check below concerns only these four queries.
  al.GetError();
  uint32_t size = static_cast<uint32_t>(al.GetBufferi(buffer, al::kSize));
  uint32_t bits = static_cast<uint32_t>(al.GetBufferi(buffer, al::kBits));
  uint32_t channels = static_cast<uint32_t>(al.GetBufferi(buffer, al::kChannels));
  uint32_t rate = static_cast<uint32_t>(al.GetBufferi(buffer, al::kFrequency));
  // A zero in any of them would divide by zero: the buffer is not usable.
  if (al.GetError() != al::kNoError || bits < 8 || channels == 0 || rate == 0) return -1.0f;
  // Bytes per channel divided by bytes per sample: 176400 bytes of 16-bit stereo are 44100
  // samples, which is 1 second at a rate of 44100.
  uint32_t samples = size / channels / (bits / 8);
  s->length = static_cast<float>(samples) / static_cast<float>(rate);
  return s->length;
}

int32_t Audio_GetSystem() { return Audio_Enabled() ? 1 : 0; }

// Matches the name up to a dot: "jump" finds "jump.wav", but neither "jump2.wav" nor a sound
// called just "jump". The lowest matching index wins. The size test comes first so that the
// character after the prefix exists.
int32_t Audio_Find(const std::string& name) {
  AudioState& st = Audio_State();
  for (size_t i = 0; i < st.sounds.size(); ++i) {
    const AudioSound* s = st.sounds[i].get();
    if (s && s->name.size() > name.size() && s->name.compare(0, name.size(), name) == 0 &&
        s->name[name.size()] == '.')
      return static_cast<int32_t>(i);
  }
  return -1;
}
