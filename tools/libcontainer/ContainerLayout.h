// Record layouts and description names shared by the writer and the reader
// (internal to the library), so that the two sides cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace container::detail {

// GEN8 flag names of the description ("flags": ["vsync", ...]).
uint32_t Gen8_FlagBit(const std::string& name);

// OPTN: 35 option words, then the constants.
constexpr size_t kOptnWords = 35;
constexpr size_t kOptnImageWord = 26;
struct OptnNamedWord {
  const char* key;
  size_t word;
};
const std::vector<OptnNamedWord>& Optn_NamedWords();

constexpr size_t kShaderSources = 8;

// Object events: twelve kinds, in kind order.
constexpr int kEventKinds = 12;
const char* Event_KindName(int kind);
int Event_KindIndex(const std::string& name);

// Action words other than library, id, kind, code and target ("words": {"3": ...}).
int Action_ExtraWordIndex(const std::string& key);
bool Action_IsExtraWord(int word);

// Physics defaults of object records (the writer's defaults; the reader leaves
// out a physics block that equals them).
constexpr float kPhysDensity = 0.5f;
constexpr float kPhysRestitution = 0.1f;
constexpr float kPhysLinearDamping = 0.1f;
constexpr float kPhysAngularDamping = 0.1f;
constexpr float kPhysFriction = 0.2f;

// ROOM record: byte offsets of the four list offsets.
constexpr size_t kRoomBackgroundsAt = 40;
constexpr size_t kRoomViewsAt = 44;
constexpr size_t kRoomInstancesAt = 48;
constexpr size_t kRoomTilesAt = 52;
constexpr size_t kRoomRecordBytes = 88;

// TPAG item: 11 signed 16-bit fields.
constexpr size_t kTpagFields = 11;
const char* Tpag_FieldName(size_t i);

}  // namespace container::detail
