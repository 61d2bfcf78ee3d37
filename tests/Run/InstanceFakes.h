// Fakes for the instance tests: sprites with set masks and scripted exact tests,
// and a small object table installed through the instance hooks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Run/Instance.h"
#include "Run/InstanceObjects.h"
#include "Run/InstanceVariables.h"
#include "Variable/Variable.h"

namespace insttest {

class FakeSprites : public NullSpriteService {
 public:
  std::map<int32_t, SpriteMaskInfo> sprites;
  bool answer = true;              // what every exact test returns
  std::vector<std::string> calls;  // "point", "rect", ... in order
  SpritePose last_pose;
  IntRect last_rect;
  int32_t last_px = 0, last_py = 0, last_x2 = 0, last_y2 = 0;
  int32_t last_sprite = -1, last_sprite2 = -1;

  // A w×h sprite with a full box, the origin given.
  void Add(int32_t index, int32_t w, int32_t h, int32_t ox, int32_t oy, int32_t frames = 1,
           bool precise = false) {
    SpriteMaskInfo s;
    s.bbox_left = 0;
    s.bbox_top = 0;
    s.bbox_right = w - 1;
    s.bbox_bottom = h - 1;
    s.xorigin = ox;
    s.yorigin = oy;
    s.width = w;
    s.height = h;
    s.frames = frames;
    s.precise = precise;
    sprites[index] = s;
  }
  bool Info(int32_t sprite, SpriteMaskInfo* out) override {
    auto it = sprites.find(sprite);
    if (it == sprites.end()) return false;
    *out = it->second;
    return true;
  }
  bool PointCollision(int32_t sprite, const SpritePose& pose, int32_t px, int32_t py) override {
    Note("point", sprite, pose);
    last_px = px;
    last_py = py;
    return answer;
  }
  bool RectangleCollision(int32_t sprite, const SpritePose& pose, const IntRect& rect) override {
    Note("rect", sprite, pose);
    last_rect = rect;
    return answer;
  }
  bool EllipseCollision(int32_t sprite, const SpritePose& pose, const IntRect& box) override {
    Note("ellipse", sprite, pose);
    last_rect = box;
    return answer;
  }
  bool LineCollision(int32_t sprite, const SpritePose& pose, int32_t x1, int32_t y1, int32_t x2,
                     int32_t y2) override {
    Note("line", sprite, pose);
    last_px = x1;
    last_py = y1;
    last_x2 = x2;
    last_y2 = y2;
    return answer;
  }
  bool PreciseCollision(int32_t s1, const SpritePose& p1, int32_t s2, const SpritePose&) override {
    Note("pair", s1, p1);
    last_sprite2 = s2;
    return answer;
  }

 private:
  void Note(const char* what, int32_t sprite, const SpritePose& pose) {
    calls.push_back(what);
    last_sprite = sprite;
    last_pose = pose;
  }
};

// Objects with index, defaults and instance lists, kept by index.
struct FakeObject {
  InstanceObjectDefaults defaults;
  std::vector<Instance*> instances;
};

class FakeObjects {
 public:
  FakeObjects();
  ~FakeObjects();
  FakeObject& Add(int32_t index, int32_t sprite, int32_t depth, uint32_t flags, int32_t mask = -1);
  GameObject* Ptr(int32_t index);
  std::vector<Instance*>& Of(int32_t index) { return objects_[index].instances; }

 private:
  std::map<int32_t, FakeObject> objects_;
};

// Sprites, objects, slot count and the instance tables set up and torn down.
class InstanceFixtureBase {
 public:
  InstanceFixtureBase() {
    Services_SetSprites(&sprites);
    Variable_SetSlotCount(0);
    Instance_DispatchCounter() = 0;
    Instance_SetLastId(100000);
  }
  ~InstanceFixtureBase() {
    Services_SetSprites(nullptr);
    Instance_ClearTable();
    Instance_ChangedList().clear();
    Instance_ActivationList().clear();
    Instance_DepthList().clear();
    Instance_RoomList() = InstanceList();
    Variable_SetSlotCount(0);
  }
  FakeSprites sprites;
  FakeObjects objects;
};

}  // namespace insttest
