#include "Graphics/ImageDecodeJobs.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Base/ProcessReset.h"

class ImageDecodeJob {
 public:
  enum class State { Queued, Running, Done, Cancelled };
  std::vector<uint8_t> bytes;  // the job's own copy, when it has one
  const uint8_t* data = nullptr;  // the bytes decoded: the copy's or the owner's
  size_t size = 0;
  bool in_place = false;
  State state = State::Queued;
  bool ok = false;
  ImageFileResult image;
  std::string error;
  // Its own end: whoever waits for this image wakes for nothing else.
  std::condition_variable finished;

  void Run() {
    ok = ImageFile_Decode(data, size, &image, &error);
    // The compressed bytes are not needed once decoded.
    std::vector<uint8_t>().swap(bytes);
    data = nullptr;
    size = 0;
  }
};

namespace {

// Never destroyed: its workers wait on it until the process ends.
struct Pool {
  std::mutex lock;
  std::condition_variable work;  // a job was queued
  std::condition_variable done;  // a job finished
  std::deque<ImageDecodeTicket> queue;
  std::vector<std::vector<uint8_t>> spares;  // recycled pixel buffers
  // Buffers no longer wanted, freed by a worker: giving a page's memory back
  // costs the thread that does it a millisecond or so.
  std::vector<std::vector<uint8_t>> unwanted;
  int32_t workers = 0;
  int32_t idle = 0;
  int32_t running_in_place = 0;  // jobs being decoded from their owner's bytes
};

Pool& ThePool() {
  static Pool& pool = *new Pool;
  return pool;
}

// Decodes the job outside the lock, into a recycled pixel buffer when one is kept.
void DecodeUnlocked(Pool& pool, ImageDecodeJob& job, std::unique_lock<std::mutex>& hold) {
  job.state = ImageDecodeJob::State::Running;
  if (!pool.spares.empty()) {
    job.image.pixels = std::move(pool.spares.back());
    pool.spares.pop_back();
  }
  hold.unlock();
  job.Run();
  hold.lock();
  job.state = ImageDecodeJob::State::Done;
}

void Worker() {
  Pool& pool = ThePool();
  std::unique_lock<std::mutex> hold(pool.lock);
  for (;;) {
    ++pool.idle;
    pool.work.wait(hold, [&] { return !pool.queue.empty() || !pool.unwanted.empty(); });
    --pool.idle;
    if (!pool.unwanted.empty()) {
      std::vector<std::vector<uint8_t>> freed;
      freed.swap(pool.unwanted);
      hold.unlock();
      freed.clear();
      hold.lock();
      continue;
    }
    ImageDecodeTicket job = std::move(pool.queue.front());
    pool.queue.pop_front();
    if (job->in_place) ++pool.running_in_place;
    DecodeUnlocked(pool, *job, hold);
    if (job->in_place) --pool.running_in_place;
    // Told after the lock is let go: the waiter wakes to a free lock.
    hold.unlock();
    job->finished.notify_all();
    pool.done.notify_all();
    hold.lock();
  }
}

}  // namespace

int32_t ImageDecode_WorkerLimit() {
  // One core stays the main thread's.
  // Asked once: the count is read from a file each time.
  static const int32_t limit = std::clamp(static_cast<int32_t>(std::thread::hardware_concurrency()) - 1, 1, 4);
  return limit;
}

namespace {

ImageDecodeTicket Enqueue(std::shared_ptr<ImageDecodeJob> job) {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.lock);
  pool.queue.push_back(job);
  if (pool.idle < static_cast<int32_t>(pool.queue.size()) && pool.workers < ImageDecode_WorkerLimit()) {
    std::thread(Worker).detach();
    ++pool.workers;
  }
  pool.work.notify_one();
  return job;
}

}  // namespace

void ImageDecode_StartWorkers() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.lock);
  for (; pool.workers < ImageDecode_WorkerLimit(); ++pool.workers) std::thread(Worker).detach();
}

ImageDecodeTicket ImageDecode_Queue(const uint8_t* data, size_t size) {
  auto job = std::make_shared<ImageDecodeJob>();
  if (data && size) job->bytes.assign(data, data + size);
  job->data = job->bytes.data();
  job->size = job->bytes.size();
  return Enqueue(std::move(job));
}

ImageDecodeTicket ImageDecode_QueueInPlace(const uint8_t* data, size_t size) {
  auto job = std::make_shared<ImageDecodeJob>();
  job->data = data;
  job->size = data ? size : 0;
  job->in_place = true;
  return Enqueue(std::move(job));
}

namespace {

bool TakeResult(const ImageDecodeTicket& job, bool decode_here, ImageFileResult* out, std::string* error) {
  if (!job) return false;
  Pool& pool = ThePool();
  std::unique_lock<std::mutex> hold(pool.lock);
  if (job->state == ImageDecodeJob::State::Queued && !decode_here) {
    // The next free worker takes it; a job queued has a worker to take it.
    const auto at = std::find(pool.queue.begin(), pool.queue.end(), job);
    if (at != pool.queue.begin()) {
      pool.queue.erase(at);
      pool.queue.push_front(job);
    }
  } else if (job->state == ImageDecodeJob::State::Queued) {
    // No worker has it yet: decoding it here is sooner than waiting for one.
    pool.queue.erase(std::find(pool.queue.begin(), pool.queue.end(), job));
    DecodeUnlocked(pool, *job, hold);
    pool.done.notify_all();
  }
  job->finished.wait(hold, [&] {
    return job->state == ImageDecodeJob::State::Done || job->state == ImageDecodeJob::State::Cancelled;
  });
  if (job->state == ImageDecodeJob::State::Cancelled) {
    *error = "image decoding was cancelled";
    return false;
  }
  job->state = ImageDecodeJob::State::Cancelled;  // taken: its pixels move out
  *out = std::move(job->image);
  *error = std::move(job->error);
  return job->ok;
}

}  // namespace

bool ImageDecode_Take(const ImageDecodeTicket& job, ImageFileResult* out, std::string* error) {
  return TakeResult(job, true, out, error);
}

bool ImageDecode_Await(const ImageDecodeTicket& job, ImageFileResult* out, std::string* error) {
  return TakeResult(job, false, out, error);
}

bool ImageDecode_Ready(const ImageDecodeTicket& job) {
  if (!job) return false;
  std::lock_guard<std::mutex> hold(ThePool().lock);
  return job->state == ImageDecodeJob::State::Done;
}

bool ImageDecode_Cancel(const ImageDecodeTicket& job) {
  if (!job) return false;
  Pool& pool = ThePool();
  std::unique_lock<std::mutex> hold(pool.lock);
  if (job->state == ImageDecodeJob::State::Running && job->in_place) {
    // Its owner may free the bytes as soon as this returns.
    pool.done.wait(hold, [&] { return job->state != ImageDecodeJob::State::Running; });
  }
  if (job->state != ImageDecodeJob::State::Queued) return false;
  pool.queue.erase(std::find(pool.queue.begin(), pool.queue.end(), job));
  job->state = ImageDecodeJob::State::Cancelled;
  job->finished.notify_all();
  return true;
}

void ImageDecode_Reset() {
  Pool& pool = ThePool();
  std::unique_lock<std::mutex> hold(pool.lock);
  for (ImageDecodeTicket& job : pool.queue) {
    job->state = ImageDecodeJob::State::Cancelled;
    job->finished.notify_all();
  }
  pool.queue.clear();
  pool.done.wait(hold, [&] { return pool.running_in_place == 0; });
  pool.spares.clear();
  pool.unwanted.clear();
}

void ImageDecode_Recycle(std::vector<uint8_t>&& pixels) {
  Pool& pool = ThePool();
  std::vector<uint8_t> dropped;  // freed outside the lock
  std::lock_guard<std::mutex> hold(pool.lock);
  if (pixels.capacity() == 0) return;
  if (pool.spares.size() < static_cast<size_t>(ImageDecode_WorkerLimit())) {
    pool.spares.push_back(std::move(pixels));
  } else if (pool.workers > 0) {
    pool.unwanted.push_back(std::move(pixels));
    pool.work.notify_one();
  } else {
    dropped = std::move(pixels);
  }
}

void ImageDecode_DropSpares() {
  std::vector<std::vector<uint8_t>> dropped;
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.lock);
  if (pool.spares.empty()) return;
  if (pool.workers == 0) {
    dropped.swap(pool.spares);
    return;
  }
  for (std::vector<uint8_t>& buffer : pool.spares) pool.unwanted.push_back(std::move(buffer));
  pool.spares.clear();
  pool.work.notify_one();
}

// A decoding that reads a container's page in place ends before the tables'
// reset frees the container (long before the textures' own reset).
TDL_PROCESS_RESET(Services, 5, ImageDecode_Reset);
