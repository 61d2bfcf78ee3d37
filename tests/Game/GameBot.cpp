#include "GameBot.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "GameResources.h"
#include "IO/IO.h"
#include "IO/IORecord.h"
#include "Room/RoomLive.h"
#include "Run/RunValues.h"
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
    downs_sent_ = 0;
    confirmed_ = false;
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
  if (std::getenv("TINDRAL_BOT_TRACE")) Trace();
}

void Bot::Trace() {
  Instance* game = FirstLive(obj::game);
  Instance* p = FirstLive(obj::objP1);
  const double life = game ? R(game, iv::life) : -1;
  if (game && p && life < last_life_) {
    std::fprintf(stderr, "lost a life: frame %lld, %g left, player at %.0f,%.0f, dodging %g\n",
                 static_cast<long long>(frame_), life, p->x, p->y, R(p, iv::dodging));
    Services_World().VisitObjectInstances(obj::objEnemy, [&](Instance* e) {
      if (e->IsLive() && std::hypot(e->x - p->x, e->y - p->y) < 300)
        std::fprintf(stderr, "  object %d at %.0f,%.0f (from %.0f,%.0f), sprite %d\n", e->object_index, e->x, e->y,
                     e->xprevious, e->yprevious, e->sprite_index);
      return true;
    });
  }
  last_life_ = life;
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

// Pages and lifts: a key every ten frames moves on. The game-over screen
// goes back to the title on Enter (an endless run plays on from there).
void Bot::Pages() {
  Button(false);
  if (room_ == room::roomGameOver) {
    if (room_frames_ >= 300 && room_frames_ % 30 == 0) Tap(kEnter);
    return;
  }
  if (room_frames_ % 10 == 5) Tap(kSkip);
}

// A tutorial card halts the level until Space.
void Bot::Card() {
  Button(false);
  if (room_frames_ % 10 == 5) Tap(kSpace);
}

namespace {

// How far ahead the bot looks for a touch, in frames.
constexpr int32_t kHorizon = 48;
// A touch predicted this soon is dodged (a floor dodge clears the spot in
// about 12 frames).
constexpr int32_t kActWithin = 22;
constexpr double kPi = 3.14159265358979323846;

bool Overlap(const Box& a, const Box& b) { return a.l <= b.r && b.l <= a.r && a.t <= b.b && b.t <= a.b; }

Box BoxOf(Instance* inst) {
  if (inst->bbox_dirty) inst->ComputeBBox();
  return {double(inst->bbox_left), double(inst->bbox_top), double(inst->bbox_right), double(inst->bbox_bottom)};
}

// Where the player stands in each of the next frames: staying, dodging along
// the floor or jumping to the other spot (a key read in frame 1 starts the move
// at the end of that frame's step; a floor move lasts 20 frames, a jump 34).
enum class Move { Stay, Floor, Jump };

void PlayerPath(Move move, double x0, double y0, double sx, double sy, double vx, double vy, double svx, double svy,
                double* xs, double* ys) {
  for (int32_t k = 0; k <= kHorizon; ++k) {
    x0 += k ? vx : 0;
    y0 += k ? vy : 0;
    sx += k ? svx : 0;
    sy += k ? svy : 0;
    double f = move == Move::Stay ? 0 : std::min(1.0, (move == Move::Floor ? 0.05 : 0.03) * std::max(0, k - 1));
    if (move == Move::Stay) {
      xs[k] = x0;
      ys[k] = y0;
      continue;
    }
    double ease = std::sin(f * kPi / 2);
    xs[k] = x0 + (sx - x0) * ease;
    ys[k] = y0 + (sy - y0) * f;
    if (move == Move::Jump) {
      double jump = f < 0.5 ? std::sin(f * 2 * kPi / 2) * 256 : 256 - ((1 - std::cos(f * 2 * kPi / 2)) - 1) * 256;
      ys[k] -= jump;
    }
  }
}

// An enemy's predicted offsets from where it is now, frame by frame. A fodder
// on its charge follows its own rule: it winds up standing, then at the end of
// the wind-up takes the direction away from where the player stands, backs off
// at 3 pixels a tick and turns into a charge through that spot, 0.1 faster each
// tick up to 16; a swooper swings, a wyrm's head lunges on the beat and the
// second boss strikes by their own rules; the rest move on as they moved in
// the last frame.
void EnemyPath(Instance* e, const double* pxs, const double* pys, double* dx, double* dy) {
  const int32_t kind = e->object_index;
  bool charging = false;
  if (kind == obj::objEnemyFodder || kind == obj::objEnemyFodderStart) charging = R(e, iv::attackCooldown) <= 0.00001;
  if (kind == obj::objEnemyFodderGuard) charging = True(R(e, iv::attack));
  dx[0] = dy[0] = 0;
  if (kind == obj::objVario) {
    // An attack: a wind-up of 0.03 a step, a pause of 30 steps, then 20 steps
    // straight down 400 pixels (the stomp) or across to stompX (the dash).
    const int32_t status = Int(R(e, iv::status)), stage = Int(R(e, iv::stage));
    double wait = 0, factor = R(e, iv::moveFactor);
    if (stage == 1) {
      wait = std::ceil((1 - factor) / 0.03) + 30;
      factor = 0;
    } else if (stage == 2) {
      wait = std::max(0.0, R(e, iv::actionTimer));
    }
    const double ox = status == 1 ? R(e, iv::origX) : e->x, oy = stage == 1 && status == 2 ? e->y : R(e, iv::origY);
    for (int32_t k = 1; k <= kHorizon; ++k) {
      dx[k] = dy[k] = 0;
      if (stage == 0 || (status != 1 && status != 2)) continue;
      if (wait > 0) {
        wait -= 1;
      } else if (factor < 1) {
        factor = std::min(1.0, factor + 0.05);
      }
      if (wait > 0 && stage == 1) continue;
      if (status == 2) dy[k] = oy + 400 * factor - e->y;
      else dx[k] = ox + factor * (R(e, iv::stompX) - ox) - e->x;
    }
    return;
  }
  if (kind == obj::objEnemyWyrmHead) {
    // The head lunges on the first tick of each 43-tick beat at 16 pixels a
    // tick, 0.75 slower each tick, turning towards its target direction.
    Instance* game = FirstLive(obj::game);
    const int32_t beat = game ? std::max(1, Int(R(game, iv::beatFactorTimer))) : 43;
    double speed = R(e, iv::travelSpeed), dir = e->direction;
    const double target = R(e, iv::targetDirection), turn = R(e, iv::directionPerStep);
    double x = e->x, y = e->y;
    for (int32_t k = 1; k <= kHorizon; ++k) {
      if ((k - beat) % 43 == 0 && k >= beat) speed = 16;
      if (speed > 0.00001) {
        speed = std::max(0.0, speed - 0.75);
        double diff = std::remainder(target - dir, 360.0);
        if (std::fabs(diff) <= 2) dir = target;
        else dir += diff > 0 ? turn : -turn;
      }
      x += std::cos(dir * kPi / 180) * speed;
      y -= std::sin(dir * kPi / 180) * speed;
      dx[k] = x - e->x;
      dy[k] = y - e->y;
    }
    return;
  }
  if (kind == obj::objEnemySwooperAlone) {
    // A swing: 2 degrees a tick up first, then 0.05 a tick faster down
    // through the lowest point (at most 5), slowing by 0.06 a tick beyond it.
    double timer = R(e, iv::moveTimer), angle = R(e, iv::swoopAngle), speed = R(e, iv::swoopAngleSpeed);
    bool swinging = True(R(e, iv::startSwoop)), rev = True(R(e, iv::reversed));
    const double cx = R(e, iv::centerX), cy = R(e, iv::centerY), len = R(e, iv::length);
    double x = e->x, y = e->y;
    for (int32_t k = 1; k <= kHorizon; ++k) {
      if (timer > 0.00001) {
        timer -= 1;
        if (timer <= 0.00001) {
          swinging = true;
          speed = 2;
        }
      }
      if (swinging) {
        angle += rev ? -speed : speed;
        if ((!rev && angle <= 0.00001) || (rev && angle >= -0.00001)) {
          speed += 0.06;
          if (speed >= -0.00001 || (rev && angle >= 90) || (!rev && angle <= -90)) {
            swinging = false;
            rev = !rev;
            angle = rev ? -90 : 90;
          }
        } else {
          speed = std::max(-5.0, speed - 0.05);
        }
        x = cx + std::sin(angle * kPi / 180) * len;
        y = cy + std::cos(angle * kPi / 180) * len;
      }
      dx[k] = x - e->x;
      dy[k] = y - e->y;
    }
    return;
  }
  if (!charging) {
    const double vx = e->x - e->xprevious, vy = e->y - e->yprevious;
    for (int32_t k = 1; k <= kHorizon; ++k) {
      dx[k] = vx * k;
      dy[k] = vy * k;
    }
    return;
  }
  double cool = R(e, iv::attackMoveCooldown), speed = R(e, iv::attackSpeed), dir = e->direction;
  double x = e->x, y = e->y;
  for (int32_t k = 1; k <= kHorizon; ++k) {
    if (cool > 0.00001) {
      cool -= 1;
      if (cool <= 0.00001) {
        speed = 3;
        dir = std::atan2(-(pys[k - 1] - y), pxs[k - 1] - x) * 180 / kPi + 180;
      }
    } else {
      speed = std::max(-16.0, speed - 0.1);
    }
    x += std::cos(dir * kPi / 180) * speed;
    y -= std::sin(dir * kPi / 180) * speed;
    dx[k] = x - e->x;
    dy[k] = y - e->y;
  }
}

}  // namespace

// The wyrm's body is a chain dragged by its head: on each tick the first part
// is pulled to 8 pixels behind the head when farther, and only then each
// following part (in the head's list order, which is creation order) to 42
// pixels behind the one before it when farther. A part turns to face the one it
// follows, so its box is taken as the square its sprite sweeps when turning.
void Bot::ChainTouches(Instance* head, const double* xs, const double* ys, const Box& body, double x0, double y0,
                       double pad, bool* touched) {
  struct Part {
    double x, y, reach;
  };
  std::vector<std::pair<int32_t, Part>> parts;
  Services_World().VisitObjectInstances(obj::objEnemyWyrmPart, [&](Instance* p) {
    if (!p->IsLive() || p->sprite_index < 0 || Int(R(p, iv::master)) != head->id) return true;
    const Box b = BoxOf(p);
    if (b.r < b.l || b.b < b.t) return true;
    const double reach = std::max({p->x - b.l, b.r - p->x, p->y - b.t, b.b - p->y});
    parts.push_back({p->id, {p->x, p->y, reach}});
    return true;
  });
  if (parts.empty()) return;
  std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  double dx[kHorizon + 1], dy[kHorizon + 1];
  EnemyPath(head, xs, ys, dx, dy);
  auto pull = [](Part& p, double tx, double ty, double link) {
    const double d = std::hypot(p.x - tx, p.y - ty);
    if (d <= link) return false;
    p.x = tx + (p.x - tx) * link / d;
    p.y = ty + (p.y - ty) * link / d;
    return true;
  };
  for (int32_t k = 1; k <= kHorizon; ++k) {
    const double hx = head->x + dx[k], hy = head->y + dy[k];
    if (pull(parts[0].second, hx, hy, 8))
      for (size_t i = 0; i + 1 < parts.size(); ++i)
        pull(parts[i + 1].second, parts[i].second.x, parts[i].second.y, 42);
    if (touched[k]) continue;
    const Box p{body.l + xs[k] - x0 - pad, body.t + ys[k] - y0 - pad, body.r + xs[k] - x0 + pad,
                body.b + ys[k] - y0 + pad};
    for (const auto& [id, part] : parts) {
      const Box q{part.x - part.reach, part.y - part.reach, part.x + part.reach, part.y + part.reach};
      if (Overlap(p, q)) {
        touched[k] = true;
        break;
      }
    }
  }
}

// How badly enemies touch the player moving as `move` says over the next
// frames: each frame of touch counts, the sooner the more; *first is the first
// such frame (kHorizon + 1 when none).
double Bot::Touches(const double* xs, const double* ys, double pad, int32_t* first) {
  Instance* player = FirstLive(obj::objP1);
  const double x0 = player->x, y0 = player->y;
  // The body's box as it stands (a move spins it, hence the pad).
  if (!True(R(player, iv::dodging))) {
    const Box now = BoxOf(player);
    body_ = {now.l - x0, now.t - y0, now.r - x0, now.b - y0};
    has_body_ = true;
  }
  const Box body = has_body_ ? Box{body_.l + x0, body_.t + y0, body_.r + x0, body_.b + y0} : BoxOf(player);
  bool touched[kHorizon + 1] = {};
  double dx[kHorizon + 1], dy[kHorizon + 1];
  auto visit = [&](Instance* e) {
    if (!e->IsLive() || e->sprite_index < 0) return true;
    // A wyrm's parts go where its head drags them (ChainTouches).
    if (e->object_index == obj::objEnemyWyrmPart) return true;
    const Box eb = BoxOf(e);
    if (eb.r < eb.l || eb.b < eb.t) return true;
    EnemyPath(e, xs, ys, dx, dy);
    for (int32_t k = 1; k <= kHorizon; ++k) {
      if (touched[k]) continue;
      Box p{body.l + xs[k] - x0 - pad, body.t + ys[k] - y0 - pad, body.r + xs[k] - x0 + pad,
            body.b + ys[k] - y0 + pad};
      Box q{eb.l + dx[k], eb.t + dy[k], eb.r + dx[k], eb.b + dy[k]};
      touched[k] = Overlap(p, q);
    }
    return true;
  };
  Services_World().VisitObjectInstances(obj::objEnemy, visit);
  Services_World().VisitObjectInstances(obj::objEnemyWyrmHead, [&](Instance* head) {
    if (head->IsLive()) ChainTouches(head, xs, ys, body, x0, y0, pad, touched);
    return true;
  });
  // The second boss hurts by touch, visible or not.
  Services_World().VisitObjectInstances(obj::objVario, visit);
  double cost = 0;
  *first = kHorizon + 1;
  for (int32_t k = kHorizon; k >= 1; --k) {
    if (!touched[k]) continue;
    cost += kHorizon + 1 - k;
    *first = k;
  }
  return cost;
}

void Bot::Dodge(Instance* player) {
  const double px = player->x, py = player->y;
  const double vx = px - player->xprevious, vy = py - player->yprevious;
  Instance* other = nullptr;
  Instance* here = nullptr;
  double far = -1, near = 1e18;
  Services_World().VisitObjectInstances(obj::objDodgeLocation, [&](Instance* spot) {
    if (!spot->IsLive()) return true;
    const double d = std::fabs(spot->x - px);
    if (d > far) {
      other = spot;
      far = d;
    }
    if (d < near) {
      here = spot;
      near = d;
    }
    return true;
  });
  if (!other || !here || other == here) return;
  double xs[kHorizon + 1], ys[kHorizon + 1];
  int32_t stay_at = 0, floor_at = 0, jump_at = 0;
  if (!True(R(player, iv::dodging))) {
    const double sx = other->x, sy = other->y - 80, svx = other->x - other->xprevious,
                 svy = other->y - other->yprevious;
    PlayerPath(Move::Stay, px, py, sx, sy, vx, vy, svx, svy, xs, ys);
    const double stay = Touches(xs, ys, 6, &stay_at);
    if (stay_at > kActWithin) return;
    PlayerPath(Move::Floor, px, py, sx, sy, vx, vy, svx, svy, xs, ys);
    const double floor = Touches(xs, ys, 14, &floor_at);
    PlayerPath(Move::Jump, px, py, sx, sy, vx, vy, svx, svy, xs, ys);
    const double jump = Touches(xs, ys, 14, &jump_at);
    // A move that stays clear is taken at once; one that only touches less
    // waits until the touch is at hand (a later move may clear it).
    const bool at_hand = stay_at <= 4;
    if (floor == 0 || (at_hand && floor < stay && floor <= jump)) {
      Tap(sx > px ? kRight : kLeft);
      ++dodges_;
    } else if (jump == 0 || (at_hand && jump < stay)) {
      Tap(kUp);
      ++dodges_;
    }
    return;
  }
  if (True(R(player, iv::jumpDodge))) return;
  // A floor move under way: it goes on at dodgeFactorPerStep a step towards
  // the spot it aims at; a jump starts back from where the next step leaves it.
  Instance* target = FindLive(R(player, iv::dodgeSpotId));
  if (!target) return;
  Instance* back = target == other ? here : other;
  const double ox = R(player, iv::origPosX), oy = R(player, iv::origPosY), per = R(player, iv::dodgeFactorPerStep);
  double f = R(player, iv::dodgeFactor);
  for (int32_t k = 0; k <= kHorizon; ++k) {
    const double g = std::min(1.0, f + per * k);
    xs[k] = ox + (target->x - ox) * std::sin(g * kPi / 2);
    ys[k] = oy + (target->y - 80 - oy) * g;
  }
  int32_t go_at = 0;
  const double go = Touches(xs, ys, 14, &go_at);
  if (go_at > 6) return;
  // Read in the next frame, the key turns the move into a jump back from
  // where that frame's step leaves the player.
  PlayerPath(Move::Jump, xs[1], ys[1], back->x, back->y - 80, 0, 0, back->x - back->xprevious,
             back->y - back->yprevious, xs, ys);
  const double jump = Touches(xs, ys, 14, &jump_at);
  if (jump < go) {
    Tap(kUp);
    ++dodges_;
  }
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
  // Dodge when an enemy will touch the player soon where it stands and a move
  // to the other spot (along the floor, else by a jump) keeps clear longer; on
  // a floor move that runs into a touch, jump back.
  if (True(R(player, iv::canMove)) && !True(R(player, iv::dead))) Dodge(player);
  // The boss's cracked second stage takes only big shots: with a full
  // segment of the charge meter, aim at it and fire them.
  Instance* game = FirstLive(obj::game);
  Instance* stage2 = FirstLive(obj::objPhilStage2);
  if (stage2 && game && R(game, iv::charge) >= 33 && True(R(player, iv::canMove)) && !True(R(player, iv::dodging))) {
    PointAtRoom(stage2->x, stage2->y);
    Button(false);
    if (frame_ % 20 == 0) Tap(kDown);
    return;
  }
  // Aim at the enemy on its charge nearest the player, else a swooper, else
  // the nearest one (the first boss counts as near), and hold fire: a volley
  // every 7 frames.
  Instance* target = nullptr;
  double best = 0;
  auto consider = [&](Instance* inst, double bonus) {
    if (!inst->IsLive()) return true;
    double d = std::hypot(B(inst, bv::x) - px, B(inst, bv::y) - py) - bonus;
    const int32_t kind = inst->object_index;
    if ((kind == obj::objEnemyFodder || kind == obj::objEnemyFodderStart) && R(inst, iv::attackCooldown) <= 0.00001)
      d -= 400;
    // A swooper's swing sweeps both spots: better shot down before it.
    if (kind == obj::objEnemySwooperAlone) d -= 300;
    if (!target || d < best) {
      target = inst;
      best = d;
    }
    return true;
  };
  Services_World().VisitObjectInstances(obj::objEnemy, [&](Instance* inst) { return consider(inst, 0); });
  Services_World().VisitObjectInstances(obj::objPhil, [&](Instance* inst) { return consider(inst, 300); });
  if (!target) {
    PointAtRoom(px, py - 300);
    Button(false);
    return;
  }
  PointAtRoom(B(target, bv::x), B(target, bv::y));
  Button(true);
}

std::string WithoutFrameRates(const std::string& log) {
  static const std::string kHeading = "minFPS, maxFPS, avgFPS\n";
  std::string out = log;
  for (size_t at = out.find(kHeading); at != std::string::npos; at = out.find(kHeading, at)) {
    at += kHeading.size();
    const size_t end = out.find('\n', at);
    out.replace(at, (end == std::string::npos ? out.size() : end) - at, "(frame rates)");
  }
  return out;
}

int64_t CountErrors(const std::string& log) {
  int64_t n = 0;
  for (size_t at = log.find("ERROR"); at != std::string::npos; at = log.find("ERROR", at + 5)) ++n;
  return n;
}

namespace {

// The fields of one record frame the window's handlers make: the keys held,
// the last key pressed, the left button and the pointer (see IO/IORecord.h
// for the layout).
struct RecordFrame {
  uint8_t key_down[256];
  int32_t last_key;
  bool left_down;
  int32_t mouse_x, mouse_y;
};

int32_t ReadI32(const uint8_t* at) {
  return static_cast<int32_t>(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

RecordFrame DecodeFrame(const uint8_t* f) {
  RecordFrame r{};
  const uint8_t* at = f + 2 + 2 * 1025;  // last character, keyboard string
  r.last_key = ReadI32(at);
  at += 8;  // last key, current key
  std::copy(at, at + 256, r.key_down);
  at += 3 * 256 + 2 * 5 * 4;  // key flags, the buttons of five devices
  r.left_down = at[0] != 0;
  at += 3 * 15 + 2 * 5 + 2 * 4;  // button flags, wheels, screen cursor
  r.mouse_x = ReadI32(at);
  r.mouse_y = ReadI32(at + 4);
  return r;
}

}  // namespace

RunReport ReplayRecorded(const std::string& record_in, const std::string& record_out, const std::string& settings) {
  RunReport report;
  const std::string bytes = testutil::ReadFile(record_in);
  const size_t frames = bytes.size() / kIORecordFrameBytes;
  Runner_ResetProcessState();
  gameworld::GameWorld world;
  if (!settings.empty()) world.WriteSaveFile("score.ini", settings);
  if (!world.Start({"-noaudio", "-record", record_out})) {
    report.log = world.Log();
    report.errors = 1;
    return report;
  }
  RecordFrame held{};
  held.mouse_x = held.mouse_y = INT32_MIN;
  for (size_t k = 0; k < frames && Run_Flags().running; ++k) {
    const RecordFrame want = DecodeFrame(reinterpret_cast<const uint8_t*>(bytes.data()) + k * kIORecordFrameBytes);
    // Keys let go first, then the new ones, the last pressed one last.
    for (int32_t key = 0; key < 256; ++key)
      if (held.key_down[key] && !want.key_down[key]) IO_OnKeyUp(key, 0);
    for (int32_t key = 0; key < 256; ++key)
      if (!held.key_down[key] && want.key_down[key] && key != want.last_key) IO_OnKeyDown(key, 0, false);
    if (want.last_key >= 0 && want.last_key < 256 && !held.key_down[want.last_key] && want.key_down[want.last_key])
      IO_OnKeyDown(want.last_key, 0, false);
    if (want.mouse_x != held.mouse_x || want.mouse_y != held.mouse_y) IO_OnMouseMove(want.mouse_x, want.mouse_y);
    if (want.left_down != held.left_down) {
      if (want.left_down) IO_OnMouseDown(1, 0, 0);
      else IO_OnMouseUp(1, 0, 0);
    }
    held = want;
    world.Frames(1);
    ++report.frames;
    int32_t r = world.CurrentRoom();
    if (std::find(report.rooms.begin(), report.rooms.end(), r) == report.rooms.end()) {
      report.rooms.push_back(r);
      report.room_frames.push_back(report.frames);
    }
  }
  report.ended = !Run_Flags().running;
  report.log = world.Log();
  report.errors = CountErrors(report.log);
  return report;
}

namespace {

// One line of what a frame left: the room, the player, the score and lives,
// for comparing two runs frame by frame (TINDRAL_BOT_STATES=FILE).
std::string FrameState(int64_t frame, int32_t room) {
  char line[160];
  Instance* p = FirstLive(obj::objP1);
  Instance* game = FirstLive(obj::game);
  std::snprintf(line, sizeof line, "%lld room %d player %.3f,%.3f score %.0f life %g\n", static_cast<long long>(frame),
                room, p ? p->x : 0.0, p ? p->y : 0.0, game ? R(game, iv::currentScore) : 0.0,
                game ? R(game, iv::life) : 0.0);
  return line;
}

void NoteFrame(RunReport& report, int32_t room, std::string* states) {
  ++report.frames;
  if (std::find(report.rooms.begin(), report.rooms.end(), room) == report.rooms.end()) {
    report.rooms.push_back(room);
    report.room_frames.push_back(report.frames);
  }
  if (Instance* game = FirstLive(obj::game)) report.score = std::max(report.score, R(game, iv::currentScore));
  if (states) *states += FrameState(report.frames, room);
}

void WriteStates(const std::string& states) {
  if (const char* file = std::getenv("TINDRAL_BOT_STATES")) testutil::WriteFile(file, states);
}

}  // namespace

RunReport PlayBackInProcess(const std::string& record, const std::string& settings) {
  RunReport report;
  Runner_ResetProcessState();
  gameworld::GameWorld world;
  if (!settings.empty()) world.WriteSaveFile("score.ini", settings);
  if (!world.Start({"-noaudio", "-playback", record})) {
    report.log = world.Log();
    report.errors = 1;
    return report;
  }
  std::string states;
  const bool keep = std::getenv("TINDRAL_BOT_STATES") != nullptr;
  const int64_t frames = static_cast<int64_t>(testutil::ReadFile(record).size() / kIORecordFrameBytes);
  // The game keeps running on the record's last frame; a little past its end
  // is enough to see whether it ends itself.
  while (Run_Flags().running && report.frames < frames + 60) {
    world.Frames(1);
    NoteFrame(report, world.CurrentRoom(), keep ? &states : nullptr);
  }
  report.ended = !Run_Flags().running;
  report.log = world.Log();
  report.errors = CountErrors(report.log);
  if (keep) WriteStates(states);
  return report;
}

RunReport PlayRecorded(Mode mode, int64_t frames, const std::string& record_file, const std::string& settings,
                       const std::vector<int32_t>& stop_rooms) {
  RunReport report;
  // Each run starts from a clean process, as the executable does.
  Runner_ResetProcessState();
  gameworld::GameWorld world;
  if (!settings.empty()) world.WriteSaveFile("score.ini", settings);
  if (!world.Start({"-noaudio", "-record", record_file})) {
    report.log = world.Log();
    report.errors = 1;
    return report;
  }
  Bot bot(mode);
  std::vector<double> times;
  times.reserve(static_cast<size_t>(frames));
  std::set<int32_t> plates;
  std::string states;
  const bool keep = std::getenv("TINDRAL_BOT_STATES") != nullptr;
  int64_t leave_until = -1;
  for (int64_t f = 0; Run_Flags().running; ++f) {
    if (leave_until < 0 && (f >= frames || std::count(stop_rooms.begin(), stop_rooms.end(), world.CurrentRoom()) != 0)) {
      bot.Leave();
      leave_until = f + 600;
    }
    if (leave_until >= 0 && f >= leave_until) break;
    bot.Act();
    auto t0 = std::chrono::steady_clock::now();
    world.Frames(1);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    NoteFrame(report, world.CurrentRoom(), keep ? &states : nullptr);
    Services_World().VisitObjectInstances(obj::objPlate, [&plates](Instance* inst) {
      if (inst->IsLive()) plates.insert(inst->id);
      return true;
    });
  }
  if (keep) WriteStates(states);
  report.ended = !Run_Flags().running;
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
