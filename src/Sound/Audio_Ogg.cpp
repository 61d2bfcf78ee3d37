/*
 * Decodes Ogg Vorbis sound in two ways: whole, into one OpenAL buffer, and in pieces, streamed
 * through a pair of buffers per source. Whole decoding runs as jobs that a background thread or
 * the asking thread may carry out; messages and the OpenAL buffer are left to the step that
 * collects the result. For streaming, the main thread posts commands into channels under a lock,
 * and a worker thread takes them once a pass, decodes, and keeps its sources fed. A channel's
 * active flag travels back the other way, and the main thread's tick releases voices whose channel
 * has gone inactive.
 */
#include "Sound/Audio_Ogg.h"
#include "Sound/Sound_Mp3.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "Base/Console.h"
#include "Base/SpareThreads.h"
#include "Host/AudioDevice.h"
#include "Sound/Audio_Main.h"

namespace {

// In bytes of 16-bit PCM: for stereo 32768 / 4 = 8192 frames, about 186 ms at 44100 Hz. Two such
// buffers are queued per stream, so a pass every 16 ms has ample time to refill them.
constexpr int32_t kDecodeBufferSize = 32768;
// Most characters kept between two flushes; text beyond it is dropped, so a stream that keeps
// failing cannot grow the message without end.
constexpr size_t kMessageLimit = 2047;
constexpr int32_t kPassMilliseconds = 16;

// Bits of one command: loop and paused only qualify a play (looped and paused is 1 + 2 + 4 = 7),
// while a stop stands alone and is compared as a whole value.
enum : uint8_t { kCmdNone = 0, kCmdPlay = 1, kCmdLoop = 2, kCmdPaused = 4, kCmdStop = 8 };
// What the worker knows of a channel. Idle means that no decoder is open; draining means that
// nothing more will be queued but the buffers already queued may still be sounding.
enum : int32_t { kIdle = 0, kPlayingOnce = 1, kPlayingLooped = 2, kDraining = 3 };

// ov_clear calls this for memory streams; the bytes are only borrowed, so there is nothing to
// release.
int CloseNothing(void*) { return 0; }

const ov_callbacks kMemoryCallbacks = {OggMemory_Read, OggMemory_Seek, CloseNothing, OggMemory_Tell};

}  // namespace

// Stands in for fread over a block of memory: returns the items copied, and 0 at the end or for an
// empty request.
size_t OggMemory_Read(void* out, size_t size, size_t count, void* source) {
  auto* m = static_cast<OggMemorySource*>(source);
  if (size == 0 || count == 0 || m->position >= m->length) return 0;
  uint64_t remain = static_cast<uint64_t>(m->length - m->position);
  // Compared by division, so that size * count cannot overflow. With 10 bytes left, size 4 and
  // count 5, 5 > 10 / 4 gives want = 10, then 2 items and 8 bytes copied; the last 2 bytes stay
  // unread.
  uint64_t want = count > remain / size ? remain : uint64_t{size} * count;
  // Whole items only, as fread counts them.
  size_t items = static_cast<size_t>(want / size);
  size_t n = items * size;
  std::memcpy(out, m->data + m->position, n);
  m->position += static_cast<int32_t>(n);
  return items;
}

// Stands in for fseek: 0 on success, -1 on failure. A target outside the data also moves the
// position to the end, so a later read gives nothing. The end itself is a valid target, which lets
// the library measure the length with a seek and a tell.
int OggMemory_Seek(void* source, int64_t offset, int whence) {
  auto* m = static_cast<OggMemorySource*>(source);
  int64_t base;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = m->position; break;
    case SEEK_END: base = m->length; break;
    default: return -1;
  }
  // Compared unsigned: a position before the start counts as past the end.
  if (offset > INT64_MAX - base || offset < INT64_MIN + base) {
    m->position = m->length;
    return -1;
  }
  int64_t pos = base + offset;
  if (pos < 0 || pos > m->length) {
    m->position = m->length;
    return -1;
  }
  m->position = static_cast<int32_t>(pos);
  return 0;
}

long OggMemory_Tell(void* source) { return static_cast<OggMemorySource*>(source)->position; }

// ---- Whole decoding ------------------------------------------------------------------

namespace {

// Anything but mono counts as stereo, which holds for wider streams only once DownmixToStereo has
// run on the samples.
int32_t FormatOf(const vorbis_info* info) { return info->channels == 1 ? al::kFormatMono16 : al::kFormatStereo16; }

// Streams of more than two channels are mixed down to stereo (OpenAL's stereo
// format would otherwise read them as garbled, fast stereo). The weights
// follow Vorbis's channel order: front left, centre, front right, then the
// side or rear pairs, the rear centre and the LFE, which is left out.
void Weights(int channels, int index, float* left, float* right) {
  // Indexed by channels - 3, so callers must pass at least 3. Six channels pick "LCRLRx": index 1
  // is the centre and goes to both sides, index 5 is x and keeps both weights at 0.
  static const char* const kLayouts[] = {"LCR", "LRLR", "LCRLR", "LCRLRx", "LCRLRCx", "LCRLRLRx"};
  *left = *right = 0.0f;
  char role = channels <= 8 ? kLayouts[channels - 3][index] : (index % 2 ? 'R' : 'L');
  if (role == 'L') *left = 1.0f;
  if (role == 'R') *right = 1.0f;
  if (role == 'C') *left = *right = 0.7071f;
}

// Mixes interleaved 16-bit frames down to stereo in place; returns the bytes now held.
int32_t DownmixToStereo(char* pcm, int32_t bytes, int channels) {
  // Mono and stereo pass through untouched, which also keeps Weights from being asked about fewer
  // than 3 channels.
  if (channels <= 2) return bytes;
  float wl[8 + 1] = {}, wr[8 + 1] = {}, total_l = 0, total_r = 0;
  int known = std::min(channels, 8);
  for (int c = 0; c < known; ++c) {
    Weights(channels, c, &wl[c], &wr[c]);
    // For six channels the left side sums to 1 + 0.7071 + 1 = 2.7071, and the mixed sample is
    // divided by that.
    total_l += wl[c];
    total_r += wr[c];
  }
  // An incomplete frame at the end is dropped. Six channels take 12 bytes a frame, so 32760 bytes
  // are 2730 frames and shrink to 10920 bytes of stereo.
  int32_t frames = bytes / (2 * channels);
  for (int32_t f = 0; f < frames; ++f) {
    const char* src = pcm + static_cast<int64_t>(f) * channels * 2;
    float l = 0, r = 0;
    for (int c = 0; c < channels; ++c) {
      int16_t v;
      // Copied rather than read through a cast pointer, since the char buffer promises no
      // alignment for 16-bit values.
      std::memcpy(&v, src + 2 * c, 2);
      float wlc = c < known ? wl[c] : (c % 2 ? 0.0f : 1.0f), wrc = c < known ? wr[c] : (c % 2 ? 1.0f : 0.0f);
      l += wlc * v;
      r += wrc * v;
    }
    // Scaled by the weights' sum, so a full-scale input cannot clip.
    int16_t out[2] = {static_cast<int16_t>(std::clamp(l / std::max(total_l, 1.0f), -32768.0f, 32767.0f)),
                      static_cast<int16_t>(std::clamp(r / std::max(total_r, 1.0f), -32768.0f, 32767.0f))};
    // The stereo frame never lies past the frame it was made from.
    std::memcpy(pcm + static_cast<int64_t>(f) * 4, out, 4);
  }
  return frames * 4;
}

void LogCapped(int64_t input_length) {
  RunnerConsole().Output("Ogg stream claims more than %lld bytes of sound: cut there\n",
                         static_cast<long long>(Sound_DecodedCap(input_length)));
}

// Reads PCM until `expected` bytes are held or the stream ends. A gap in the
// data (OV_HOLE) is skipped, not taken as the end.
// `read_error` takes ov_read's failure, for the caller to log (a decoder
// thread logs nothing).
int64_t ReadAll(OggVorbis_File* vf, int64_t expected, int64_t input_length, std::vector<uint8_t>* pcm,
                long* read_error) {
  *read_error = 0;
  // Grow with the data actually decoded, so a lying length in a damaged file
  // cannot make us allocate far beyond it.
  pcm->reserve(static_cast<size_t>(std::min<int64_t>(expected, input_length * 16 + (1 << 20))));
  int64_t total = 0;
  char chunk[4096];
  while (total < expected) {
    int bitstream = 0;
    // Never asks for more than is still expected, so the total cannot pass the caller's limit even
    // when the stream holds more than it announced.
    int want = static_cast<int>(std::min<int64_t>(sizeof chunk, expected - total));
    long r = ov_read(vf, chunk, want, &bitstream);
    if (r == OV_HOLE) continue;
    if (r < 0) *read_error = r;
    if (r < 1) break;
    pcm->insert(pcm->end(), chunk, chunk + r);
    total += r;
  }
  return total;
}

// The PCM bytes the stream says it holds, cut at what a file of its size may
// decode to (a lying length in a damaged file asks for no more).
// `capped` (when given) says whether it was cut, for the caller to log.
int64_t CappedPcmBytes(OggVorbis_File* vf, const vorbis_info* info, int64_t input_length, bool* capped = nullptr) {
  // Gives 0 when the stream has no usable length (ov_pcm_total reports failure as a negative
  // number) and otherwise a whole number of frames.
  if (capped) *capped = false;
  int64_t frames = ov_pcm_total(vf, -1);
  if (frames <= 0 || info->channels <= 0) return 0;
  const int64_t cap = Sound_DecodedCap(input_length);
  // Dividing the cap avoids multiplying a frame count that may be absurdly large. It also rounds
  // down to whole frames: a cap of 100 bytes with six channels gives 100 / 12 = 8 frames, so 96
  // bytes.
  if (frames > cap / (int64_t{info->channels} * 2)) {
    if (capped)
      *capped = true;
    else
      LogCapped(input_length);
    return cap / (int64_t{info->channels} * 2) * info->channels * 2;
  }
  return frames * info->channels * 2;
}

void LogReadError(long error) {
  if (error < 0) RunnerConsole().Output("ov_read error: %d\n", static_cast<int>(error));
}

}  // namespace

// Gives the samples with the stream's own channel count, not mixed to stereo. It fails only for
// empty input or a stream that does not open; a read error midway is logged, and what was decoded
// up to there is kept with a true result.
bool Ogg_DecodeAll(const uint8_t* data, int32_t length, std::vector<uint8_t>* pcm, int32_t* channels,
                   int32_t* rate) {
  pcm->clear();
  if (!data || length <= 0) return false;
  OggMemorySource src{data, length, 0};
  OggVorbis_File vf;
  if (ov_open_callbacks(&src, &vf, nullptr, 0, kMemoryCallbacks) != 0) return false;
  vorbis_info* info = ov_info(&vf, -1);
  int64_t expected = CappedPcmBytes(&vf, info, length);
  long read_error = 0;
  ReadAll(&vf, expected, length, pcm, &read_error);
  LogReadError(read_error);
  *channels = info->channels;
  *rate = static_cast<int32_t>(info->rate);
  // The decoder owns the info, so the channel count and rate have to be read before this.
  ov_clear(&vf);
  return true;
}

namespace {

// Opens the sound's stream; false, with the failure logged, when it does not
// open or its size cannot be held.
bool OpenOgg(AudioSound* sound, OggMemorySource* src, OggVorbis_File* vf, int64_t* expected) {
  // When opening fails, the decoder holds nothing and must not be cleared; the callers rely on
  // this and just return on false.
  int rc = ov_open_callbacks(src, vf, nullptr, 0, kMemoryCallbacks);
  if (rc != 0) {
    RunnerConsole().Output("Error %d opening ogg stream for %s\n", rc, sound->name.c_str());
    return false;
  }
  *expected = CappedPcmBytes(vf, ov_info(vf, -1), sound->data_length);
  // OpenAL takes buffer sizes as 32-bit integers, so larger sounds are refused here, and the
  // decoder is closed before returning.
  if (*expected > INT32_MAX) {
    RunnerConsole().Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", INT32_MAX,
                           sound->name.c_str());
    ov_clear(vf);
    return false;
  }
  return true;
}

}  // namespace

// Only opens the stream and measures it, so that problems are logged at once; no samples are
// decoded. The decoder is closed again, and the decoding later opens its own.
bool DecompressOgg_Begin(AudioSound* sound) {
  if (!sound->data || sound->data_length <= 0) return false;
  RunnerConsole().Output("Decoding ogg %s ...\n", sound->name.c_str());
  OggMemorySource src{sound->data, sound->data_length, 0};
  OggVorbis_File vf;
  int64_t expected = 0;
  if (!OpenOgg(sound, &src, &vf, &expected)) return false;
  ov_clear(&vf);
  return true;
}

// A sound decoded whole, with what its decoding would have logged.
struct OggDecodeJob {
  // Borrowed from the sound: the bytes must stay in place until the job is done.
  const uint8_t* data = nullptr;
  int32_t length = 0;
  // Moving from queued to running claims the job, so just one thread decodes it. While the
  // decoder's shared state exists, this changes only under its lock.
  enum State { kQueued, kRunning, kDone } state = kQueued;
  int open_error = 0;  // ov_open_callbacks's result
  bool capped = false;
  long read_error = 0;
  int64_t expected = 0, total = 0;  // PCM bytes announced and read (before the mix to stereo)
  int32_t bytes = 0;                // PCM bytes held after it
  int32_t format = 0, rate = 0;
  std::vector<uint8_t> pcm;
};

namespace {

// Decodes the job's bytes; logs nothing, so that any thread may run it.
void DecodeJob(OggDecodeJob* job) {
  OggMemorySource src{job->data, job->length, 0};
  OggVorbis_File vf;
  // Failures are stored in the job instead of being logged; DecompressOgg_Finish reports them on
  // the thread that collects the result.
  job->open_error = ov_open_callbacks(&src, &vf, nullptr, 0, kMemoryCallbacks);
  if (job->open_error != 0) return;
  vorbis_info* info = ov_info(&vf, -1);
  job->expected = CappedPcmBytes(&vf, info, job->length, &job->capped);
  // A size past the 32-bit limit leaves the samples empty; the collecting side sees the same
  // expected value and gives up there.
  if (job->expected <= INT32_MAX) {
    job->format = FormatOf(info);
    job->rate = static_cast<int32_t>(info->rate);
    job->total = ReadAll(&vf, job->expected, job->length, &job->pcm, &job->read_error);
    // The samples are mixed in place, so the vector keeps its decoded size and only the bytes
    // field tells how much of it is valid.
    job->bytes = DownmixToStereo(reinterpret_cast<char*>(job->pcm.data()), static_cast<int32_t>(job->total),
                                 info->channels);
  }
  ov_clear(&vf);
}

}  // namespace

// The lock guards the queue, the flags, the count and the jobs' states. Run waits on work, and
// Take waits on done.
struct OggDecoder::Shared {
  mutable std::mutex lock;
  std::condition_variable work, done;
  std::deque<std::shared_ptr<OggDecodeJob>> queue;
  std::thread thread;
  bool started = false, quit = false;
  int32_t finished = 0;
};

// Hands the sound's bytes to the background thread, which is started with the first job. The job
// is held by both the sound and the queue, so it outlives whichever lets go first.
void OggDecoder::Queue(AudioSound* sound) {
  if (!shared_) shared_ = std::make_shared<Shared>();
  auto job = std::make_shared<OggDecodeJob>();
  job->data = sound->data;
  job->length = sound->data_length;
  sound->decode_job = job;
  std::lock_guard<std::mutex> hold(shared_->lock);
  shared_->queue.push_back(job);
  if (!shared_->started) {
    try {
      // If this throws, started stays false: the job remains queued for Take to decode, and the
      // next Queue tries to make the thread again.
      shared_->thread = std::thread(&OggDecoder::Run, this);
      shared_->started = true;
    } catch (const std::system_error&) {
      // No thread: each sound decodes when first needed.
    }
  }
  shared_->work.notify_one();
}

// The background thread's loop. The lock is held except during the decoding itself, so Queue and
// Take are not held up by a long sound.
void OggDecoder::Run() {
  Shared& s = *shared_;
  std::unique_lock<std::mutex> hold(s.lock);
  for (;;) {
    s.work.wait(hold, [&s] { return s.quit || !s.queue.empty(); });
    // Tested before the queue is looked at, so stopping does not wait for waiting jobs, only for
    // the one being decoded.
    if (s.quit) return;
    std::shared_ptr<OggDecodeJob> job = std::move(s.queue.front());
    s.queue.pop_front();
    job->state = OggDecodeJob::kRunning;
    hold.unlock();
    DecodeJob(job.get());
    hold.lock();
    job->state = OggDecodeJob::kDone;
    ++s.finished;
    s.done.notify_all();
  }
}

// Returns once the job is done: decodes it on the calling thread if nobody has begun it, otherwise
// waits for the background thread. False only when there is no job.
bool OggDecoder::Take(const std::shared_ptr<OggDecodeJob>& job) {
  if (!job) return false;
  if (!shared_) {
    // (A job the thread finished before Stop holds its result already.)
    if (job->state != OggDecodeJob::kDone) DecodeJob(job.get());
    job->state = OggDecodeJob::kDone;
    return true;
  }
  std::unique_lock<std::mutex> hold(shared_->lock);
  if (job->state == OggDecodeJob::kQueued) {
    auto& q = shared_->queue;
    // Taken off the queue before the lock is let go, or the background thread would decode the
    // same job a second time. A job that was never queued simply is not found.
    q.erase(std::remove(q.begin(), q.end(), job), q.end());
    job->state = OggDecodeJob::kRunning;
    hold.unlock();
    DecodeJob(job.get());
    hold.lock();
    job->state = OggDecodeJob::kDone;
  }
  // Passes straight through when the job is already done, by this call or earlier.
  shared_->done.wait(hold, [&job] { return job->state == OggDecodeJob::kDone; });
  return true;
}

// Jobs still waiting are dropped from the queue but stay with their sounds as queued, so a later
// Take decodes them itself. Does nothing when nothing was ever queued.
void OggDecoder::Stop() {
  if (!shared_) return;
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    for (auto& job : shared_->queue) job->state = OggDecodeJob::kQueued;
    shared_->queue.clear();
    shared_->quit = true;
    shared_->work.notify_all();
  }
  // Joined without the lock, which the thread needs in order to see the quit flag. The shared
  // state goes only afterwards, since Run works on it to its end.
  if (shared_->thread.joinable()) shared_->thread.join();
  shared_.reset();
}

// Counts the jobs the background thread completed; those that Take decoded itself are not
// included, and the count starts over after Stop.
int32_t OggDecoder::Finished() const {
  if (!shared_) return 0;
  std::lock_guard<std::mutex> hold(shared_->lock);
  return shared_->finished;
}

// Makes the OpenAL buffer from the decoded samples and returns its name, or 0 on failure. Without
// a job decoded ahead, the whole decoding happens in this call.
uint32_t DecompressOgg_Finish(AudioSound* sound) {
  if (!sound->data || sound->data_length <= 0) return 0;
  // Moved out of the sound, so the decoded samples are freed when this function returns instead of
  // being kept beside the OpenAL buffer.
  std::shared_ptr<OggDecodeJob> job = std::move(sound->decode_job);
  if (!job) {
    job = std::make_shared<OggDecodeJob>();
    job->data = sound->data;
    job->length = sound->data_length;
  }
  if (!Audio_OggDecoder().Take(job)) return 0;
  // What the decoding found is logged here, in the order it was found.
  if (job->open_error != 0) {
    RunnerConsole().Output("Error %d opening ogg stream for %s\n", job->open_error, sound->name.c_str());
    return 0;
  }
  if (job->capped) LogCapped(sound->data_length);
  if (job->expected > INT32_MAX) {
    RunnerConsole().Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", INT32_MAX,
                           sound->name.c_str());
    return 0;
  }
  LogReadError(job->read_error);
  // A size that differs is only reported; the buffer is still made from what was read.
  if (job->total != job->expected)
    RunnerConsole().Output("Ogg unexpected decompressed size: %d (expected: %d)\n", static_cast<int32_t>(job->total),
                           static_cast<int32_t>(job->expected));
  IAudioDevice& al = AudioDevice();
  uint32_t buffer = 0;
  al.GenBuffers(1, &buffer);
  al.BufferData(buffer, job->format, job->pcm.data(), job->bytes, job->rate);
  Audio_CheckALError("DecompressOgg: alBufferData");
  return buffer;
}

uint32_t DecompressOgg(AudioSound* sound) {
  return DecompressOgg_Begin(sound) ? DecompressOgg_Finish(sound) : 0;
}

// ---- Streaming ---------------------------------------------------------------------------

struct SOggChannel {
  // Open exactly while the state is not idle; StopChannel relies on that to clear it once.
  OggVorbis_File decoder{};
  vorbis_info* info = nullptr;
  uint32_t buffers[2] = {0, 0};
  uint32_t source = 0;
  int32_t source_index = -1;
  AudioSound* sound = nullptr;
  // The decoder keeps a pointer to this, so it has to live as long as the stream does and must not
  // move.
  OggMemorySource memory;
  int32_t state = kIdle;
  uint8_t buffers_made = 0;
  // Shared with the main thread, under the thread's lock.
  uint8_t active = 0;
  // Holds one command, not a queue: a newer play or stop replaces one the worker has not yet
  // taken.
  uint8_t command = kCmdNone;
  AudioSound* pending = nullptr;

  SOggChannel() = default;
  // A copy would delete the same OpenAL buffers twice and leave its decoder pointing at the other
  // channel's memory source.
  SOggChannel(const SOggChannel&) = delete;
  SOggChannel& operator=(const SOggChannel&) = delete;
  ~SOggChannel() {
    // Channels without a source never made buffers and have none to delete. The audio device must
    // still be there at this point.
    if (buffers_made) AudioDevice().DeleteBuffers(2, buffers);
  }
  void Init(uint32_t src) {
    source = src;
    Audio_CheckALError("SOggChannel before alGenBuffers");
    AudioDevice().GenBuffers(2, buffers);
    Audio_CheckALError("SOggChannel alGenBuffers");
    buffers_made = 1;
  }
};

class COggThread {
 public:
  ~COggThread() { Quit(); }

  // Prepares the channels and then starts the worker. On failure everything is emptied again and
  // Created stays false, so the next request for a channel tries once more.
  bool Start(int32_t index, int32_t thread_count, int32_t channel_count, int32_t source_count) {
    channels_.clear();
    for (int32_t i = 0; i < channel_count; ++i) channels_.push_back(std::make_unique<SOggChannel>());
    has_message_ = false;
    message_.clear();
    quit_ = false;
    index_ = index;
    decode_.assign(kDecodeBufferSize, 0);
    for (int32_t i = 0; i < channel_count; ++i) {
      // Sources are dealt out in turn: with 4 threads, thread 1 serves sources 1, 5, 9 and so on.
      // The last slots may fall past the real sources and keep an index of -1.
      int32_t s = index + i * thread_count;
      if (s >= source_count) continue;  // no source: never used
      channels_[i]->Init(Audio_SourceName(s));
      channels_[i]->source_index = s;
    }
    copies_.assign(channel_count, 0);
    int error = 0;
    if (!SpareThreads_Start([this] { Run(); }, &thread_, &error)) {
      RunnerConsole().Output("Error %d creating ogg thread\n", error);
      channels_.clear();
      decode_.clear();
      copies_.clear();
      return false;
    }
    created_ = true;
    return true;
  }

  void Quit() {
    if (!created_) return;
    {
      std::lock_guard<std::mutex> lock(lock_);
      quit_ = true;
    }
    // Joined before the channels are cleared: the worker stops its streams on the way out, which
    // takes the buffers off the sources before they are deleted. It may be asleep, so this can
    // last a pass.
    thread_.join();
    FlushMessages();
    channels_.clear();
    decode_.clear();
    copies_.clear();
    created_ = false;
  }

  bool Created() const { return created_; }
  int32_t ChannelCount() const { return static_cast<int32_t>(channels_.size()); }
  SOggChannel* Channel(int32_t slot) { return channels_[slot].get(); }

  // Only posts the play; the stream is opened by the worker in a later pass, and a failure there
  // shows as the channel turning inactive.
  void Play(int32_t slot, AudioSound* sound, bool loop) {
    std::lock_guard<std::mutex> lock(lock_);
    SOggChannel* c = channels_[slot].get();
    c->command = loop ? (kCmdPlay | kCmdLoop) : kCmdPlay;
    c->pending = sound;
    // Set now, not when the worker starts the stream, because Tick releases a streamed voice whose
    // channel is inactive.
    c->active = 1;
  }
  void SetPaused(int32_t slot, bool paused) {
    std::lock_guard<std::mutex> lock(lock_);
    SOggChannel* c = channels_[slot].get();
    // Only changes a play that is still waiting to be taken; an empty channel or a waiting stop is
    // left as it is.
    if (!(c->command & kCmdPlay)) return;
    if (paused) {
      c->command |= kCmdPaused;
    } else {
      c->command &= static_cast<uint8_t>(~kCmdPaused);
    }
  }
  void Stop(int32_t slot) {
    std::lock_guard<std::mutex> lock(lock_);
    channels_[slot]->command = kCmdStop;
  }
  bool Active(int32_t slot) {
    std::lock_guard<std::mutex> lock(lock_);
    return channels_[slot]->active != 0;
  }
  // Called on the main thread. The text is swapped out under the lock and printed after it, so
  // console output does not hold up the worker.
  void FlushMessages() {
    std::string text;
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (!has_message_) return;
      text.swap(message_);
      has_message_ = false;
    }
    RunnerConsole().Output("(%d): ", index_);
    RunnerConsole().Output("%s", text.c_str());
  }

 private:
  // Collects the worker's text for FlushMessages. One call keeps at most 255 characters, and the
  // lock is taken only after formatting, so callers must not hold it.
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(lock_);
    has_message_ = true;
    size_t room = kMessageLimit > message_.size() ? kMessageLimit - message_.size() : 0;
    message_.append(line, std::min(room, std::strlen(line)));
  }
  void SetInactive(SOggChannel* c) {
    std::lock_guard<std::mutex> lock(lock_);
    c->active = 0;
  }

  // The worker's loop: takes the commands, acts on them, refills the streams, then sleeps out the
  // pass. Decoders and channel states are touched only by this thread, so they need no lock.
  void Run() {
    std::vector<AudioSound*> sounds(channels_.size(), nullptr);
    for (;;) {
      auto t0 = std::chrono::steady_clock::now();
      bool quit;
      {
        std::lock_guard<std::mutex> lock(lock_);
        quit = quit_;
        for (size_t i = 0; i < channels_.size(); ++i) {
          copies_[i] = channels_[i]->command;
          if (copies_[i] & kCmdPlay) sounds[i] = channels_[i]->pending;
          // Cleared as it is copied, so a command is carried out once, and one posted from here on
          // waits for the next pass.
          channels_[i]->command = kCmdNone;
        }
      }
      if (quit) {
        for (auto& c : channels_) {
          if (c->state != kIdle) StopChannel(c.get());
          SetInactive(c.get());
        }
        return;
      }
      for (size_t i = 0; i < channels_.size(); ++i) {
        SOggChannel* c = channels_[i].get();
        uint8_t cmd = copies_[i];
        if (c->source_index < 0 || (cmd == kCmdNone && c->state == kIdle)) continue;
        // A new play on a busy channel closes the old stream first. The active flag is left alone,
        // so the voice of the new play is not released in between.
        if (((cmd & kCmdPlay) || cmd == kCmdStop) && c->state != kIdle) StopChannel(c);
        // Also reached when the channel is idle: a stop that replaced a waiting play still has to
        // clear the flag that the play had set.
        if (cmd == kCmdStop) SetInactive(c);
        if (cmd & kCmdPlay) {
          c->sound = sounds[i];
          StartChannel(c, (cmd & kCmdLoop) != 0, (cmd & kCmdPaused) != 0);
        }
        // A stream that failed to start is idle again and is skipped here.
        if (c->state != kIdle) Refill(c, c->state == kPlayingLooped);
      }
      auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
      // A pass that took 5 ms sleeps 11 ms; one that took 16 ms or more goes on at once.
      int64_t rest = kPassMilliseconds - elapsed.count();
      if (rest > 0) std::this_thread::sleep_for(std::chrono::milliseconds(rest));
    }
  }

  bool Open(SOggChannel* c) {
    AudioSound* s = c->sound;
    if (!s) return false;
    if (s->streamed_from_file) {
      FILE* f = std::fopen(s->path.c_str(), "rb");
      if (!f) {
        Log("Could not open Ogg file %s\n", s->path.c_str());
        return false;
      }
      // On success the decoder owns the file and ov_clear closes it; on failure it is still ours
      // to close.
      int rc = ov_open(f, &c->decoder, nullptr, 0);
      if (rc != 0) {
        Log("ov_open error %d\n", rc);
        std::fclose(f);
        return false;
      }
      return true;
    }
    c->memory = OggMemorySource{s->data, s->data_length, 0};
    int rc = ov_open_callbacks(&c->memory, &c->decoder, nullptr, 0, kMemoryCallbacks);
    if (rc != 0) {
      Log("ov_open_callbacks error %d\n", rc);
      return false;
    }
    return true;
  }

  // A pause posted before the play was taken starts the stream paused, so a
  // paused voice stays silent until it is resumed.
  void StartChannel(SOggChannel* c, bool loop, bool paused) {
    if (!Open(c)) {
      SetInactive(c);
      return;
    }
    IAudioDevice& al = AudioDevice();
    // Set before the first Fill: StopChannel ignores idle channels, so a stream that gives no data
    // would otherwise never have its decoder closed.
    c->state = loop ? kPlayingLooped : kPlayingOnce;
    c->info = ov_info(&c->decoder, -1);
    // OpenAL refuses to queue buffers on a source that still has a plain buffer attached from an
    // ordinary sound.
    al.Sourcei(c->source, al::kBuffer, 0);
    if (int32_t e = al.GetError()) Log("AL Error %x detaching buffer", e);
    // Looping is done by rewinding the decoder. A looping source would repeat its queue instead,
    // and its buffers would never count as processed.
    al.Sourcei(c->source, al::kLooping, 0);
    if (int32_t e = al.GetError()) Log("AL Error %x set looping to false", e);
    if (Fill(c, c->buffers[0], loop) > 0) {
      // A short sound that is not looped may fit in the first buffer; then only that one is
      // queued.
      int32_t n = Fill(c, c->buffers[1], loop) > 0 ? 2 : 1;
      al.SourceQueueBuffers(c->source, n, c->buffers);
      al.SourcePlay(c->source);
      // Pausing only affects a source that is playing, so it has to be played first.
      if (paused) al.SourcePause(c->source);
    } else {
      StopChannel(c);
      SetInactive(c);
    }
  }

  // Fills one buffer from the decoder and returns the bytes read before the mix to stereo; callers
  // only test whether there were any. A read error gives 0, which they take as the end of the
  // stream.
  int32_t Fill(SOggChannel* c, uint32_t buffer, bool loop) {
    int32_t held = 0;
    bool read_since_rewind = false;
    while (held < kDecodeBufferSize) {
      int bitstream = 0;
      long r = ov_read(&c->decoder, decode_.data() + held, kDecodeBufferSize - held, &bitstream);
      if (r == OV_HOLE) continue;
      if (r < 0) {
        Log("ov_read error: %d\n", static_cast<int>(r));
        return 0;
      }
      if (r > 0) {
        held += static_cast<int32_t>(r);
        read_since_rewind = true;
        continue;
      }
      // A stream that gives nothing between two rewinds would loop here forever.
      if (!loop || !read_since_rewind) break;
      // Decoding goes on into the same buffer, so the loop point leaves no gap: a 10000-byte loop
      // fills 32768 bytes with three full rounds and 2768 bytes of a fourth, where the next call
      // continues.
      int rc = ov_raw_seek(&c->decoder, 0);
      if (rc != 0) {
        Log("ov_raw_seek error %d\n", rc);
        break;
      }
      read_since_rewind = false;
    }
    int32_t bytes = DownmixToStereo(decode_.data(), held, c->info->channels);
    if (bytes > 0)
      AudioDevice().BufferData(buffer, FormatOf(c->info), decode_.data(), bytes, static_cast<int32_t>(c->info->rate));
    return held;
  }

  // Takes back the buffers the source has finished with, fills them and queues them again. Once a
  // fill gives nothing, the channel drains: later buffers are taken off and not returned.
  void Refill(SOggChannel* c, bool loop) {
    IAudioDevice& al = AudioDevice();
    int32_t processed = al.GetSourcei(c->source, al::kBuffersProcessed);
    for (int32_t i = 0; i < processed; ++i) {
      uint32_t b = 0;
      al.SourceUnqueueBuffers(c->source, 1, &b);
      if (c->state == kDraining || Fill(c, b, loop) < 1) {
        c->state = kDraining;
      } else {
        al.SourceQueueBuffers(c->source, 1, &b);
      }
    }
    // A stopped source has either played its last buffer while draining, or run dry before the
    // refill and must be played again. A paused source reports another state and so stays silent.
    if (al.GetSourcei(c->source, al::kSourceState) == al::kStopped) {
      if (c->state == kDraining) {
        StopChannel(c);
        SetInactive(c);
      } else {
        al.SourcePlay(c->source);
      }
    }
  }

  // Stops the source, frees its queue and closes the decoder. The active flag is left to the
  // caller, since a new play may follow at once.
  void StopChannel(SOggChannel* c) {
    if (c->state == kIdle) return;
    IAudioDevice& al = AudioDevice();
    // Has to come before the unqueueing: stopping marks all queued buffers as processed, and only
    // processed ones can be taken off.
    al.SourceStop(c->source);
    int32_t queued = al.GetSourcei(c->source, al::kBuffersQueued);
    for (int32_t i = 0; i < queued; ++i) {
      uint32_t b = 0;
      al.SourceUnqueueBuffers(c->source, 1, &b);
    }
    ov_clear(&c->decoder);
    c->state = kIdle;
  }

  std::mutex lock_;  // the thread's "OggMutex"
  SpareThread thread_;  // parked at the start: a first play makes no thread in its frame
  bool created_ = false;
  bool quit_ = false;
  bool has_message_ = false;
  std::string message_;
  int32_t index_ = -1;
  std::vector<std::unique_ptr<SOggChannel>> channels_;
  // One buffer serves all channels of the thread, because they are filled one after another.
  std::vector<char> decode_;
  std::vector<uint8_t> copies_;
};

// ---- The main thread's side -------------------------------------------------------------

COggAudio::COggAudio() = default;
COggAudio::~COggAudio() { Shutdown(); }

// Sets up the thread objects without starting them; GetChannel starts one when a source of its is
// first used. Calling it again shuts the previous setup down first. The thread count must be above
// 0.
void COggAudio::Init(int32_t thread_count, int32_t source_count, int32_t music_source) {
  Shutdown();
  thread_count_ = thread_count;
  // Rounded up so that all threads have equally many slots: 129 sources on 4 threads give 4 * (132
  // / 4) = 132 channels, the last three without a source.
  channel_count_ = thread_count * ((thread_count + source_count - 1) / thread_count);
  music_source_ = music_source;
  source_count_ = source_count;
  for (int32_t i = 0; i < thread_count; ++i) threads_.push_back(std::make_unique<COggThread>());
  SpareThreads_Keep(thread_count);
  music_channel_ = nullptr;
  music_thread_ = nullptr;
}

// Finds the thread and slot of a source: with 4 threads, source 9 is slot 2 of thread 1. Starts
// the thread if needed, and gives null when the index is out of range or the thread cannot start.
SOggChannel* COggAudio::GetChannel(int32_t source_index, COggThread** thread, int32_t* slot) {
  if (threads_.empty() || source_index < 0 || source_index >= channel_count_) return nullptr;
  int32_t t = source_index % thread_count_;
  COggThread* th = threads_[t].get();
  if (!th->Created() && !th->Start(t, thread_count_, channel_count_ / thread_count_, source_count_)) return nullptr;
  *thread = th;
  *slot = source_index / thread_count_;
  SOggChannel* c = th->Channel(*slot);
  // Remembered so that Tick can watch the music channel, which is not among the voices it walks
  // through.
  if (source_index == music_source_) {
    music_channel_ = c;
    music_thread_ = th;
    music_slot_ = *slot;
  }
  return c;
}

// True means the play was posted, not that the stream opened. The sound and its bytes are not
// copied, so they must outlive the stream.
bool COggAudio::PlaySound(int32_t source_index, AudioSound* sound, bool loop) {
  if (sound->streamed_from_file && sound->path.empty()) {
    RunnerConsole().Output("COggAudio::PlaySound- could not find audio file for sound %s\n", sound->name.c_str());
    return false;
  }
  COggThread* th = nullptr;
  int32_t slot = 0;
  if (!GetChannel(source_index, &th, &slot)) return false;
  th->Play(slot, sound, loop);
  return true;
}

void COggAudio::StopSound(int32_t source_index) {
  COggThread* th = nullptr;
  int32_t slot = 0;
  if (GetChannel(source_index, &th, &slot)) th->Stop(slot);
}

void COggAudio::SetSoundPaused(int32_t source_index, bool paused) {
  COggThread* th = nullptr;
  int32_t slot = 0;
  if (!GetChannel(source_index, &th, &slot)) return;
  // A source neither playing nor paused (its thread has yet to start it) is
  // paused or resumed through the thread's command.
  const int32_t state = Audio_SetSourcePaused(Audio_SourceName(source_index), paused);
  if (state != al::kPlaying && state != al::kPaused) th->SetPaused(slot, paused);
}

// Prints what the workers logged and releases streamed voices whose channel has ended, failed or
// been stopped.
void COggAudio::Tick(std::vector<std::unique_ptr<AudioVoice>>& voices, AudioVoice* music) {
  int32_t count = static_cast<int32_t>(voices.size());
  for (auto& th : threads_) {
    if (!th->Created()) continue;
    th->FlushMessages();
    for (int32_t slot = 0; slot < th->ChannelCount(); ++slot) {
      int32_t s = th->Channel(slot)->source_index;
      // Source indexes rise along a thread's slots and missing sources come last, so nothing after
      // this slot can match a voice either.
      if (s < 0 || s >= count) break;
      AudioVoice* v = voices[s].get();
      if (v->active && v->streamed && !th->Active(slot)) Audio_ReleaseVoice(v);
    }
  }
  if (music && music->active && music->streamed && music_thread_ && !music_thread_->Active(music_slot_))
    Audio_ReleaseVoice(music);
}

// Joins the workers that were started; safe to repeat, and Init may follow.
void COggAudio::Shutdown() {
  for (auto& th : threads_) th->Quit();
  threads_.clear();
  music_channel_ = nullptr;
  music_thread_ = nullptr;
}

bool COggAudio::ThreadCreated(int32_t thread) const {
  return thread >= 0 && thread < static_cast<int32_t>(threads_.size()) && threads_[thread]->Created();
}

// Only asks: unlike GetChannel, it does not start a thread that is not running yet.
bool COggAudio::ChannelActive(int32_t source_index) {
  if (threads_.empty() || source_index < 0 || source_index >= channel_count_) return false;
  COggThread* th = threads_[source_index % thread_count_].get();
  return th->Created() && th->Active(source_index / thread_count_);
}
