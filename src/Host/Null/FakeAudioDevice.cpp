/*
 * Imitates an OpenAL device in memory: sources, buffers and listener values sit in maps, and
 * nothing is heard. Device calls take the mutex, count themselves by name and then change or read
 * the maps, leaving an error code behind when a name is unknown. No time passes here, so a playing
 * source uses up its queue only when PlayOut or SourceStop says so. The inspection calls at the
 * top go uncounted, so a test can look at the state without disturbing the counts it checks.
 */
#include "Host/Null/FakeAudioDevice.h"

#include <cstring>

namespace {
constexpr int32_t kInvalidName = 0xA001;
constexpr int32_t kInvalidValue = 0xA003;
}  // namespace

// Takes no lock itself, and neither does SetError: the caller already holds the mutex, and locking
// a std::mutex twice on one thread is undefined.
void FakeAudioDevice::Note(const char* call) { ++counts_[call]; }
// Like OpenAL, the first error is kept until it is read.
void FakeAudioDevice::SetError(int32_t code) {
  if (error_ == al::kNoError) error_ = code;
}

int32_t FakeAudioDevice::Count(const std::string& call) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = counts_.find(call);
  return it == counts_.end() ? 0 : it->second;
}
int32_t FakeAudioDevice::TotalCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  int32_t total = 0;
  for (const auto& [name, n] : counts_) total += n;
  return total;
}
void FakeAudioDevice::ResetCounts() {
  std::lock_guard<std::mutex> lock(mutex_);
  counts_.clear();
}
// Goes through SetError, so an injected code is dropped when an earlier error is still unread.
void FakeAudioDevice::InjectError(int32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  SetError(code);
}
// Hands out a copy, so the caller can read it after the lock is gone. An unknown name gives a
// default Source, not an error.
FakeAudioDevice::Source FakeAudioDevice::GetSource(uint32_t s) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = sources_.find(s);
  return it == sources_.end() ? Source{} : it->second;
}
// Leaves the locking to GetSource, since holding the mutex here as well would lock it twice. The
// odd number marks a value never set, which a test can tell from a real 0.
float FakeAudioDevice::SourceFloat(uint32_t s, int32_t p) const {
  Source src = GetSource(s);
  auto it = src.floats.find(p);
  return it == src.floats.end() ? -12345.0f : it->second[0];
}
int32_t FakeAudioDevice::SourceInt(uint32_t s, int32_t p) const {
  Source src = GetSource(s);
  auto it = src.ints.find(p);
  return it == src.ints.end() ? -12345 : it->second;
}
void FakeAudioDevice::SetSourceState(uint32_t s, int32_t state) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = sources_.find(s);
  if (it != sources_.end()) it->second.state = state;
}
// Stands in for the passing of time: every queued buffer counts as processed. With stop false the
// state is left alone, so streaming code can be shown a source that still plays and has buffers to
// refill.
void FakeAudioDevice::PlayOut(uint32_t s, bool stop) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = sources_.find(s);
  if (it == sources_.end()) return;
  it->second.processed = static_cast<int32_t>(it->second.queued.size());
  if (stop) it->second.state = al::kStopped;
}
FakeAudioDevice::Buffer FakeAudioDevice::GetBuffer(uint32_t b) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = buffers_.find(b);
  return it == buffers_.end() ? Buffer{} : it->second;
}
int32_t FakeAudioDevice::LiveSources() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int32_t>(sources_.size());
}
int32_t FakeAudioDevice::LiveBuffers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int32_t>(buffers_.size());
}
std::vector<float> FakeAudioDevice::Listener(int32_t p) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = listener_.find(p);
  return it == listener_.end() ? std::vector<float>{} : it->second;
}
int32_t FakeAudioDevice::Model() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return model_;
}

bool FakeAudioDevice::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("Open");
  // A failed open also ends an earlier successful one, as HasContext answers from this flag.
  open_ = open_succeeds;
  return open_;
}
void FakeAudioDevice::OpenAhead() {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("OpenAhead");
}
void FakeAudioDevice::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("Close");
  open_ = false;
}
bool FakeAudioDevice::HasContext() {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("HasContext");
  return open_;
}
int32_t FakeAudioDevice::GetError() {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("GetError");
  int32_t e = error_;
  error_ = al::kNoError;
  return e;
}
// ALUT errors have a slot of their own, apart from GetError's. Here a later failure replaces an
// earlier unread one.
int32_t FakeAudioDevice::AlutGetError() {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("AlutGetError");
  int32_t e = alut_error_;
  alut_error_ = 0;
  return e;
}
const char* FakeAudioDevice::AlutErrorString(int32_t code) {
  return code == kAlutCorruptOrTruncated ? "Corrupt or truncated data" : "No ALUT error found";
}

void FakeAudioDevice::GenSources(int32_t n, uint32_t* names) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("GenSources");
  for (int32_t i = 0; i < n; ++i) {
    // Sources and buffers draw from one counter, so a source and a buffer never share a name, and
    // a mixed-up name shows as an error.
    names[i] = next_name_++;
    sources_[names[i]] = Source{};
  }
}
// An unknown name records an error but does not stop the loop; the remaining names are still
// deleted.
void FakeAudioDevice::DeleteSources(int32_t n, const uint32_t* names) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("DeleteSources");
  for (int32_t i = 0; i < n; ++i)
    if (sources_.erase(names[i]) == 0) SetError(kInvalidName);
}
void FakeAudioDevice::Sourcei(uint32_t s, int32_t p, int32_t v) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("Sourcei");
  auto it = sources_.find(s);
  if (it == sources_.end()) return SetError(kInvalidName);
  if (p == al::kBuffer) {
    // Checked before the queue is touched, so a bad buffer name leaves the source as it was.
    if (v != 0 && buffers_.find(static_cast<uint32_t>(v)) == buffers_.end()) return SetError(kInvalidValue);
    // Attaching a buffer replaces the whole queue, and 0 just empties it. The processed count must
    // drop to 0 too, or it would exceed the queue's length.
    it->second.queued.clear();
    it->second.processed = 0;
    if (v != 0) it->second.queued.push_back(static_cast<uint32_t>(v));
  }
  it->second.ints[p] = v;
}
void FakeAudioDevice::Sourcef(uint32_t s, int32_t p, float v) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("Sourcef");
  auto it = sources_.find(s);
  if (it == sources_.end()) return SetError(kInvalidName);
  // A single value is stored in the same three-float form as Source3f's; SourceFloat reads the
  // first.
  it->second.floats[p] = {v, 0.0f, 0.0f};
}
void FakeAudioDevice::Source3f(uint32_t s, int32_t p, float x, float y, float z) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("Source3f");
  auto it = sources_.find(s);
  if (it == sources_.end()) return SetError(kInvalidName);
  it->second.floats[p] = {x, y, z};
}
int32_t FakeAudioDevice::GetSourcei(uint32_t s, int32_t p) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("GetSourcei");
  auto it = sources_.find(s);
  if (it == sources_.end()) {
    SetError(kInvalidName);
    return 0;
  }
  // State and queue counts come from the live source, not from the stored integers. Any other
  // parameter never set reads as 0, where SourceInt would give its marker.
  const Source& src = it->second;
  if (p == al::kSourceState) return src.state;
  if (p == al::kBuffersQueued) return static_cast<int32_t>(src.queued.size());
  if (p == al::kBuffersProcessed) return src.processed;
  auto v = src.ints.find(p);
  return v == src.ints.end() ? 0 : v->second;
}
void FakeAudioDevice::SourcePlay(uint32_t s) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("SourcePlay");
  auto it = sources_.find(s);
  if (it == sources_.end()) return SetError(kInvalidName);
  // Replaying a stopped source starts its queue again.
  if (it->second.state == al::kStopped) it->second.processed = 0;
  it->second.state = al::kPlaying;
}
void FakeAudioDevice::SourceStop(uint32_t s) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("SourceStop");
  auto it = sources_.find(s);
  if (it == sources_.end()) return SetError(kInvalidName);
  it->second.state = al::kStopped;
  it->second.processed = static_cast<int32_t>(it->second.queued.size());
}
void FakeAudioDevice::SourcePause(uint32_t s) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("SourcePause");
  auto it = sources_.find(s);
  if (it == sources_.end()) return SetError(kInvalidName);
  // A source that is not playing keeps its state, and no error is recorded.
  if (it->second.state == al::kPlaying) it->second.state = al::kPaused;
}
void FakeAudioDevice::SourceQueueBuffers(uint32_t s, int32_t n, const uint32_t* b) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("SourceQueueBuffers");
  auto it = sources_.find(s);
  if (it == sources_.end()) return SetError(kInvalidName);
  // New buffers join behind the processed ones without changing that count: with 3 processed,
  // queueing 2 more gives 5 queued, 3 processed.
  for (int32_t i = 0; i < n; ++i) it->second.queued.push_back(b[i]);
}
void FakeAudioDevice::SourceUnqueueBuffers(uint32_t s, int32_t n, uint32_t* b) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("SourceUnqueueBuffers");
  auto it = sources_.find(s);
  if (it == sources_.end()) return SetError(kInvalidName);
  Source& src = it->second;
  // All or nothing: with 5 queued and 3 processed, asking for 4 removes none, while asking for 3
  // leaves 2 queued and 0 processed. As processed never exceeds the queue's length, front() below
  // always has an element.
  if (n > src.processed) return SetError(kInvalidValue);
  for (int32_t i = 0; i < n; ++i) {
    b[i] = src.queued.front();
    src.queued.pop_front();
    --src.processed;
  }
}
void FakeAudioDevice::GenBuffers(int32_t n, uint32_t* names) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("GenBuffers");
  for (int32_t i = 0; i < n; ++i) {
    names[i] = next_name_++;
    buffers_[names[i]] = Buffer{};
  }
}
void FakeAudioDevice::DeleteBuffers(int32_t n, const uint32_t* names) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("DeleteBuffers");
  for (int32_t i = 0; i < n; ++i)
    if (buffers_.erase(names[i]) == 0) SetError(kInvalidName);
}
bool FakeAudioDevice::IsBuffer(uint32_t b) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("IsBuffer");
  return buffers_.count(b) != 0;
}
void FakeAudioDevice::BufferData(uint32_t b, int32_t format, const void* data, int32_t size, int32_t rate) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("BufferData");
  auto it = buffers_.find(b);
  if (it == buffers_.end()) return SetError(kInvalidName);
  it->second.format = format;
  it->second.size = size;
  it->second.rate = rate;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Copies the bytes, so the caller may free its own afterwards.
  it->second.data.assign(bytes, bytes + size);
}
int32_t FakeAudioDevice::GetBufferi(uint32_t b, int32_t p) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("GetBufferi");
  auto it = buffers_.find(b);
  if (it == buffers_.end()) {
    SetError(kInvalidName);
    return 0;
  }
  const Buffer& buf = it->second;
  bool stereo = buf.format == al::kFormatStereo16;
  switch (p) {
    case al::kSize: return buf.size;
    // Fixed, whatever format BufferData was given; likewise, any format but 16-bit stereo reports
    // one channel.
    case al::kBits: return 16;
    case al::kChannels: return stereo ? 2 : 1;
    case al::kFrequency: return buf.rate;
    default: return 0;
  }
}
// Reads the canonical 44-byte PCM WAV header only, which is what the tests make.
uint32_t FakeAudioDevice::CreateBufferFromFileImage(const void* data, int32_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("CreateBufferFromFileImage");
  const auto* p = static_cast<const uint8_t*>(data);
  if (size < 44 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
    alut_error_ = kAlutCorruptOrTruncated;
    return 0;
  }
  // Header fields are little-endian: bytes 0x44 0xAC at an offset give 0xAC44, or 44100.
  auto u16 = [&](int o) { return static_cast<int32_t>(p[o] | (p[o + 1] << 8)); };
  auto u32 = [&](int o) { return static_cast<int32_t>(p[o] | (p[o + 1] << 8) | (p[o + 2] << 16) | (p[o + 3] << 24)); };
  int32_t channels = u16(22), rate = u32(24), bytes = u32(40);
  // The data length must fit behind the header: an image of 100 bytes may claim at most 56. A
  // length with its top bit set turns negative and is refused as well.
  if (bytes < 0 || bytes > size - 44) {
    alut_error_ = kAlutCorruptOrTruncated;
    return 0;
  }
  // Taken only after the checks, so a refused image uses up no name. The sample bytes are not
  // kept, unlike with BufferData.
  uint32_t name = next_name_++;
  Buffer& buf = buffers_[name];
  buf.format = channels == 2 ? al::kFormatStereo16 : al::kFormatMono16;
  buf.size = bytes;
  buf.rate = rate;
  return name;
}
void FakeAudioDevice::Listener3f(int32_t p, float x, float y, float z) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("Listener3f");
  listener_[p] = {x, y, z};
}
void FakeAudioDevice::Listenerfv(int32_t p, const float* v) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("Listenerfv");
  // An orientation is two vectors, six floats, so the caller's array must hold that many; other
  // parameters read three.
  listener_[p].assign(v, v + (p == al::kOrientation ? 6 : 3));
}
void FakeAudioDevice::Listenerf(int32_t p, float v) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("Listenerf");
  listener_[p] = {v};
}
void FakeAudioDevice::DistanceModel(int32_t model) {
  std::lock_guard<std::mutex> lock(mutex_);
  Note("DistanceModel");
  model_ = model;
}
