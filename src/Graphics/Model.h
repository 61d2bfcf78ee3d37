// 3D models: recorded lists of 3D drawing commands that scripts build, save to
// and load from a small text file, and draw at a position with a texture.
// Drawing replays the commands through the 3D builder into one graphics
// recorder per texture, which later draws cost one call per list.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Graphics/GraphicsRecorder.h"

struct ModelCommand {
  int32_t type = 0;
  // value 1 ... value 10; integer slots (colours, closed, steps) are read with Int.
  union Slot {
    float f;
    int32_t i;
  } value[10] = {};
  float Float(int n) const { return value[n - 1].f; }
  int32_t Int(int n) const { return value[n - 1].i; }
};

// Whether slot n (1-based) of a command of this type holds an integer.
bool ModelCommand_IntegerSlot(int32_t type, int n);

class C3DModel {
 public:
  // Appends a command; integer slots of the type are converted (truncated) from the values given.
  void AddCommand(int32_t type, const double (&values)[10]);
  void Clear();
  bool Save(const std::string& path) const;
  // name: looked for in the save area, then the program folder.
  bool Load(const char* name);
  void Draw(float x, float y, float z, int64_t texture);

  const std::vector<ModelCommand>& Commands() const { return commands_; }
  const std::list<std::unique_ptr<GraphicsRecorder>>& Recordings() const { return recordings_; }

 private:
  void Replay(int64_t texture);
  std::vector<ModelCommand> commands_;
  std::list<std::unique_ptr<GraphicsRecorder>> recordings_;
};

// The model table: slots are reused; it grows by 16.
int32_t Model_Create();
void Model_Destroy(int32_t index);
C3DModel* Model_Get(int32_t index);
int32_t Model_TableSize();
