// libFuzzer target for the shader compiler: the input is a vertex text and a
// pixel text, split at the first zero byte (without one, the same text serves
// both). Whatever the texts, the compiler fails with messages or gives GLSL
// that glslang's own GLSL front end accepts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzReset.h"
#include "Graphics/ShaderCompile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t zero = input.find('\0');
  const std::string vertex = input.substr(0, zero);
  const std::string pixel = zero == std::string::npos ? vertex : input.substr(zero + 1).c_str();
  ShaderCompileResult result;
  if (!ShaderCompile_Hlsl(vertex.c_str(), pixel.c_str(), &result)) {
    if (result.messages.empty()) {
      std::fprintf(stderr, "the shader compiler failed without a message\n");
      std::abort();
    }
    return 0;
  }
  std::string log;
  if (!ShaderCompile_ValidateGlsl(kShaderStageVertex, result.program.vertex_text, &log) ||
      !ShaderCompile_ValidateGlsl(kShaderStagePixel, result.program.fragment_text, &log)) {
    std::fprintf(stderr, "the compiler emitted GLSL that does not compile:\n%s\n", log.c_str());
    std::abort();
  }
  return 0;
}
