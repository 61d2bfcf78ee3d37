// A write call for the save writer thread that holds it until the test opens
// the gate: what the test does meanwhile cannot have waited for that save. A
// guard opens the gate after minutes, so a step that waits for the save fails
// the test instead of hanging it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "Base/WholeFile.h"

class WriteGate {
 public:
  WriteGate() {
    {
      State& s = Shared();
      std::lock_guard<std::mutex> hold(s.lock);
      s.open = s.writer_held = s.opened_by_guard = false;
    }
    File_SetWriteFunction(Write);
    guard_ = std::thread([] {
      State& s = Shared();
      std::unique_lock<std::mutex> hold(s.lock);
      if (!s.changed.wait_for(hold, std::chrono::minutes(3), [&] { return s.open; })) {
        s.open = s.opened_by_guard = true;
        s.changed.notify_all();
      }
    });
  }
  ~WriteGate() {
    Open();
    guard_.join();
    File_SetWriteFunction(nullptr);
    File_AwaitWrites();
  }
  WriteGate(const WriteGate&) = delete;
  WriteGate& operator=(const WriteGate&) = delete;

  // Returns once the writer thread is held at the gate.
  void AwaitWriter() {
    State& s = Shared();
    std::unique_lock<std::mutex> hold(s.lock);
    s.changed.wait(hold, [&] { return s.writer_held || s.open; });
  }
  void Open() {
    State& s = Shared();
    std::lock_guard<std::mutex> hold(s.lock);
    s.open = true;
    s.changed.notify_all();
  }
  // Whether the guard had to open it: something waited for the held save.
  bool OpenedByGuard() {
    std::lock_guard<std::mutex> hold(Shared().lock);
    return Shared().opened_by_guard;
  }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false, writer_held = false, opened_by_guard = false;
  };
  static State& Shared() {
    static State state;
    return state;
  }
  static long Write(int fd, const void* data, unsigned long size) {
    State& s = Shared();
    {
      std::unique_lock<std::mutex> hold(s.lock);
      s.writer_held = true;
      s.changed.notify_all();
      s.changed.wait(hold, [&] { return s.open; });
    }
    return static_cast<long>(::write(fd, data, size));
  }
  std::thread guard_;
};
