#include "GameBot.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "GameResources.h"
#include "IO/IO.h"
#include "Room/RoomLive.h"
#include "Run/RunState.h"
#include "Run/Instance.h"
#include "Runner/ProcessState.h"
#include "Services/Graphics.h"
#include "Services/Services.h"
#include "Services/World.h"
#include "code/GameRuntime.h"

namespace gamebot {

namespace {

namespace obj = gameres::object;
namespace room = gameres::room;
using namespace tdl;

// An enemy this near the player is about to hit it.
constexpr double kCloseBy = 250;
constexpr int32_t kEnter = 13, kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kEscape = 27, kSpace = 32, kSkip = 'Z';

Instance* FirstLive(int32_t object) { return tdl::FindLive(object); }

// The window point showing room point (x, y), from two points of the window's
// mapping; false when the mapping is degenerate.
bool RoomToWindow(double x, double y, int32_t* wx, int32_t* wy) {
  constexpr int32_t kSpan = 1000;
  float ax = 0, ay = 0, bx = 0, by = 0;
  IGraphicsService& gfx = Services_Graphics();
  gfx.WindowToRoom(0, 0, &ax, &ay);
  gfx.WindowToRoom(kSpan, kSpan, &bx, &by);
  if (bx == ax || by == ay) return false;
  *wx = static_cast<int32_t>(std::lround((x - ax) * kSpan / (bx - ax)));
  *wy = static_cast<int32_t>(std::lround((y - ay) * kSpan / (by - ay)));
  return true;
}

}  // namespace

bool ParseMode(const std::string& name, Mode* mode) {
  if (name == "story") *mode = Mode::Story;
  else if (name == "timeattack") *mode = Mode::TimeAttack;
  else if (name == "endless") *mode = Mode::Endless;
  else return false;
  return true;
}

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::Story: return "story";
    case Mode::TimeAttack: return "timeattack";
    case Mode::Endless: return "endless";
  }
  return "?";
}

void Bot::Hold(int32_t key, bool down) {
  bool is_down = held_keys_.count(key) != 0;
  if (down == is_down) return;
  if (down) {
    IO_OnKeyDown(key, 0, false);
    held_keys_.insert(key);
  } else {
    IO_OnKeyUp(key, 0);
    held_keys_.erase(key);
  }
}

void Bot::Tap(int32_t key) {
  Hold(key, true);
  tapped_.insert(key);
}

void Bot::Button(bool down) {
  if (down == button_) return;
  if (down) IO_OnMouseDown(1, 0, 0);
  else IO_OnMouseUp(1, 0, 0);
  button_ = down;
}

void Bot::PointAtRoom(double x, double y) {
  int32_t wx = 0, wy = 0;
  if (RoomToWindow(x, y, &wx, &wy)) IO_OnMouseMove(wx, wy);
}

void Bot::Act() {
  // A tap lasts one frame.
  for (int32_t key : tapped_) Hold(key, false);
  tapped_.clear();
  int32_t now = Room_CurrentIndex();
  if (now != room_) {
    room_ = now;
    room_frames_ = 0;
  }
  if (leaving_) {
    Button(false);
    if (room_frames_ % 30 == 5) Tap(kEscape);
  } else if (room_ == room::roomIntro) Title();
  else if (FirstLive(obj::objTutorial)) Card();
  else if (FirstLive(obj::objP1)) Play();
  else Pages();
  ++room_frames_;
  ++frame_;
}

// The title: its presents skipped, the mode's button focused by Downs and
// confirmed by Enter once the menu has faded in.
void Bot::Title() {
  Button(false);
  // Every mode button faded in (they fade in one after another).
  // Time attack and endless are offered only once the story is beaten.
  bool shown = FirstLive(obj::objMenuBtnStory) != nullptr;
  for (int32_t b : {obj::objMenuBtnStory, obj::objMenuBtnTimeAttack, obj::objMenuBtnEndless}) {
    Instance* button = FirstLive(b);
    shown = shown && (!button || B(button, bv::image_alpha) > 0.99);
  }
  if (!shown) {
    downs_sent_ = 0;
    confirmed_ = false;
    if (room_frames_ % 10 == 5) Tap(kSkip);
    return;
  }
  if (confirmed_ || room_frames_ % 4 != 0) return;
  const int32_t downs = mode_ == Mode::Story ? 0 : mode_ == Mode::TimeAttack ? 1 : 2;
  if (downs_sent_ < downs) {
    Tap(kDown);
    ++downs_sent_;
  } else {
    Tap(kEnter);
    confirmed_ = true;
  }
}

// Pages, lifts and the game-over screen: a key every ten frames moves on.
void Bot::Pages() {
  Button(false);
  if (room_frames_ % 10 == 5) Tap(kSkip);
}

// A tutorial card halts the level until Space.
void Bot::Card() {
  Button(false);
  if (room_frames_ % 10 == 5) Tap(kSpace);
}

void Bot::Play() {
  Instance* player = FirstLive(obj::objP1);
  const double px = B(player, bv::x), py = B(player, bv::y);
  // A plate circling the player is caught by a click on it.
  if (Instance* plate = FirstLive(obj::objPlate)) {
    PointAtRoom(B(plate, bv::x), B(plate, bv::y));
    Button(frame_ % 2 == 0);
    return;
  }
  // A new warning, or an enemy close by: dodge to the other spot, every
  // fifth time by a jump.
  bool fresh = false;
  for (int32_t kind : {obj::objEnemyWarning, obj::objEnemyWarningBig, obj::objEnemyArrowWarning}) {
    Services_World().VisitObjectInstances(kind, [&](Instance* inst) {
      if (inst->IsLive() && warnings_seen_.insert(inst->id).second) fresh = true;
      return true;
    });
  }
  Services_World().VisitObjectInstances(obj::objEnemy, [&](Instance* inst) {
    if (inst->IsLive() && std::hypot(B(inst, bv::x) - px, B(inst, bv::y) - py) < kCloseBy) fresh = true;
    return true;
  });
  if (fresh && frame_ - last_dodge_ > 20 && True(R(player, iv::canMove))) {
    ++dodges_;
    if (dodges_ % 5 == 0) Tap(kUp);
    else Tap(Int(R(player, iv::dodgeSpotIndex)) == 0 ? kRight : kLeft);
    last_dodge_ = frame_;
  }
  // Aim at the nearest enemy; held fire charges, a short let-go every second.
  Instance* target = nullptr;
  double best = 0;
  Services_World().VisitObjectInstances(obj::objEnemy, [&](Instance* inst) {
    if (!inst->IsLive()) return true;
    double d = std::hypot(B(inst, bv::x) - px, B(inst, bv::y) - py);
    if (!target || d < best) {
      target = inst;
      best = d;
    }
    return true;
  });
  if (!target) {
    PointAtRoom(px, py - 300);
    Button(false);
    fire_phase_ = 0;
    return;
  }
  PointAtRoom(B(target, bv::x), B(target, bv::y));
  Button(fire_phase_ % 60 < 52);
  ++fire_phase_;
}

int64_t CountErrors(const std::string& log) {
  int64_t n = 0;
  for (size_t at = log.find("ERROR"); at != std::string::npos; at = log.find("ERROR", at + 5)) ++n;
  return n;
}

RunReport PlayRecorded(Mode mode, int64_t frames, const std::string& record_file, const std::string& settings,
                       const std::vector<int32_t>& stop_rooms) {
  RunReport report;
  // Each run starts from a clean process, as the executable does.
  Runner_ResetProcessState();
  gameworld::GameWorld world;
  if (!settings.empty()) world.WriteSaveFile("score.ini", settings);
  if (!world.Start({"-record", record_file})) {
    report.log = world.Log();
    report.errors = 1;
    return report;
  }
  Bot bot(mode);
  std::vector<double> times;
  times.reserve(static_cast<size_t>(frames));
  std::set<int32_t> plates;
  int64_t leave_until = -1;
  for (int64_t f = 0; Run_State().running; ++f) {
    if (leave_until < 0 && (f >= frames || std::count(stop_rooms.begin(), stop_rooms.end(), world.CurrentRoom()) != 0)) {
      bot.Leave();
      leave_until = f + 600;
    }
    if (leave_until >= 0 && f >= leave_until) break;
    bot.Act();
    auto t0 = std::chrono::steady_clock::now();
    world.Frames(1);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    ++report.frames;
    Services_World().VisitObjectInstances(obj::objPlate, [&plates](Instance* inst) {
      if (inst->IsLive()) plates.insert(inst->id);
      return true;
    });
    int32_t r = world.CurrentRoom();
    if (std::find(report.rooms.begin(), report.rooms.end(), r) == report.rooms.end()) {
      report.rooms.push_back(r);
      report.room_frames.push_back(report.frames);
    }
    if (Instance* game = FirstLive(obj::game)) report.score = std::max(report.score, R(game, iv::currentScore));
  }
  report.ended = !Run_State().running;
  report.plates_seen = static_cast<int64_t>(plates.size());
  if (!times.empty()) {
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    report.median_ms = sorted[sorted.size() / 2];
    report.worst_ms = sorted.back();
  }
  report.log = world.Log();
  report.errors = CountErrors(report.log);
  return report;
}

}  // namespace gamebot
