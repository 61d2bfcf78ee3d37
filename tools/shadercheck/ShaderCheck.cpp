// shadercheck: compiles every shader record of a data container as the runner
// does (HLSL texts to GLSL, the GLSL then checked by glslang's own front end)
// and prints one status line per shader:
//   <index> <name>: ok, <n> constants
//   <index> <name>: vertex error: <first line of the compiler's messages>
// Exit status 0 when every shader compiled, 1 when one did not, 2 when the
// file cannot be read as a container. With --emit DIR the GLSL of each
// compiled shader is written to DIR/<index>.vert and DIR/<index>.frag.
//   shadercheck [--emit DIR] FILE
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Graphics/Shader.h"
#include "Graphics/ShaderCompile.h"
#include "Run/Chunks.h"
#include "Core/Container.h"
#include "Runner/Wiring.h"
#include "libtoolhelp/ToolHelp.h"

namespace {

std::string FirstLine(const std::string& text) {
  const size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

// The emitted texts checked by glslang; "" when both are valid.
std::string CheckGlsl(const ShaderRecord& s) {
  std::string log;
  if (!ShaderCompile_ValidateGlsl(kShaderStageVertex, s.compiled->program.vertex_text, &log))
    return "emitted vertex GLSL: " + FirstLine(log);
  if (!ShaderCompile_ValidateGlsl(kShaderStagePixel, s.compiled->program.fragment_text, &log))
    return "emitted fragment GLSL: " + FirstLine(log);
  return "";
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

const char kUsage[] =
    "usage: shadercheck [--emit DIR] FILE\n"
    "Compiles every shader record of the data container FILE as the runner does\n"
    "and prints one status line per shader.\n"
    "  --emit DIR  write each compiled shader's GLSL to DIR/<index>.vert and .frag\n"
    "Exit status: 0 when every shader compiled, 1 when one did not, 2 when FILE\n"
    "cannot be read as a container or the command line is bad.\n";

int main(int argc, char** argv) {
  Wiring_InstallProcess();
  if (toolhelp::Asked(argc, argv)) return toolhelp::Print(kUsage);
  std::string emit;
  if (argc == 4 && std::string(argv[1]) == "--emit") {
    emit = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const ContainerView view(bytes.data(), bytes.size());
  std::vector<ChunkView> chunks;
  std::string error;
  if (!in || !Container_WalkChunks(view, &chunks, &error)) {
    std::fprintf(stderr, "shadercheck: %s: not a container (%s)\n", argv[1], error.c_str());
    return 2;
  }
  Console_SetEcho(false);
  Error_State().dialog_enabled = false;
  for (const ChunkView& chunk : chunks) {
    if (std::string(chunk.tag) != "SHDR") continue;
    const ChunkContext ctx{view, chunk, 0};
    if (!Shader_Load(ctx)) {
      std::fprintf(stderr, "shadercheck: %s\n", LoadGame_LastError().c_str());
      return 2;
    }
  }
  int status = 0;
  for (int32_t i = 0; i < Shader_Count(); ++i) {
    const ShaderRecord& s = *Shader_Get(i);
    std::string problem;
    if (s.has_error)
      problem = std::string(s.error_stage == kShaderErrorVertex ? "vertex" : "pixel") + " error: " + FirstLine(s.error);
    else if (!s.compiled)
      problem = "not compiled";
    else
      problem = CheckGlsl(s);
    if (problem.empty())
      std::printf("%d %s: ok, %zu constants\n", i, s.name.c_str(), s.compiled->constants.size());
    else
      std::printf("%d %s: %s\n", i, s.name.c_str(), problem.c_str());
    if (!problem.empty()) status = 1;
    if (!emit.empty() && s.compiled) {
      const std::string stem = emit + "/" + std::to_string(i);
      if (!WriteText(stem + ".vert", s.compiled->program.vertex_text) ||
          !WriteText(stem + ".frag", s.compiled->program.fragment_text)) {
        std::fprintf(stderr, "shadercheck: cannot write %s\n", stem.c_str());
        return 2;
      }
    }
  }
  return status;
}
