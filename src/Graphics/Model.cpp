/*
 * Collects 3D drawing commands into models, saves and loads them as text, and draws them. Draw
 * looks for a recording made for the given texture; if there is none, it makes one and points the
 * 3D builder at it while Replay issues the commands, so the vertices land in the recording instead
 * of the batch. Later draws with that texture reuse the recording and recolour it when the draw
 * colour differs. Models live in a table in the graphics state, whose indices stay valid because
 * slots are emptied, not removed.
 */
#include "Graphics/Model.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Base/WholeFile.h"
#include "Graphics/Draw.h"
#include "Graphics/GraphicsState.h"
#include "Graphics/TextureTable.h"
#include "Support/Stream.h"

namespace {

// Save writes this number as the first line and Load compares that line with the text "100", so
// the two must change together.
constexpr int32_t kModelVersion = 100;
constexpr size_t kModelTableGrowth = 16;

// Toward zero; NaN and values beyond an int32 give INT32_MIN rather than undefined behaviour.
int32_t ModelTruncateSlot(double d) {
  // The lower bound lies one below INT32_MIN because -2147483648.9 still truncates into range. NaN
  // fails the comparisons and so takes this branch.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// The next line of the stream: runs of CR, LF and NUL between lines are
// skipped; false when nothing is left.
bool Model_ReadLine(CStream* s, std::string* text) {
  const uint8_t* data = CStream_GetData(s);
  const int64_t end = s->capacity;
  int64_t at = s->position;
  while (at < end && (data[at] == '\r' || data[at] == '\n' || data[at] == 0)) ++at;
  if (at >= end) {
    s->position = at;
    return false;
  }
  const int64_t start = at;
  while (at < end && data[at] != '\r' && data[at] != '\n' && data[at] != 0) ++at;
  text->assign(reinterpret_cast<const char*>(data + start), static_cast<size_t>(at - start));
  // The position stays on the line's terminator. The next call skips it together with any that
  // follow, so empty lines are never returned.
  s->position = at;
  return true;
}

}  // namespace

// The slots are a union without a tag, so what AddCommand stores by this table must match the Int
// and Float calls in Replay. Type 3, for instance, keeps its colour in slot 4 as an integer and
// its alpha in slot 5 as a float.
bool ModelCommand_IntegerSlot(int32_t type, int n) {
  switch (type) {
    case 3: return n == 4;
    case 5: return n == 6;
    case 7: return n == 7;
    case 9: return n == 9;
    case 11:
    case 12: return n == 9 || n == 10;
    case 13: return n == 9;
    default: return false;
  }
}

void C3DModel::AddCommand(int32_t type, const double (&values)[10]) {
  ModelCommand c;
  c.type = type;
  for (int n = 1; n <= 10; ++n) {
    if (ModelCommand_IntegerSlot(type, n)) c.value[n - 1].i = ModelTruncateSlot(values[n - 1]);
    else c.value[n - 1].f = static_cast<float>(values[n - 1]);
  }
  if (commands_.size() == commands_.capacity()) commands_.reserve(commands_.empty() ? 32 : commands_.size() * 2);
  commands_.push_back(c);
}

void C3DModel::Clear() {
  commands_.clear();
  commands_.shrink_to_fit();
  // Recordings hold vertices made from the old commands and have to go with them, or Draw would go
  // on showing the old shape.
  recordings_.clear();
}

bool C3DModel::Save(const std::string& path) const {
  if (path.empty()) return false;
  std::string text = std::to_string(kModelVersion) + "\n" + std::to_string(commands_.size()) + "\n";
  char number[64];
  for (const ModelCommand& c : commands_) {
    text += std::to_string(c.type);
    for (int n = 1; n <= 10; ++n) {
      const double v = ModelCommand_IntegerSlot(c.type, n) ? static_cast<double>(c.Int(n)) : c.Float(n);
      // Integer slots are written as decimals too: 255 becomes 255.0000. Floats are rounded to
      // four decimals. The largest float has 39 digits before the point, so 64 characters are
      // enough.
      std::snprintf(number, sizeof number, " %10.4f", v);
      text += number;
    }
    text += "\n";
  }
  // Written whole: a failure keeps the old file.
  return File_WriteWholeAtomic(path, text.data(), text.size());
}

// Clears first, so a failed load leaves the model empty. The result says only that the version
// line matched; missing or unreadable command lines do not make it false.
bool C3DModel::Load(const char* name) {
  Clear();
  CStream stream;
  CStream_LoadFile(&stream, name, 0);
  std::string line;
  bool ok = stream.capacity > 0 && Model_ReadLine(&stream, &line) && line == "100";
  if (ok && Model_ReadLine(&stream, &line)) {
    const long count = std::strtol(line.c_str(), nullptr, 10);
    // The count only bounds the loop: commands grow with the lines actually read.
    for (long k = 0; k < count && Model_ReadLine(&stream, &line); ++k) {
      int type = 0;
      float f[10] = {};
      // Values missing at the end of a line stay 0. A line that does not start with a number is
      // skipped but still uses up one of the count.
      if (std::sscanf(line.c_str(), "%d %f %f %f %f %f %f %f %f %f %f", &type, &f[0], &f[1], &f[2], &f[3], &f[4],
                      &f[5], &f[6], &f[7], &f[8], &f[9]) < 1)
        continue;
      double values[10];
      for (int n = 0; n < 10; ++n) values[n] = f[n];
      AddCommand(type, values);
    }
  }
  CStream_Destroy(&stream);
  return ok;
}

void C3DModel::Replay(int64_t texture) {
  bool used_draw_colour = false;
  for (const ModelCommand& c : commands_) {
    const auto F = [&c](int n) { return c.Float(n); };
    switch (c.type) {
      case 0: Prim3D_Begin(ModelTruncateSlot(std::nearbyint(F(1))), texture); break;
      case 1: Prim3D_End(); break;
      case 2: Prim3D_Vertex(F(1), F(2), F(3)); break;
      case 3: Prim3D_VertexColour(F(1), F(2), F(3), static_cast<uint32_t>(c.Int(4)), F(5)); break;
      case 4: Prim3D_VertexTexture(F(1), F(2), F(3), F(4), F(5)); break;
      case 5: Prim3D_VertexTextureColour(F(1), F(2), F(3), F(4), F(5), static_cast<uint32_t>(c.Int(6)), F(7)); break;
      case 6: Prim3D_VertexNormal(F(1), F(2), F(3), F(4), F(5), F(6)); break;
      case 7: Prim3D_VertexNormalColour(F(1), F(2), F(3), F(4), F(5), F(6), static_cast<uint32_t>(c.Int(7)), F(8)); break;
      case 8: Prim3D_VertexNormalTexture(F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8)); break;
      case 9:
        Prim3D_VertexNormalTextureColour(F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8),
                                         static_cast<uint32_t>(c.Int(9)), F(10));
        break;
      case 10: Shape3D_Block(F(1), F(2), F(3), F(4), F(5), F(6), texture, F(7), F(8)); break;
      case 11: Shape3D_Cylinder(F(1), F(2), F(3), F(4), F(5), F(6), texture, F(7), F(8), c.Int(9) != 0, c.Int(10)); break;
      case 12: Shape3D_Cone(F(1), F(2), F(3), F(4), F(5), F(6), texture, F(7), F(8), c.Int(9) != 0, c.Int(10)); break;
      case 13: Shape3D_Ellipsoid(F(1), F(2), F(3), F(4), F(5), F(6), texture, F(7), F(8), c.Int(9)); break;
      case 14: Shape3D_Wall(F(1), F(2), F(3), F(4), F(5), F(6), texture, F(7), F(8)); break;
      case 15: Shape3D_Floor(F(1), F(2), F(3), F(4), F(5), F(6), texture, F(7), F(8)); break;
      default: break;
    }
    if (c.type == 2 || c.type == 4 || c.type == 6 || c.type == 8 || (c.type >= 10 && c.type <= 15))
      used_draw_colour = true;
  }
  // back() is the recording that Draw has just appended, so Replay may run only after that push.
  if (!used_draw_colour) recordings_.back()->recorded_colour = 0;
}

void C3DModel::Draw(float x, float y, float z, int64_t texture) {
  // Bit 0 is cleared as in the builder's draw-colour vertices, so a change in that bit alone
  // causes no recolouring.
  const int32_t colour = static_cast<int32_t>(Graphics_GetDrawColourARGB() & ~1u);
  const int32_t key = static_cast<int32_t>(texture);
  GraphicsRecorder* recorder = nullptr;
  for (const auto& r : recordings_)
    if (r->texture_key == key) recorder = r.get();
  if (recorder) {
    if (recorder->recorded_colour != colour) recorder->Recolour(Graphics_GetDrawColourARGB());
  } else {
    auto made = std::make_unique<GraphicsRecorder>();
    made->recorded_colour = colour;
    made->texture_key = key;
    if (texture == -1) made->texture = nullptr;
    else if (texture <= 65536) made->texture = texture >= 0 ? Texture_Get(static_cast<int32_t>(texture)) : nullptr;
    else if (const TexturePageEntry* item = Texture_PageItem(texture)) made->texture = Texture_Get(item->page);
    recorder = made.get();
    recordings_.push_back(std::move(made));
    // The recorder that was set before is put back after the replay, so later primitives go where
    // they went until now.
    GraphicsRecorder* previous = Prim3D_Recorder();
    Prim3D_SetRecorder(recorder);
    Replay(texture);
    Prim3D_SetRecorder(previous);
  }
  recorder->Draw(x, y, z);
}

// ---- The table ----

int32_t Model_Create() {
  // The first empty slot is reused: with 0 and 2 in use, the new model gets 1.
  for (size_t i = 0; i < Graphics_State().models.size(); ++i)
    if (!Graphics_State().models[i]) {
      Graphics_State().models[i] = std::make_unique<C3DModel>();
      return static_cast<int32_t>(i);
    }
  std::vector<std::unique_ptr<C3DModel>>& models = Graphics_State().models;
  const size_t index = models.size();
  if (models.size() == models.capacity()) models.reserve(models.size() + kModelTableGrowth);
  models.push_back(std::make_unique<C3DModel>());
  return static_cast<int32_t>(index);
}

void Model_Destroy(int32_t index) {
  if (C3DModel* m = Model_Get(index)) {
    m->Clear();
    Graphics_State().models[static_cast<size_t>(index)].reset();
  }
}

C3DModel* Model_Get(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= Graphics_State().models.size()) return nullptr;
  return Graphics_State().models[static_cast<size_t>(index)].get();
}

// Counts emptied slots too, so an index below this can still give null from Model_Get.
int32_t Model_TableSize() { return static_cast<int32_t>(Graphics_State().models.size()); }

