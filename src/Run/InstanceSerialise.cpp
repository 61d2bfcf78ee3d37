// The instance record of a saved game: every field in its own type, booleans
// as s32 0 or 1, then the variables (the list's own record, or the slots).
#include <cstring>

#include "Buffer/Buffer.h"
#include "Buffer/SaveFields.h"
#include "Base/Console.h"
#include "Core/Value.h"
#include "Run/Instance.h"
#include "Variable/Variable.h"

namespace {

// Reads the slot part of a record into the instance. A count that differs from the instance's own
// only warns: all stored values are still consumed, which keeps the buffer in step with whatever
// follows, and slots beyond the stored count keep what they had.
bool ReadSlots(Instance* inst, SaveReader& r, IBuffer* buffer) {
  int32_t stored = r.S32();
  if (!r.ok() || stored < 0) return false;
  int32_t have = inst->slots.Count();
  if (stored != have) RunnerConsole().Output("WARNING! game_load variable mismatch - unpredictable results!");
  for (int32_t i = 0; i < stored; ++i) {
    // Values beyond the instance's slots are read and dropped; a zero leaves its
    // page unmade.
    GameValue value{};
    bool ok = Value_Deserialise(&value, buffer);
    static const GameValue kZero{};
    const bool zero = std::memcmp(&value, &kZero, sizeof value) == 0;
    // A stored zero is still written when the cell already exists, since it must replace the old
    // value there.
    if (ok && i < have && (!zero || inst->slots.Find(i))) {
      GameValue* cell = inst->slots.Cell(i);
      // The old value is released first, then the cell takes over the new one by plain copy. That
      // is why value is freed only on the other branch.
      Value_Free(cell);
      *cell = value;
    } else {
      Value_Free(&value);
    }
    // Tested after the branch above, so a value that failed part way has already been released.
    if (!ok) return false;
  }
  return true;
}

}  // namespace

void Instance::Serialise(IBuffer* buffer) {
  if (!buffer) return;
  // The four box edges are saved as plain fields, so a stale box has to be recomputed before they
  // are written.
  if (bbox_dirty) ComputeBBox();
  SaveWriter w(buffer);
  w.S32(id);
  w.Bool(deactivated);
  w.S32(object_index);
  w.S32(sprite_index);
  for (float f : {image_index, image_speed, image_xscale, image_yscale, image_angle, image_alpha}) w.F32(f);
  w.U32(image_blend);
  w.S32(mask_index);
  w.F32(depth);
  w.Bool(precise);
  for (float f : {x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction, gravity_direction,
                  gravity, hspeed, vspeed})
    w.F32(f);
  for (int32_t n : {bbox_left, bbox_right, bbox_top, bbox_bottom}) w.S32(n);
  w.Bool(visible);
  w.Bool(solid);
  w.Bool(persistent);
  for (int32_t a : alarm) w.S32(a);
  w.Bool(marked);
  w.S32(path_index);
  for (float f : {path_position, path_positionprevious, path_speed, path_scale, path_orientation}) w.F32(f);
  w.S32(path_endaction);
  w.F32(path_xstart);
  w.F32(path_ystart);
  w.S32(timeline_index);
  w.F32(timeline_position);
  w.F32(timeline_speed);
  w.Bool(timeline_running);
  w.Bool(timeline_loop);
  w.Bool(was_outside);
  // No marker is written here to tell the two forms apart. Deserialise chooses by whether its own
  // instance has a variable list, so the instance being loaded must be set up the same way as the
  // saved one.
  if (vars) {
    vars->Serialise(buffer);
    return;
  }
  int32_t n = slots.Count();
  w.S32(n);
  for (int32_t i = 0; i < n; ++i) Value_Serialise(slots.Peek(i), buffer);
}

// Reads the fields in exactly the order Serialise writes them; a field added to one must be added
// at the same place in the other. On false the instance may already be partly overwritten.
bool Instance::Deserialise(IBuffer* buffer) {
  if (!buffer) return false;
  SaveReader r(buffer);
  id = r.S32();
  deactivated = r.Bool();
  int32_t stored_object = r.S32();
  // Checked before the object index is used, so a record that ends early does not assign an
  // object.
  if (!r.ok()) return false;
  // The object gives mask, depth, flags and sprite; the stored fields then win.
  SetObjectIndex(stored_object, !deactivated);
  sprite_index = r.S32();
  image_index = r.F32();
  image_speed = r.F32();
  image_xscale = r.F32();
  image_yscale = r.F32();
  image_angle = r.F32();
  image_alpha = r.F32();
  image_blend = r.U32();
  mask_index = r.S32();
  depth = r.F32();
  precise = r.Bool();
  for (float* f : {&x, &y, &xstart, &ystart, &xprevious, &yprevious, &direction, &speed, &friction,
                   &gravity_direction, &gravity, &hspeed, &vspeed})
    *f = r.F32();
  for (int32_t* n : {&bbox_left, &bbox_right, &bbox_top, &bbox_bottom}) *n = r.S32();
  visible = r.Bool();
  solid = r.Bool();
  persistent = r.Bool();
  for (int32_t& a : alarm) a = r.S32();
  marked = r.Bool();
  path_index = r.S32();
  for (float* f : {&path_position, &path_positionprevious, &path_speed, &path_scale, &path_orientation})
    *f = r.F32();
  path_endaction = r.S32();
  path_xstart = r.F32();
  path_ystart = r.F32();
  timeline_index = r.S32();
  timeline_position = r.F32();
  timeline_speed = r.F32();
  timeline_running = r.Bool();
  timeline_loop = r.Bool();
  was_outside = r.Bool();
  // The fields above are read without individual checks; this one test decides whether the
  // variables are read at all.
  if (!r.ok()) return false;
  if (vars) return vars->DeSerialise(buffer);
  return ReadSlots(this, r, buffer);
}
