#include "Graphics/ImageDecodeJobs.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class ImageDecodeJob {
 public:
  enum class State { Queued, Running, Done, Cancelled };
  std::vector<uint8_t> bytes;
  State state = State::Queued;
  bool ok = false;
  ImageFileResult image;
  std::string error;

  void Run() {
    ok = ImageFile_Decode(bytes.data(), bytes.size(), &image, &error);
    // The compressed copy is not needed once decoded.
    std::vector<uint8_t>().swap(bytes);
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
};

Pool& ThePool() {
  static Pool& pool = *new Pool;
  return pool;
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
    job->state = ImageDecodeJob::State::Running;
    if (!pool.spares.empty()) {
      job->image.pixels = std::move(pool.spares.back());
      pool.spares.pop_back();
    }
    hold.unlock();
    job->Run();
    hold.lock();
    job->state = ImageDecodeJob::State::Done;
    pool.done.notify_all();
  }
}

}  // namespace

int32_t ImageDecode_WorkerLimit() {
  // One core stays the main thread's.
  // Asked once: the count is read from a file each time.
  static const int32_t limit = std::clamp(static_cast<int32_t>(std::thread::hardware_concurrency()) - 1, 1, 4);
  return limit;
}

ImageDecodeTicket ImageDecode_Queue(const uint8_t* data, size_t size) {
  auto job = std::make_shared<ImageDecodeJob>();
  if (data && size) job->bytes.assign(data, data + size);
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
    job->state = ImageDecodeJob::State::Running;
    if (!pool.spares.empty()) {
      job->image.pixels = std::move(pool.spares.back());
      pool.spares.pop_back();
    }
    hold.unlock();
    job->Run();
    hold.lock();
    job->state = ImageDecodeJob::State::Done;
  }
  pool.done.wait(hold, [&] {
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
  std::lock_guard<std::mutex> hold(pool.lock);
  if (job->state != ImageDecodeJob::State::Queued) return false;
  pool.queue.erase(std::find(pool.queue.begin(), pool.queue.end(), job));
  job->state = ImageDecodeJob::State::Cancelled;
  return true;
}

void ImageDecode_Reset() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.lock);
  for (ImageDecodeTicket& job : pool.queue) job->state = ImageDecodeJob::State::Cancelled;
  pool.queue.clear();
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
