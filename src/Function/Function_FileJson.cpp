// json_decode and json_encode: JSON objects become ds_maps and arrays ds_lists
// (nested ones referenced by marked values), and back, through json-c.
//
// Whole numbers keep 64 bits (exact up to 2^53) rather than being cut to 32,
// and a whole number too long for 64 bits is read as a real, never clamped.
// Text that is not a JSON object or array is never pasted into JSON to be parsed
// again: it becomes the string under the key "default" as it is, so no text can
// add keys of its own. Encoding refuses a structure (map, list or array) that
// holds itself, and one nested more than 512 deep: json_encode then reports a
// run-time error saying which and gives "".
#include <json-c/json.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "Core/Value.h"
#include "Function/Function_File.h"
#include "Support/DataStructures.h"

namespace {

int32_t JsonNewMap(json_object* object);
int32_t JsonNewList(json_object* array);

GameValue MarkedValue(int32_t index, uint32_t mark) {
  GameValue v = Value_Real(index);
  v.kind |= mark;
  return v;
}

// The runner value of a JSON value (a nested object or array becomes a new
// structure); `null` gives real 0.
GameValue JsonToValue(json_object* j) {
  switch (json_object_get_type(j)) {
    case json_type_boolean:
      return Value_Real(json_object_get_boolean(j) ? 1 : 0);
    case json_type_double:
    case json_type_int:
      return Value_Real(json_object_get_double(j));
    case json_type_string:
      return Value_String(json_object_get_string(j));
    case json_type_object:
      return MarkedValue(JsonNewMap(j), VALUE_DS_MAP_FLAG);
    case json_type_array:
      return MarkedValue(JsonNewList(j), VALUE_DS_LIST_FLAG);
    default:
      return Value_Real(0);
  }
}

// The structure is filled first and stored afterwards, so nested structures take
// their slots before it.
int32_t JsonNewMap(json_object* object) {
  auto* map = new CDS_Map();
  json_object_object_foreach(object, key, member) {
    if (!member) continue;  // null members are left out
    GameValue k = Value_String(key);
    GameValue v = JsonToValue(member);
    map->Add(&k, &v);
    Value_Free(&k);
    Value_Free(&v);
  }
  int32_t id = DS_AllocMapSlot();
  DS_Maps().slots[static_cast<size_t>(id)] = map;
  return id;
}

int32_t JsonNewList(json_object* array) {
  auto* list = new CDS_List();
  size_t n = json_object_array_length(array);
  for (size_t i = 0; i < n; ++i) {
    GameValue v = JsonToValue(json_object_array_get_idx(array, i));
    list->Add(&v);
    Value_Free(&v);
  }
  int32_t id = DS_AllocListSlot();
  DS_Lists().slots[static_cast<size_t>(id)] = list;
  return id;
}

// A map whose key "default" holds the value.
int32_t JsonDefaultMap(const GameValue& value) {
  auto* map = new CDS_Map();
  GameValue k = Value_String("default");
  map->Add(&k, &value);
  Value_Free(&k);
  int32_t id = DS_AllocMapSlot();
  DS_Maps().slots[static_cast<size_t>(id)] = map;
  return id;
}

int32_t JsonDefaultText(const std::string& text) {
  GameValue v = Value_String(text.c_str());
  int32_t id = JsonDefaultMap(v);
  Value_Free(&v);
  return id;
}

// json-c clamps a whole number that does not fit 64 bits; written with ".0" it
// is read as a real instead, rounded as any real is. Numbers of 19 digits or
// more take the form (those that fit give the same real either way).
std::string WithLongWholeNumbersAsReals(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) out += text[++i];
      else if (c == '"') in_string = false;
      ++i;
      continue;
    }
    if (c == '"') in_string = true;
    bool starts_number = (c == '-' || std::isdigit(static_cast<unsigned char>(c))) &&
                         (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '.'));
    if (!starts_number) {
      out += c;
      ++i;
      continue;
    }
    size_t end = i + (c == '-' ? 1 : 0);
    size_t digits = 0;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end, ++digits;
    out.append(text, i, end - i);
    bool whole = end >= text.size() || (text[end] != '.' && text[end] != 'e' && text[end] != 'E');
    if (whole && digits >= 19) out += ".0";
    i = end;
  }
  return out;
}

json_object* JsonParse(const std::string& source) {
  json_tokener* tok = json_tokener_new();
  if (!tok) return nullptr;
  std::string text = WithLongWholeNumbersAsReals(source);
  json_object* j = json_tokener_parse_ex(tok, text.c_str(), static_cast<int>(text.size()));
  // Text after the value makes the whole invalid.
  if (json_tokener_get_error(tok) != json_tokener_success ||
      json_tokener_get_parse_end(tok) != text.size()) {
    json_object_put(j);
    j = nullptr;
  }
  json_tokener_free(tok);
  return j;
}

// ---- Encoding ---------------------------------------------------------------------------

// Structures nested deeper than this are refused: the printer recurses.
constexpr size_t kJsonMaxDepth = 512;

struct JsonEncoder {
  std::unordered_set<const void*> open;  // the structures being encoded
  std::string failure;                   // why the encoding was refused

  // Enters a structure; false (with the reason kept) for one that holds itself
  // or lies too deep.
  bool Enter(const void* structure) {
    if (!failure.empty()) return false;
    if (open.size() >= kJsonMaxDepth) {
      failure = "json_encode: the structure is nested more than " + std::to_string(kJsonMaxDepth) + " deep";
      return false;
    }
    if (!open.insert(structure).second) {
      failure = "json_encode: the structure holds itself";
      return false;
    }
    return true;
  }

  json_object* Map(const CDS_Map* map) {
    if (!Enter(map)) return nullptr;
    json_object* object = json_object_new_object();
    map->ForEach([&](const MapEntry* e) {
      std::string key;
      if (e->key.IsString()) {
        key = e->key.Text();
      } else {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(Real_ToInt64(e->key.Real())));
        key = digits;
      }
      json_object_object_add(object, key.c_str(), Value(e->value));
    });
    open.erase(map);
    return object;
  }

  json_object* List(const CDS_List* list) {
    if (!Enter(list)) return nullptr;
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < list->count && failure.empty(); ++i)
      json_object_array_add(array, Value(list->items[static_cast<size_t>(i)]));
    open.erase(list);
    return array;
  }

  json_object* Value(const GameValue& v) {
    if (v.kind & VALUE_DS_MAP_FLAG) {
      const CDS_Map* map = DS_Maps().Get(Real_ToInt32(v.Real()));
      return map ? Map(map) : nullptr;
    }
    if (v.kind & VALUE_DS_LIST_FLAG) {
      const CDS_List* list = DS_Lists().Get(Real_ToInt32(v.Real()));
      return list ? List(list) : nullptr;
    }
    if (v.IsReal()) {
      // Not-a-number and infinities have no JSON form.
      if (!std::isfinite(v.real)) return nullptr;
      char text[512];
      std::snprintf(text, sizeof text, "%lf", v.real);
      return json_object_new_double_s(v.real, text);
    }
    if (v.IsString()) return json_object_new_string(v.Text());
    if (v.IsArray() && v.arr) {
      if (!Enter(v.arr)) return nullptr;
      json_object* array = json_object_new_array();
      for (int32_t r = 0; r < v.arr->row_count && failure.empty(); ++r) {
        const GameArrayRow& row = v.arr->rows[r];
        for (int32_t c = 0; c < row.length; ++c) json_object_array_add(array, Value(row.items[c]));
      }
      open.erase(v.arr);
      return array;
    }
    return nullptr;
  }
};

BUILTIN_ROUTINE(F_JsonDecode) {
  Builtin_SetReal(result, -1);
  std::string text;
  const GameValue& arg = Builtin_Arg(argc, args, 0);
  if (arg.IsReal()) {
    char number[512];
    std::snprintf(number, sizeof number, "%.2f", arg.real);
    return Builtin_SetReal(result, JsonDefaultText(number));
  }
  text = arg.Text();
  size_t first = 0, last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  char open = first < last ? text[first] : 0;
  char close = first < last ? text[last - 1] : 0;
  if ((open == '{' && close == '}') || (open == '[' && close == ']')) {
    if (json_object* j = JsonParse(text)) {
      int32_t id;
      if (json_object_is_type(j, json_type_object)) {
        id = JsonNewMap(j);
      } else {
        GameValue list = MarkedValue(JsonNewList(j), VALUE_DS_LIST_FLAG);
        id = JsonDefaultMap(list);
      }
      json_object_put(j);
      return Builtin_SetReal(result, id);
    }
  }
  Builtin_SetReal(result, JsonDefaultText(text));
}

BUILTIN_ROUTINE(F_JsonEncode) {
  Builtin_SetText(result, "");
  const CDS_Map* map = DS_Maps().Get(Real_ToInt32(Builtin_ArgReal(argc, args, 0)));
  if (!map) return;
  JsonEncoder encoder;
  json_object* object = encoder.Map(map);
  if (encoder.failure.empty()) Builtin_SetText(result, json_object_to_json_string(object));
  json_object_put(object);
  if (!encoder.failure.empty()) Builtin_ReportError(encoder.failure);
}

const BuiltinEntry kJsonRows[] = {
    {"json_encode", F_JsonEncode, 1},
    {"json_decode", F_JsonDecode, 1},
};

}  // namespace

void Json_RegisterRows() { Builtin_RegisterTable(kJsonRows); }
