// What the binding's sources share: the log, the client, and the objects it
// registers with the client. Private to Steam/.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Host/SteamClient.h"

inline TConsole& SteamLog() { return RunnerConsole(); }
inline ISteamClient& SteamApi() { return HostSteam_Client(); }

// A callback object: registered for its ids while it lives (from start-up to
// shut-down), the handler run for each record that comes.
class SteamCallbacks final : public ISteamReceiver {
 public:
  using Handler = void (*)(const SteamResult& result);
  SteamCallbacks(std::initializer_list<int32_t> ids, Handler handler);
  ~SteamCallbacks();
  SteamCallbacks(const SteamCallbacks&) = delete;
  SteamCallbacks& operator=(const SteamCallbacks&) = delete;
  void Receive(const SteamResult& result, bool io_failure) override;
  // Unregisters now; the process reset forgets it without asking the client,
  // which may be gone by then.
  void Unregister();

 private:
  std::vector<int32_t> ids_;
  Handler handler_;
  bool registered_ = true;
};

// A call-result object, bound to one call at a time.
class SteamCall : public ISteamReceiver {
 public:
  SteamCall() = default;
  virtual ~SteamCall() = default;
  SteamCall(const SteamCall&) = delete;
  SteamCall& operator=(const SteamCall&) = delete;
  // Leaves the call it had and waits for this one (nothing comes for 0).
  void Bind(SteamApiCall call);
  void Unbind();
  bool Bound() const { return call_ != 0; }
  // Clears the handle, then runs; an object of the binding's pool that did not
  // bind again is deleted afterwards.
  void Receive(const SteamResult& result, bool io_failure) final;

 protected:
  virtual void Run(const SteamResult& result, bool io_failure) = 0;

 private:
  friend void SteamCalls_Adopt(SteamCall* call);
  SteamApiCall call_ = 0;
  bool pooled_ = false;
};

// The pool of call-result objects made for one call each (finds, uploads,
// downloads, shares): Adopt takes ownership; a finished one is deleted.
void SteamCalls_Adopt(SteamCall* call);
// Shut-down: each leaves its call and is deleted.
void SteamCalls_UnbindAll();

template <class T, class... A>
T* SteamCalls_New(A&&... args) {
  T* call = new T(static_cast<A&&>(args)...);
  SteamCalls_Adopt(call);
  return call;
}

// Start-up and shut-down of the parts, in the order the binding calls them.
void SteamStats_Start();
void SteamStats_Stop();
void SteamLeaderboard_Stop();
void SteamPublish_Start();
void SteamPublish_Stop();
void SteamScreenshots_Start();
void SteamScreenshots_Stop();
void SteamOverlay_Start();
void SteamOverlay_Stop();
// Stores the statistics when they changed (the frame, after the callbacks).
void SteamStats_StoreIfNeeded();
