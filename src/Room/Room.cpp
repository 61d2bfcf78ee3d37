// A room: defaults, loading from its record, copying, its instance lists and
// the edits of its record.
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"

#include <algorithm>

#include "Core/Code.h"
#include "Core/Value.h"
#include "Run/InstanceObjects.h"
#include "Services/Physics.h"
#include "Services/Sprites.h"

namespace {

// Drops an instance that goes away from the lists the frame applies later.
void ForgetPending(Instance* inst) {
  InstancePending_Forget(inst);
  // An object change not yet applied leaves it in its old object's lists too.
  if (inst->pending_object) Instance_ObjectTable().RemoveInstance(inst->pending_object, inst);
  // Cleared once the old object's lists have let go of the instance, so a second call finds
  // nothing left to undo.
  inst->pending_object = nullptr;
}

void AddToObject(Instance* inst) {
  if (inst->object) Instance_ObjectTable().AddInstance(inst->object, inst);
}

// An instance without an object is in no object's lists, so a null object is simply skipped.
void RemoveFromObject(Instance* inst) {
  if (inst->object) Instance_ObjectTable().RemoveInstance(inst->object, inst);
}

// Nodes are not unlinked one by one: the whole list is dropped, so its head and tail are reset
// only after the last delete. The next pointer is read first because the node is gone by the end
// of the step.
void DeleteList(InstanceList& list) {
  for (Instance* inst = list.head; inst;) {
    Instance* next = inst->next;
    Instance_Remove(inst);
    ForgetPending(inst);
    delete inst;
    inst = next;
  }
  list = InstanceList();
}

void CreateBody(Instance* inst, CRoom* room) { Services_Physics().CreateBody(inst, room); }

// The top byte of the colour is the alpha: 0xFF000000 gives 255 / 255 = 1.0, and 0x80000000 gives
// 128 / 255, about 0.502.
float AlphaOf(uint32_t colour) { return static_cast<float>(static_cast<double>(colour >> 24) / 255.0); }

}  // namespace

// The instance must already be out of its previous list, because both its links are overwritten
// here. In an empty list it becomes head and tail at once.
void InstanceList_Append(InstanceList& list, Instance* inst) {
  inst->next = nullptr;
  inst->prev = list.tail;
  if (list.tail) list.tail->next = inst;
  else list.head = inst;
  list.tail = inst;
  list.count += 1;
}

// ---- Life ----------------------------------------------------------------------

CRoom::CRoom() {
  // The layers must exist before Reset runs, since ResetLayers writes through each pointer without
  // a null test.
  for (int32_t i = 0; i < kRoomLayerCount; ++i) {
    backgrounds[i] = new RoomBackground();
    views[i] = new RoomView();
  }
  Reset();
}

CRoom::~CRoom() {
  // Runs while the layers still exist, for the same reason, and takes the instances, tiles and
  // physics world with it.
  Reset();
  for (int32_t i = 0; i < kRoomLayerCount; ++i) {
    delete backgrounds[i];
    delete views[i];
    backgrounds[i] = nullptr;
    views[i] = nullptr;
  }
}

void CRoom::ResetLayers() {
  for (int32_t i = 0; i < kRoomLayerCount; ++i) {
    *backgrounds[i] = RoomBackground();
    // Assigning a default view would set the surface id to -1, so it is carried across the
    // assignment.
    const int32_t surface = views[i]->surface_id;
    *views[i] = RoomView();
    views[i]->surface_id = surface;
  }
}

// The name is not touched here; Load and CopyFrom replace it once they have a source.
void CRoom::Reset() {
  record.reset();
  caption.clear();
  has_caption = false;
  code_text.clear();
  // The code object belongs to the record released above, which may have been its last holder.
  creation_code = nullptr;
  width = 640;
  height = 480;
  speed = 30;
  persistent = 0;
  colour = 0xC0C0C0;
  show_colour = 1;
  views_enabled = 0;
  physics = 0;
  gravity_x = gravity_y = 0;
  pixels_to_metres = 0.0f;
  ResetLayers();
  ClearInstanceLists();
  creation_ids.clear();
  creation_ids.shrink_to_fit();
  ClearTiles();
  // The world goes with the room's state (its bodies went with the instances).
  if (world) Services_Physics().DeleteWorld(world);
  world = nullptr;
}

void CRoom::SetName(const char* text) { name = text ? text : ""; }

void CRoom::SetCaption(const char* text) {
  has_caption = text != nullptr;
  caption = text ? text : "";
}

// Fills the room's settings and layers only; instances and tiles are made when CopyFrom builds a
// room from the record. The parameter holds its own share, so Reset cannot free the record being
// loaded. With a null record the room stays at its defaults.
void CRoom::Load(std::shared_ptr<RoomRecord> rec) {
  Reset();
  record = std::move(rec);
  if (!record) return;
  const RoomRecord& r = *record;
  name = r.name;
  SetCaption(r.has_caption ? r.caption.c_str() : nullptr);
  width = r.width;
  height = r.height;
  speed = r.speed;
  persistent = r.persistent != 0;
  colour = r.colour;
  show_colour = r.show_colour != 0;
  code_text = r.code_text;
  creation_code = r.code;
  views_enabled = r.flags != 0;
  physics = r.physics != 0;
  gravity_x = Real_ToInt32(static_cast<double>(r.gravity_x));
  gravity_y = Real_ToInt32(static_cast<double>(r.gravity_y));
  pixels_to_metres = r.pixels_to_metres;
  // Needs the speed, gravity and scale set above, so it cannot move ahead of them.
  if (physics) world = Services_Physics().CreateWorld(pixels_to_metres, speed, gravity_x, gravity_y);

  // Entries past the eighth are ignored, and layers without an entry keep the defaults from Reset:
  // with three entries, layers 3 to 7 stay default.
  const size_t nb = std::min<size_t>(r.backgrounds.size(), kRoomLayerCount);
  for (size_t i = 0; i < nb; ++i) {
    const RoomBackgroundEntry& e = r.backgrounds[i];
    RoomBackground& b = *backgrounds[i];
    b.visible = e.visible != 0;
    b.foreground = e.foreground != 0;
    b.index = e.index;
    b.x = static_cast<float>(e.x);
    b.y = static_cast<float>(e.y);
    b.htiled = e.htiled != 0;
    b.vtiled = e.vtiled != 0;
    b.hspeed = static_cast<float>(e.hspeed);
    b.vspeed = static_cast<float>(e.vspeed);
    b.blend = 0xFFFFFF;
    b.alpha = 1.0f;
    int32_t bw = 0, bh = 0;
    // Stretching fits the background to the room, so width and height must be loaded by now: a 320
    // wide background in a 640 wide room gets xscale 2.0. If the size is unavailable or zero, the
    // scale stays 1.0.
    if (e.stretch && Services_Sprites().BackgroundSize(e.index, &bw, &bh)) {
      if (bw > 0) b.xscale = static_cast<float>(static_cast<double>(width) / bw);
      if (bh > 0) b.yscale = static_cast<float>(static_cast<double>(height) / bh);
    }
  }
  const size_t nv = std::min<size_t>(r.views.size(), kRoomLayerCount);
  for (size_t i = 0; i < nv; ++i) {
    const RoomViewEntry& e = r.views[i];
    RoomView& v = *views[i];
    v.visible = e.visible != 0;
    v.xview = e.xview;
    v.yview = e.yview;
    v.wview = e.wview;
    v.hview = e.hview;
    v.xport = e.xport;
    v.yport = e.yport;
    v.wport = e.wport;
    v.hport = e.hport;
    v.angle = 0.0f;
    v.hborder = e.hborder;
    v.vborder = e.vborder;
    v.hspeed = e.hspeed;
    v.vspeed = e.vspeed;
    v.object = e.object;
  }
}

// Replaces only the record; the room's own name, speed and layers stay as they were until a record
// is loaded.
void CRoom::NewRoom() {
  auto rec = std::make_shared<RoomRecord>();
  rec->name = "NewRoom";
  rec->has_caption = true;
  rec->speed = 30;
  rec->backgrounds.resize(kRoomLayerCount);
  record = std::move(rec);
}

// The record must not be null; CopyFrom tests it before calling.
void CRoom::BuildFromRecord() {
  const RoomRecord& r = *record;
  creation_ids.reserve(r.instances.size());
  for (const RoomInstanceEntry& e : r.instances) {
    // An entry without an object makes no instance and leaves no id in creation_ids.
    if (e.object_index < 0) continue;
    // The id comes from the record, so each build gives the instance the same id, unlike
    // CreateInstance, which takes a new one.
    auto* inst = new Instance(static_cast<float>(e.x), static_cast<float>(e.y), e.id, e.object_index, true);
    inst->creation_code = e.code;
    inst->SetImageXScale(e.xscale);
    inst->SetImageYScale(e.yscale);
    // The colour is split in two: 0x80FF0000 gives blend 0xFF0000 and alpha of about 0.502.
    inst->image_blend = e.colour & 0xFFFFFF;
    inst->image_alpha = AlphaOf(e.colour);
    inst->SetImageAngle(e.rotation);
    CreateBody(inst, this);
    active.Insert(inst);
    Instance_Add(inst);
    creation_ids.push_back(inst->id);
  }
  TilesFromRecord();
}

void CRoom::CopyFrom(CRoom* source, bool from_record) {
  Reset();
  if (!source || source == this) return;
  caption = source->caption;
  has_caption = source->has_caption;
  width = source->width;
  height = source->height;
  speed = source->speed;
  persistent = source->persistent;
  colour = source->colour;
  show_colour = source->show_colour;
  code_text = source->code_text;
  creation_code = source->creation_code;
  physics = source->physics;
  gravity_x = source->gravity_x;
  gravity_y = source->gravity_y;
  pixels_to_metres = source->pixels_to_metres;
  name = source->name;
  for (int32_t i = 0; i < kRoomLayerCount; ++i) {
    *backgrounds[i] = *source->backgrounds[i];
    const int32_t surface = views[i]->surface_id;
    *views[i] = *source->views[i];
    views[i]->surface_id = surface;
  }
  views_enabled = source->views_enabled;
  // The world comes before BuildFromRecord, which passes this room to the physics service for each
  // body.
  if (source->world) world = Services_Physics().CopyWorld(source->world);
  // The record is shared, not duplicated, so a later AddRecordInstance or AddRecordTile on either
  // room shows in both.
  record = source->record;
  if (from_record && record) BuildFromRecord();
  else TilesFromRoom(*source);

  // These copies come on top of any instances built from the record. They keep the source's ids
  // and are not added to creation_ids.
  for (Instance* s = source->active.head; s; s = s->next) {
    auto* inst = new Instance(s->x, s->y, s->id, s->object_index, false);
    inst->CopyFrom(s, true);
    active.Insert(inst);
    Instance_Add(inst);
  }
  for (Instance* s = source->deactivated.head; s; s = s->next) {
    auto* inst = new Instance(s->x, s->y, s->id, s->object_index, false);
    inst->CopyFrom(s, false);
    InstanceList_Append(deactivated, inst);
    Instance_Add(inst);
  }
}

// ---- Instances ---------------------------------------------------------------------

Instance* CRoom::CreateInstance(float x, float y, int32_t object_index) {
  auto* inst = new Instance(x, y, Instance_TakeId(), object_index, true);
  CreateBody(inst, this);
  active.Insert(inst);
  Instance_Add(inst);
  return inst;
}

void CRoom::DeleteInstance(Instance* inst) {
  if (!inst) return;
  Instance_Remove(inst);
  // The flag picks the list, so it must agree with where the instance is really filed.
  if (inst->deactivated) deactivated.Remove(inst);
  else active.Remove(inst);
  ForgetPending(inst);
  delete inst;
}

// Only the active list is walked; a marked instance among the deactivated ones stays until it is
// moved back.
void CRoom::RemoveMarked() {
  for (Instance* inst = active.head; inst;) {
    Instance* next = inst->next;
    if (inst->marked) {
      // Marked but filed as deactivated would unlink from the wrong list.
      inst->deactivated = 0;
      DeleteInstance(inst);
    }
    inst = next;
  }
}

// The flags are set elsewhere; this brings the lists into line with them. An instance moved by the
// first pass has a clear flag, so the second pass leaves it alone.
void CRoom::UpdateActivation() {
  for (Instance* inst = deactivated.head; inst;) {
    Instance* next = inst->next;
    if (!inst->deactivated) {
      deactivated.Remove(inst);
      active.Insert(inst);
      AddToObject(inst);
    }
    inst = next;
  }
  for (Instance* inst = active.head; inst;) {
    // Read before the move, because InstanceList_Append sets the instance's next to null and the
    // walk would end there.
    Instance* next = inst->next;
    if (inst->deactivated) {
      active.Remove(inst);
      InstanceList_Append(deactivated, inst);
      // While deactivated, an instance is absent from its object's lists; the first pass puts it
      // back.
      RemoveFromObject(inst);
    }
    inst = next;
  }
  Instance_ActivationList().clear();
}

void CRoom::ScrollBackgrounds() {
  for (RoomBackground* b : backgrounds) {
    b->x = static_cast<float>(static_cast<double>(b->x) + b->hspeed);
    b->y = static_cast<float>(static_cast<double>(b->y) + b->vspeed);
  }
}

void CRoom::ClearInstanceLists() {
  DeleteList(active);
  DeleteList(deactivated);
}

// ---- Record edits ---------------------------------------------------------------------

namespace {

std::shared_ptr<RoomRecord>& EnsureRecord(std::shared_ptr<RoomRecord>& record) {
  if (!record) record = std::make_shared<RoomRecord>();
  return record;
}

}  // namespace

// Changes the record, not the live lists. The id is taken now, so the returned value is the one
// the instance will have once built.
int32_t CRoom::AddRecordInstance(float x, float y, int32_t object_index) {
  RoomRecord& r = *EnsureRecord(record);
  RoomInstanceEntry e;
  e.x = Real_ToInt32(static_cast<double>(x));
  e.y = Real_ToInt32(static_cast<double>(y));
  e.object_index = object_index;
  e.id = Instance_TakeId();
  r.instances.push_back(e);
  // Texts run parallel to the instances, one per entry, so both lists must grow and be cleared
  // together.
  r.instance_texts.push_back(std::make_unique<std::string>());
  return e.id;
}

void CRoom::ClearRecordInstances() {
  if (!record) return;
  // A creation code of the record may be running right now (room_instance_clear
  // from an instance's creation code): keep the code objects until the record goes.
  for (RoomInstanceEntry& e : record->instances)
    if (e.code) record->retired.push_back(e.code);
  // Only after the loop above has saved the code pointers, which are reached through these
  // entries.
  record->instances.clear();
  for (auto& text : record->instance_texts) record->retired_texts.push_back(std::move(text));
  record->instance_texts.clear();
}

// As with instances, only the record gains the tile; its id is taken now and returned.
int32_t CRoom::AddRecordTile(int32_t background, int32_t left, int32_t top, int32_t w, int32_t h, int32_t x,
                             int32_t y, int32_t depth, float xscale, float yscale, uint32_t tile_colour) {
  RoomRecord& r = *EnsureRecord(record);
  RoomTileEntry t;
  t.x = x;
  t.y = y;
  t.background = background;
  t.left = left;
  t.top = top;
  t.width = w;
  t.height = h;
  t.depth = depth;
  t.id = Room_TakeTileId();
  t.xscale = xscale;
  t.yscale = yscale;
  t.colour = tile_colour;
  r.tiles.push_back(t);
  return t.id;
}
