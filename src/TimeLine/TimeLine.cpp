// The time-line table and the TMLN reader.
#include "TimeLine/TimeLine.h"

#include <memory>

#include "Base/ProcessReset.h"
#include "Core/Code.h"
#include "Core/ScriptError.h"
#include "Core/EventNames.h"
#include "Run/LoadGame.h"

namespace {

struct Slot {
  std::unique_ptr<CTimeLine> tl;
  std::string name;
};
// The module's process state: the time-line table.
struct TimeLineModuleState {
  std::vector<Slot> slots;
  // Deleted time lines and moments, kept until the table goes: the moment
  // running may be the one its own code deletes.
  std::vector<std::unique_ptr<CTimeLine>> retired;
  std::vector<std::unique_ptr<CEvent>> retired_events;
};

TimeLineModuleState& TimeLine_State() {
  static TimeLineModuleState state;
  return state;
}

bool TmlnReader(const ChunkContext& ctx) {
  std::string error;
  if (TimeLine_Load(ctx.container, ctx.chunk, &error)) return true;
  LoadGame_SetError(error);
  return false;
}

bool ReadRecord(const ContainerView& view, uint32_t offset, int32_t slot, Slot* out, std::string* error) {
  auto fail = [&](const char* what) {
    *error = "TMLN[" + std::to_string(slot) + "]: " + what + " lies outside the container";
    return false;
  };
  uint32_t name_offset = 0, count = 0;
  if (!view.ReadU32(offset, &name_offset) || !view.ReadU32(uint64_t{offset} + 4, &count)) return fail("the record");
  if (!view.ReadStringCopy(name_offset, &out->name)) return fail("the name");
  if (!view.Contains(uint64_t{offset} + 8, uint64_t{count} * 8)) return fail("the moment list");
  out->tl = std::make_unique<CTimeLine>();
  for (uint32_t k = 0; k < count; ++k) {
    int32_t time = 0;
    uint32_t list = 0;
    view.ReadI32(uint64_t{offset} + 8 + uint64_t{k} * 8, &time);
    view.ReadU32(uint64_t{offset} + 12 + uint64_t{k} * 8, &list);
    auto ev = std::make_unique<CEvent>();
    std::string why;
    if (!Event_LoadActions(ev.get(), view, list, &why)) {
      *error = "TMLN[" + std::to_string(slot) + "]: " + why;
      return false;
    }
    out->tl->AddMoment(time, ev.release());
  }
  return true;
}

}  // namespace

// ---- CTimeLine -----------------------------------------------------------------

CTimeLine::CTimeLine() = default;

CTimeLine::~CTimeLine() {
  for (CEvent* ev : events_) delete ev;
}

int32_t CTimeLine::MomentTime(int32_t k) const { return k >= 0 && k < MomentCount() ? times_[k] : 0; }

CEvent* CTimeLine::MomentEvent(int32_t k) const { return k >= 0 && k < MomentCount() ? events_[k] : nullptr; }

int32_t CTimeLine::FirstAtOrAfter(double position) const {
  const int32_t n = MomentCount();
  if (n == 0) return 0;
  if (position > static_cast<double>(times_[n - 1])) return n;
  for (int32_t k = 0; k < n; ++k)
    if (static_cast<double>(times_[k]) >= position) return k;
  return n;
}

int32_t CTimeLine::LastAtOrBefore(double position) const {
  const int32_t n = MomentCount();
  if (n == 0 || position < static_cast<double>(times_[0])) return -1;
  for (int32_t k = n - 1; k >= 0; --k)
    if (static_cast<double>(times_[k]) <= position) return k;
  return -1;
}

void CTimeLine::RemoveMoment(int32_t t) {
  const int32_t n = MomentCount();
  if (n == 0) return;
  int32_t k = FirstAtOrAfter(t);
  if (k >= n) k = n - 1;
  if (times_[k] != t) return;
  TimeLine_State().retired_events.emplace_back(events_[k]);
  events_.erase(events_.begin() + k);
  times_.erase(times_.begin() + k);
}

bool CTimeLine::Compile(int32_t index) {
  ErrorEventContext& ctx = Error_EventContext();
  ctx.event_kind = kEventKindTimeLine;
  for (int32_t k = 0; k < MomentCount(); ++k) {
    ctx.event_number = times_[k];
    if (events_[k] &&
        !events_[k]->Compile(TimeLine_GetName(index), Event_GetShortName(kEventKindTimeLine, times_[k]),
                             ctx.action_number))
      return false;
  }
  return true;
}

void CTimeLine::AddMoment(int32_t time, CEvent* ev) {
  times_.push_back(time);
  events_.push_back(ev);
}

// ---- The table ------------------------------------------------------------------

void TimeLine_Clear() { TimeLine_State() = TimeLineModuleState(); }

TDL_PROCESS_RESET(Tables, 50, TimeLine_Clear);

bool TimeLine_Load(const ContainerView& view, const ChunkView& chunk, std::string* error) {
  TimeLine_Clear();
  std::vector<uint32_t> list;
  if (!Container_ReadChunkList(view, chunk, &list)) {
    *error = "the list of TMLN runs past its chunk";
    return false;
  }
  TimeLine_State().slots.resize(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == 0) continue;
    if (!ReadRecord(view, list[i], static_cast<int32_t>(i), &TimeLine_State().slots[i], error)) {
      TimeLine_Clear();
      return false;
    }
  }
  return true;
}

bool TimeLine_Prepare() {
  ErrorEventContext& ctx = Error_EventContext();
  for (size_t i = 0; i < TimeLine_State().slots.size(); ++i) {
    if (!TimeLine_State().slots[i].tl) continue;
    ctx.object_index = static_cast<int32_t>(i);
    if (!TimeLine_State().slots[i].tl->Compile(static_cast<int32_t>(i))) return false;
  }
  return true;
}

int32_t TimeLine_Count() { return static_cast<int32_t>(TimeLine_State().slots.size()); }

bool TimeLine_Exists(int32_t index) { return TimeLine_Data(index) != nullptr; }

CTimeLine* TimeLine_Data(int32_t index) {
  if (index < 0 || index >= TimeLine_Count()) return nullptr;
  return TimeLine_State().slots[index].tl.get();
}

const char* TimeLine_GetName(int32_t index) {
  return TimeLine_Exists(index) ? TimeLine_State().slots[index].name.c_str() : "<undefined>";
}

int32_t TimeLine_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < TimeLine_State().slots.size(); ++i)
    if (TimeLine_State().slots[i].tl && TimeLine_State().slots[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

int32_t TimeLine_Add() { return -1; }

bool TimeLine_Delete(int32_t index) {
  if (!TimeLine_Exists(index)) return false;
  TimeLine_State().retired.push_back(std::move(TimeLine_State().slots[static_cast<size_t>(index)].tl));
  TimeLine_State().slots.erase(TimeLine_State().slots.begin() + index);
  return true;
}

void TimeLine_InstallLoader() {
  Chunk_RegisterReader("TMLN", TmlnReader);
  LoadGame_SetClearHook(ResourceTable::TimeLines, TimeLine_Clear);
  PrepareGame_SetStep(PrepareStep::TimeLines, TimeLine_Prepare);
  Error_SetTimeLineNameHook(TimeLine_GetName);
}

void TimeLine_SetForTest(int32_t index, CTimeLine* tl, const char* name) {
  if (index < 0) return;
  if (index >= TimeLine_Count()) TimeLine_State().slots.resize(static_cast<size_t>(index) + 1);
  TimeLine_State().slots[index].tl.reset(tl);
  TimeLine_State().slots[index].name = name ? name : "";
}
