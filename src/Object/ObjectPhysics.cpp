/*
 * Turns an instance's object settings into a fixture description and attaches it to the physics
 * world. The entry point picks the circle or the point-list builder by the object's shape, then
 * copies the damping, material and state values. Both builders apply the world's scale to the
 * lengths as well as the image scale. A shape problem goes to Error_Show and does not skip the
 * attachment.
 */
#include "Object/ObjectPhysics.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Core/ScriptError.h"
#include "Object/Object.h"
#include "Run/Instance.h"
#include "Run/InstanceObjects.h"

namespace {

// Object shapes.
constexpr int32_t kShapeCircle = 0;
constexpr int32_t kShapeBox = 1;
constexpr int32_t kShapePolygon = 2;

// The first call only measures, so a long object name is not cut. The second may write one byte
// more than size(), the terminator, which lands on the string's own. The format must take exactly
// one string.
void ReportShape(const char* format, const GameObject& obj) {
  int n = std::snprintf(nullptr, 0, format, obj.Name());
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  std::snprintf(text.data(), text.size() + 1, format, obj.Name());
  Error_Show(text.c_str(), false);
}

// The radius is the x of the second point. With x 16, world scale 0.1 and image scale 2 on both
// axes it is 16 * 0.1 * 2 = 3.2.
void AddCircle(PhysicsFixtureDesc* f, const Instance& inst, const GameObject& obj, double scale) {
  f->shape = PhysicsFixtureDesc::kCircle;
  double radius = 0.0;  // no radius to be had from corrupt data
  if (obj.points.size() < 2) ReportShape("Corrupt shape data for %s\n", obj);
  else radius = static_cast<double>(obj.points[1].x) * scale;
  if (std::fabs(static_cast<double>(inst.image_xscale) - inst.image_yscale) < static_cast<double>(0.0001f)) {
    radius *= std::fabs(static_cast<double>(inst.image_xscale));
  } else {
    ReportShape("Image scale for physics object using circle collision should not vary across axes: %s\n", obj);
  }
  f->radius = static_cast<float>(radius);
}

void AddPolygon(PhysicsFixtureDesc* f, const Instance& inst, const GameObject& obj, double scale) {
  f->shape = PhysicsFixtureDesc::kPolygon;
  double xs = inst.image_xscale, ys = inst.image_yscale;
  auto point = [&](const ObjectPoint& p) {
    return PhysicsFixturePoint{static_cast<float>(p.x * scale * xs), static_cast<float>(p.y * scale * ys)};
  };
  // A mirrored instance adds its points backwards so the winding stays the same.
  if (xs * ys < 0.0) {
    // Only one negative scale flips the winding; two make a half turn, which keeps it, and their
    // product is positive.
    for (auto it = obj.points.rbegin(); it != obj.points.rend(); ++it) f->points.push_back(point(*it));
  } else {
    for (const ObjectPoint& p : obj.points) f->points.push_back(point(p));
  }
}

}  // namespace

void Object_CreatePhysicsBody(Instance* inst, IInstancePhysicsWorld* world) {
  SpriteMaskInfo sprite;
  // The sprite only has to exist; the info filled in is not read.
  if (!world || !inst->object || !inst->object->is_physics || !Services_Sprites().Info(inst->sprite_index, &sprite)) return;
  const GameObject& obj = *inst->object;
  double scale = world->Scale();
  PhysicsFixtureDesc f;
  if (obj.shape == kShapeCircle) AddCircle(&f, *inst, obj, scale);
  else if (obj.shape == kShapeBox || obj.shape == kShapePolygon) AddPolygon(&f, *inst, obj, scale);
  f.linear_damping = obj.linear_damping;
  f.angular_damping = obj.angular_damping;
  f.sensor = obj.sensor != 0;
  // Narrowed to 16 bits, so only groups from -32768 to 32767 arrive unchanged.
  f.group = static_cast<int16_t>(obj.group);
  f.density = obj.density;
  f.restitution = obj.restitution;
  f.friction = obj.friction;
  f.awake = obj.awake != 0;
  f.kinematic = obj.kinematic != 0;
  world->AttachFixture(f, inst, 0.0f, 0.0f);
}
