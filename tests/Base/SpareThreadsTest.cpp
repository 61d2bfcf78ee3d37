// Threads parked ahead of need: a job on one makes no thread, joining waits for
// the job, a joined thread takes the next job, and a forked child has its own.
#include "Base/SpareThreads.h"
#include "TestUtil.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace {

// A gate the jobs wait at until the test opens it (a hang guard of minutes).
struct Gate {
  std::mutex lock;
  std::condition_variable opened;
  bool open = false;
  int waiting = 0;
  bool Wait() {
    std::unique_lock<std::mutex> hold(lock);
    ++waiting;
    opened.notify_all();
    return opened.wait_for(hold, std::chrono::minutes(2), [this] { return open; });
  }
  bool AwaitWaiting(int n) {
    std::unique_lock<std::mutex> hold(lock);
    return opened.wait_for(hold, std::chrono::minutes(2), [this, n] { return waiting >= n; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    opened.notify_all();
  }
};

TEST(SpareThreads, AJobOnAParkedThreadMakesNoThreadAndJoinWaitsForItsEnd) {
  SpareThreads_Keep(2);
  ASSERT_GE(SpareThreads_Parked(), 2);
  const int parked = SpareThreads_Parked();
  const int threads = testutil::ThreadCount();
  Gate gate;
  std::atomic<bool> finished{false};
  SpareThread thread;
  int error = 0;
  ASSERT_TRUE(SpareThreads_Start(
      [&] {
        gate.Wait();
        finished = true;
      },
      &thread, &error));
  EXPECT_EQ(testutil::ThreadCount(), threads) << "the job made a thread";
  EXPECT_EQ(SpareThreads_Parked(), parked - 1);
  EXPECT_TRUE(thread.joinable());
  ASSERT_TRUE(gate.AwaitWaiting(1)) << "the job did not start";
  EXPECT_FALSE(finished);
  gate.Open();
  thread.join();
  EXPECT_TRUE(finished) << "join returned before the job ended";
  EXPECT_FALSE(thread.joinable());
  EXPECT_EQ(SpareThreads_Parked(), parked) << "the joined thread did not park again";
}

TEST(SpareThreads, AJoinedThreadTakesTheNextJobsInTurn) {
  SpareThreads_Keep(1);
  const int threads = testutil::ThreadCount();
  std::vector<int> done;
  for (int job = 0; job < 5; ++job) {
    SpareThread thread;
    int error = 0;
    ASSERT_TRUE(SpareThreads_Start([&done, job] { done.push_back(job); }, &thread, &error)) << job;
    thread.join();
  }
  EXPECT_EQ(done, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(testutil::ThreadCount(), threads) << "jobs in turn made threads";
}

// More jobs at once than threads parked: each runs on a thread of its own (all
// wait at the gate together), and the handle's end joins a job left running.
TEST(SpareThreads, JobsBeyondTheParkedOnesGetThreadsOfTheirOwn) {
  const int jobs = SpareThreads_Parked() + 3;
  Gate gate;
  std::atomic<int> passed{0};
  {
    std::vector<SpareThread> threads(static_cast<size_t>(jobs));
    for (SpareThread& thread : threads) {
      int error = 0;
      ASSERT_TRUE(SpareThreads_Start(
          [&] {
            if (gate.Wait()) ++passed;
          },
          &thread, &error));
    }
    EXPECT_TRUE(gate.AwaitWaiting(jobs)) << "the jobs do not all run at once";
    gate.Open();
  }
  EXPECT_EQ(passed, jobs);
  EXPECT_GE(SpareThreads_Parked(), jobs);
}

TEST(SpareThreads, AForkedChildRunsItsJobsOnThreadsOfItsOwn) {
  // The fork follows at once: a thread Keep left still starting would hold
  // the locks of its start (the address sanitizer's heap among them), and the
  // child's first thread would wait on them for ever.
  SpareThreads_Keep(2);
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(120);  // a hang guard: the parent's parked threads are not in the child
    std::atomic<bool> ran{false};
    SpareThread thread;
    int error = 0;
    if (!SpareThreads_Start([&] { ran = true; }, &thread, &error)) _exit(2);
    thread.join();
    _exit(ran ? 0 : 1);
  }
  int status = -1;
  ASSERT_TRUE(testutil::WaitGuarded(child, &status));
  ASSERT_TRUE(WIFEXITED(status)) << "the child's job never ran";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the job did not run; 2: no thread could be made";
}

}  // namespace
