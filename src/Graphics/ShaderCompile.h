// Shader texts of the original platform (HLSL for shader model 3, D3D9
// syntax) turned into GLSL 3.30 for the device, in process: glslang's HLSL
// front end makes SPIR-V, SPIRV-Cross writes GLSL. Stage inputs and outputs
// meet by semantic, each stage keeps its own constants, and the constant table
// comes from reflection. A wrapper around the user's main applies the fixed
// pipeline's pixel-centre, flip and depth conversions (vertex stage) and the
// alpha test (pixel stage).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Host/GraphicsDevice.h"

// The uniforms the wrappers add are the device's (Host/GraphicsDevice.h).

enum ShaderStage : int32_t { kShaderStageVertex = 0, kShaderStagePixel = 1 };

struct ShaderCompileResult {
  DeviceShaderDesc program;  // texts and constants, vertex constants first
  std::string messages;      // the compiler's errors when a stage failed
  int32_t failed_stage = kShaderStageVertex;
};

// Compiles both texts (entry point "main"). Only errors fail; warnings are
// dropped. The GLSL made is checked with glslang's GLSL front end, so a text
// whose translation would not compile fails here too. False leaves the failing
// stage's messages in result->messages.
bool ShaderCompile_Hlsl(const char* vertex_text, const char* pixel_text, ShaderCompileResult* result);

// The compiler's first use builds its tables of built-ins, many times the cost
// of a compile: this starts that on a thread of its own, and the next compile
// waits for it. Nothing else changes.
void ShaderCompile_WarmUp();
// The same thread also compiles these pairs of texts (vertex, pixel) ahead, in
// order, while start-up goes on: ShaderCompile_Hlsl of a pair waits for the
// thread and takes its answer, which is the one it would have made itself.
// Only the first call (or ShaderCompile_WarmUp) starts the thread.
void ShaderCompile_WarmUp(std::vector<std::pair<std::string, std::string>> texts);

// Checks GLSL 3.30 text with glslang's own GLSL front end (for the tool and
// the tests, which check what the translation emits).
bool ShaderCompile_ValidateGlsl(ShaderStage stage, const std::string& text, std::string* log);

// The HLSL front end's helper process: started by exec of `argv` when a text
// first needs it, it takes one text at a time and answers with SPIR-V or the
// front end's messages. A helper that crashes, answers nonsense or takes
// longer than `most_ms` for a text is ended, that text fails with a message
// saying so, and the next text starts a new helper.
class HlslFrontEndHelper {
 public:
  HlslFrontEndHelper(std::vector<std::string> argv, int most_ms);
  ~HlslFrontEndHelper();
  HlslFrontEndHelper(const HlslFrontEndHelper&) = delete;
  HlslFrontEndHelper& operator=(const HlslFrontEndHelper&) = delete;
  bool Translate(ShaderStage stage, const char* text, std::vector<uint32_t>* spirv, std::string* messages);
  // Starts the helper now, so that it builds its tables before the first text.
  bool Prepare(std::string* messages);

 private:
  bool Start(std::string* messages);
  void Stop();
  std::vector<std::string> argv_;
  int most_ms_;
  int64_t pid_ = -1;
  int fd_ = -1;
};

// The helper program's side: answers requests on `fd` until it ends; the
// process's exit status.
int ShaderCompile_ServeFrontEnd(int fd);
