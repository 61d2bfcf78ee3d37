#include "Base/SpareThreads.h"

#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// One parked thread and the job it is given; one lock and one signal for both ways.
struct SpareWorker {
  std::mutex lock;
  std::condition_variable signal;
  std::function<void()> job;
  bool has_job = false;
  bool done = false;
  bool waiting = false;  // the thread has reached its first wait
};

namespace {

// Never destroyed: parked threads wait on their workers until the process ends.
struct Pool {
  std::mutex lock;
  std::vector<SpareWorker*> parked;
};

void ForgetPoolInChild();

Pool*& ThePool() {
  // A forked child has none of the parent's threads: it starts with no pool of its own.
  static Pool* pool = [] {
    pthread_atfork(nullptr, nullptr, ForgetPoolInChild);
    return new Pool;
  }();
  return pool;
}

void ForgetPoolInChild() { ThePool() = new Pool; }

void Serve(SpareWorker* worker) {
  std::unique_lock<std::mutex> hold(worker->lock);
  worker->waiting = true;
  worker->signal.notify_all();
  for (;;) {
    worker->signal.wait(hold, [worker] { return worker->has_job; });
    std::function<void()> job = std::move(worker->job);
    worker->job = nullptr;
    hold.unlock();
    job();
    job = nullptr;  // what the job holds goes before its joiner goes on
    hold.lock();
    worker->has_job = false;
    worker->done = true;
    worker->signal.notify_all();
  }
}

// Throws std::system_error when no thread can be made.
SpareWorker* MakeWorker() {
  auto worker = std::make_unique<SpareWorker>();
  std::thread(Serve, worker.get()).detach();
  return worker.release();
}

void Park(SpareWorker* worker) {
  Pool* pool = ThePool();
  std::lock_guard<std::mutex> hold(pool->lock);
  pool->parked.push_back(worker);
}

}  // namespace

SpareThread::~SpareThread() {
  // Where a thread would end the process, the job is waited for.
  if (joinable()) join();
}

SpareThread::SpareThread(SpareThread&& other) noexcept : worker_(std::exchange(other.worker_, nullptr)) {}

SpareThread& SpareThread::operator=(SpareThread&& other) noexcept {
  if (this != &other) {
    if (joinable()) join();
    worker_ = std::exchange(other.worker_, nullptr);
  }
  return *this;
}

void SpareThread::join() {
  if (!worker_) return;
  {
    std::unique_lock<std::mutex> hold(worker_->lock);
    worker_->signal.wait(hold, [this] { return worker_->done; });
    worker_->done = false;
  }
  Park(std::exchange(worker_, nullptr));
}

bool SpareThreads_Start(std::function<void()> job, SpareThread* thread, int* error) {
  SpareWorker* worker = nullptr;
  {
    Pool* pool = ThePool();
    std::lock_guard<std::mutex> hold(pool->lock);
    if (!pool->parked.empty()) {
      worker = pool->parked.back();
      pool->parked.pop_back();
    }
  }
  if (!worker) {
    try {
      worker = MakeWorker();
    } catch (const std::system_error& e) {
      if (error) *error = e.code().value();
      return false;
    }
  }
  {
    std::lock_guard<std::mutex> hold(worker->lock);
    worker->job = std::move(job);
    worker->has_job = true;
  }
  worker->signal.notify_all();
  *thread = SpareThread(worker);
  return true;
}

void SpareThreads_Keep(int count) {
  for (int parked = SpareThreads_Parked(); parked < count; ++parked) {
    SpareWorker* worker = nullptr;
    try {
      worker = MakeWorker();
    } catch (const std::system_error&) {
      return;  // a job then makes its thread when it starts, and reports a failure there
    }
    // Parked means waiting: a thread still starting holds the locks of its
    // start (a fork then would leave them held in the child).
    {
      std::unique_lock<std::mutex> hold(worker->lock);
      worker->signal.wait(hold, [worker] { return worker->waiting; });
    }
    Park(worker);
  }
}

int SpareThreads_Parked() {
  Pool* pool = ThePool();
  std::lock_guard<std::mutex> hold(pool->lock);
  return static_cast<int>(pool->parked.size());
}
