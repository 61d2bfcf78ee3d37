#pragma once

// Threads made ahead of need and parked. A job handed to a parked thread
// starts with a wake-up, where making a thread costs the frame that makes it
// a tenth of a millisecond or more (its stack, its first pages, the clone).
// A job runs once; joining its handle waits for its end, as joining a thread
// does, and parks the thread again for a later job. Parked threads live as
// long as the process, as the file writer's thread does.

#include <functional>

struct SpareWorker;

class SpareThread {
 public:
  SpareThread() = default;
  ~SpareThread();
  SpareThread(SpareThread&& other) noexcept;
  SpareThread& operator=(SpareThread&& other) noexcept;
  SpareThread(const SpareThread&) = delete;
  SpareThread& operator=(const SpareThread&) = delete;

  // True from the start of a job to its join.
  bool joinable() const { return worker_ != nullptr; }
  // Waits for the job's end; the thread parks again.
  void join();

 private:
  friend bool SpareThreads_Start(std::function<void()> job, SpareThread* thread, int* error);
  explicit SpareThread(SpareWorker* worker) : worker_(worker) {}
  SpareWorker* worker_ = nullptr;
};

// Runs job on a parked thread, or on one made now when none is parked; its
// handle goes to *thread. False, with the system's error number in *error,
// when no thread is parked and none can be made.
bool SpareThreads_Start(std::function<void()> job, SpareThread* thread, int* error);
// Makes threads until at least `count` are parked; done at start-up, so that
// the jobs of later frames find them there.
void SpareThreads_Keep(int count);
// How many threads are parked now.
int SpareThreads_Parked();
