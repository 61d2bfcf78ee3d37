/*
 * Collects code indices and names from the loaded scripts, objects and rooms, sorts them by index
 * and compares them with the compiled table. CodeCheck_Prepare picks the route: this derived list
 * when the container's code list is empty, else a check of the listed names. The scripts, objects
 * and rooms must be loaded first, because the derived names come from their records.
 */
#include "Runner/CodeCheck.h"

#include <algorithm>
#include <cstring>

#include "Core/Code.h"
#include "Base/Console.h"
#include "Core/EventNames.h"
#include "Core/NativeCode.h"
#include "Object/Object.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"
#include "Run/LoadGame.h"
#include "Script/Script.h"

namespace {

void AddScripts(std::vector<ExpectedCodeName>* out) {
  for (int32_t n = 0; n < Script_Count(); ++n) {
    CScript* s = Script_Data(n);
    if (s && s->index >= 0) out->push_back({s->index, "tdl_Script_" + s->name});
  }
}

void AddObjects(std::vector<ExpectedCodeName>* out) {
  for (int32_t i = 0; i < Object_Count(); ++i) {
    GameObject* o = Object_Data(i);
    if (!o) continue;
    for (int32_t kind = 0; kind < kEventKindCount; ++kind) {
      const std::vector<CEvent*>& events = o->events[kind].events;
      // The number in the name is the position in the list, so an empty slot is skipped but still
      // counted: with slot 0 null, the event in slot 1 ends in "_1".
      for (size_t sub = 0; sub < events.size(); ++sub) {
        const CEvent* ev = events[sub];
        if (!ev || !ev->code || ev->code->index < 0) continue;
        out->push_back({ev->code->index, "tdl_Object_" + o->name + "_" + Event_KindName(kind) + "_" +
                                             std::to_string(sub)});
      }
    }
  }
}

std::string RoomCodeName(const std::string& room, int32_t index) {
  return "tdl_RoomCC_" + room + "_" + std::to_string(index) + "_Create";
}

void AddRooms(std::vector<ExpectedCodeName>* out) {
  for (int32_t r = 0; r < Room_Count(); ++r) {
    CRoom* room = Room_Data(r);
    if (!room || !room->record) continue;
    const RoomRecord& rec = *room->record;
    // The code index is part of the name: a room "hall" with code word 12 expects
    // "tdl_RoomCC_hall_12_Create" at entry 12. A negative code word adds nothing.
    if (rec.code_word >= 0) out->push_back({rec.code_word, RoomCodeName(rec.name, rec.code_word)});
    for (const RoomInstanceEntry& e : rec.instances)
      if (e.code_word >= 0) out->push_back({e.code_word, RoomCodeName(rec.name, e.code_word)});
  }
}

bool CheckListedEntries(std::string* error) {
  std::vector<std::string> names;
  for (const CodeEntry& e : LoadGame_Data().code) names.push_back(e.name);
  return NativeCode_CheckBinding(names, error);
}

}  // namespace

std::vector<ExpectedCodeName> CodeCheck_ExpectedNames() {
  std::vector<ExpectedCodeName> out;
  AddScripts(&out);
  AddObjects(&out);
  AddRooms(&out);
  // Sorting makes CodeCheck_Compare report the lowest mismatching index; being stable, it keeps
  // script, object, room order for units that share one.
  std::stable_sort(out.begin(), out.end(),
                   [](const ExpectedCodeName& a, const ExpectedCodeName& b) { return a.index < b.index; });
  return out;
}

bool CodeCheck_Compare(const std::vector<ExpectedCodeName>& expected, std::string* error) {
  if (!NativeCode_IsCompiled()) return true;
  for (const ExpectedCodeName& e : expected) {
    const NativeCodeEntry* entry = NativeCode_Entry(e.index);
    // An absent entry and one without a name both count as missing.
    const char* have = entry && entry->name ? entry->name : nullptr;
    if (have && e.name == have) continue;
    *error = "The compiled code does not match the game data: code entry " + std::to_string(e.index) +
             " is \"" + e.name + "\" in the game data but " +
             (have ? "\"" + std::string(have) + "\"" : std::string("missing")) + " in the compiled code";
    return false;
  }
  return true;
}

bool CodeCheck_Prepare() {
  if (!NativeCode_IsCompiled()) return true;
  std::string error;
  bool ok = LoadGame_Data().code.empty() ? CodeCheck_Compare(CodeCheck_ExpectedNames(), &error)
                                         : CheckListedEntries(&error);
  if (ok) return true;
  // PrepareGame's failure text for this step is empty, so the message has to be shown here.
  RunnerConsole().Output("%s\n", error.c_str());
  ShowMessage(error.c_str());
  return false;
}
