// Ogg Vorbis for the newer audio system: whole decoding into one buffer at
// preparation, and streaming. Each source has a streaming channel that belongs
// to one of four threads (source s: thread s mod 4, slot s div 4). The main
// thread posts one-byte commands under the thread's lock; the thread opens the
// stream, keeps two buffers queued on the source and refills them. A channel's
// active byte is set by a posted play and cleared only by its thread, so a
// stopped voice is freed only once its thread no longer uses the source.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct AudioSound;
struct AudioVoice;
class COggThread;
struct SOggChannel;

class COggAudio {
 public:
  COggAudio();
  ~COggAudio();
  COggAudio(const COggAudio&) = delete;
  COggAudio& operator=(const COggAudio&) = delete;

  void Init(int32_t thread_count, int32_t source_count, int32_t music_source);
  // False when the sound's file was not found or the thread could not start.
  bool PlaySound(int32_t source_index, AudioSound* sound, bool loop);
  void StopSound(int32_t source_index);
  void SetSoundPaused(int32_t source_index, bool paused);
  void Tick(std::vector<std::unique_ptr<AudioVoice>>& voices, AudioVoice* music);
  float GetLength(const AudioSound*) const { return 0.0f; }
  void Shutdown();
  // Test reads: whether a thread runs, and a channel's active byte.
  bool ThreadCreated(int32_t thread) const;
  bool ChannelActive(int32_t source_index);

 private:
  SOggChannel* GetChannel(int32_t source_index, COggThread** thread, int32_t* slot);

  std::vector<std::unique_ptr<COggThread>> threads_;
  int32_t thread_count_ = 4;
  int32_t channel_count_ = 0;
  int32_t music_source_ = -1;
  int32_t source_count_ = 0;
  SOggChannel* music_channel_ = nullptr;
  COggThread* music_thread_ = nullptr;
  int32_t music_slot_ = 0;
};

// Decodes a sound's Ogg bytes whole into a new buffer; 0 on failure.
uint32_t DecompressOgg(AudioSound* sound);
// DecompressOgg in two steps, so that a sound is decoded when first needed:
// the first logs and opens the stream (false, logged, when it does not open),
// the second decodes it into a new buffer. Between them the decoder may
// decode it ahead (OggDecoder::Queue); the second then only makes the buffer.
bool DecompressOgg_Begin(AudioSound* sound);
uint32_t DecompressOgg_Finish(AudioSound* sound);

// Sounds decoded whole ahead of their first play, on a thread of its own, in
// the order queued: no frame then waits for a decoding. The buffer is still
// made on the main thread when the sound is first needed; a sound needed
// before the thread has taken it is decoded there and then, one being decoded
// is waited for. The sound's bytes must stay until Stop.
struct OggDecodeJob;
class OggDecoder {
 public:
  OggDecoder() = default;
  ~OggDecoder() { Stop(); }
  OggDecoder(const OggDecoder&) = delete;
  OggDecoder& operator=(const OggDecoder&) = delete;

  // Queues the sound's decoding (its job is kept in the sound); the thread
  // starts with the first one.
  void Queue(AudioSound* sound);
  // Drops the queued decodings (their sounds decode when needed, as without
  // the thread) and waits for the one under way.
  void Stop();
  // Test read: the decodings the thread has finished.
  int32_t Finished() const;

 private:
  friend uint32_t DecompressOgg_Finish(AudioSound* sound);
  void Run();
  // The job's result for the main thread, decoding it here if it waits in
  // the queue; false when there is no job.
  bool Take(const std::shared_ptr<OggDecodeJob>& job);

  struct Shared;
  std::shared_ptr<Shared> shared_;
};
OggDecoder& Audio_OggDecoder();

// Decodes Ogg bytes to 16-bit PCM (interleaved); false when they are not a
// readable Vorbis stream. Used by DecompressOgg, and by tests against oggdec.
bool Ogg_DecodeAll(const uint8_t* data, int32_t length, std::vector<uint8_t>* pcm, int32_t* channels,
                   int32_t* rate);

// The memory reader's callbacks, exposed for tests.
struct OggMemorySource {
  const uint8_t* data = nullptr;
  int32_t length = 0;
  int32_t position = 0;
};
size_t OggMemory_Read(void* out, size_t size, size_t count, void* source);
int OggMemory_Seek(void* source, int64_t offset, int whence);
long OggMemory_Tell(void* source);
