#include "Graphics/ShaderCompile.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_glsl.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <thread>
#include <vector>

namespace {

bool g_glslangReady = false;
// Never destroyed: joined before the compiler's next use and at exit.
std::thread* g_warmUp = nullptr;

void JoinWarmUp() {
  if (g_warmUp && g_warmUp->joinable() && g_warmUp->get_id() != std::this_thread::get_id()) g_warmUp->join();
}

void EnsureGlslang() {
  if (g_glslangReady) return;
  glslang::InitializeProcess();
  g_glslangReady = true;
}

EShLanguage Language(ShaderStage stage) { return stage == kShaderStageVertex ? EShLangVertex : EShLangFragment; }

// HLSL text to SPIR-V; false leaves glslang's errors in *messages.
bool HlslToSpirv(ShaderStage stage, const char* text, std::vector<uint32_t>* spirv, std::string* messages) {
  EnsureGlslang();
  const EShLanguage language = Language(stage);
  glslang::TShader shader(language);
  shader.setStrings(&text, 1);
  shader.setEntryPoint("main");
  shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  // Keeps each input's and output's semantic in the SPIR-V for linking by semantic.
  shader.setEnvTargetHlslFunctionality1();
  shader.setAutoMapLocations(true);
  const auto flags = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules |
                                              EShMsgHlslDX9Compatible);
  if (!shader.parse(GetDefaultResources(), 100, false, flags)) {
    *messages = shader.getInfoLog();
    return false;
  }
  glslang::TProgram program;
  program.addShader(&shader);
  // A text without the entry point links with a warning only.
  if (!program.link(flags) || std::string(program.getInfoLog()).find("Entry point not found") != std::string::npos) {
    *messages = program.getInfoLog();
    return false;
  }
  glslang::SpvOptions options;
  options.disableOptimizer = false;  // HLSL needs the legalisation passes
  options.validate = false;
  spv::SpvBuildLogger logger;
  glslang::GlslangToSpv(*program.getIntermediate(language), *spirv, &logger, &options);
  if (spirv->empty()) {
    *messages = logger.getAllMessages();
    return false;
  }
  return true;
}

// "TEXCOORD1" -> {"TEXCOORD", 1}; "COLOR" -> {"COLOR", 0}.
struct Semantic {
  std::string base;
  uint32_t index = 0;
};
Semantic ParseSemantic(const std::string& text) {
  Semantic s;
  size_t end = text.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(text[end - 1]))) --end;
  for (size_t i = 0; i < end; ++i) s.base += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  if (end < text.size() && text.size() - end <= 2) s.index = static_cast<uint32_t>(std::stoul(text.substr(end)));
  return s;
}
std::string SemanticName(const Semantic& s) { return s.base + std::to_string(s.index); }

uint32_t DeclUsage(const std::string& base) {
  static const struct {
    const char* name;
    uint32_t usage;
  } kUsages[] = {{"POSITION", kDeclPosition},   {"SV_POSITION", kDeclPosition}, {"BLENDWEIGHT", kDeclBlendWeight},
                 {"BLENDINDICES", kDeclBlendIndices}, {"NORMAL", kDeclNormal},  {"PSIZE", kDeclPSize},
                 {"TEXCOORD", kDeclTexCoord},   {"TANGENT", kDeclTangent},      {"BINORMAL", kDeclBinormal},
                 {"TESSFACTOR", kDeclTessFactor}, {"POSITIONT", kDeclPositionT}, {"COLOR", kDeclColor},
                 {"FOG", kDeclFog},             {"DEPTH", kDeclDepth},          {"SAMPLE", kDeclSample}};
  for (const auto& u : kUsages)
    if (base == u.name) return u.usage;
  return kDeclSample + 1;
}

std::string SemanticOf(const spirv_cross::CompilerGLSL& c, spirv_cross::ID id) {
  return c.get_decoration_string(id, spv::DecorationHlslSemanticGOOGLE);
}

// Registers of one value of a constant (an element of an array).
int32_t ElementRegisters(const spirv_cross::CompilerGLSL& c, const spirv_cross::SPIRType& type) {
  if (type.basetype == spirv_cross::SPIRType::Struct) {
    int32_t n = 0;
    for (uint32_t member : type.member_types) {
      const auto& mt = c.get_type(member);
      int32_t count = ElementRegisters(c, mt);
      for (uint32_t size : mt.array) count *= static_cast<int32_t>(size);
      n += count;
    }
    return n;
  }
  return type.columns > 1 ? static_cast<int32_t>(type.vecsize) : 1;
}

// One constant for every member of a uniform block, on registers in
// declaration order, each starting on a register of its own.
void ReflectBlock(const spirv_cross::CompilerGLSL& c, const spirv_cross::Resource& block, const std::string& instance,
                  bool vertex, int32_t* next_register, std::vector<DeviceShaderConstant>* out) {
  const auto& type = c.get_type(block.base_type_id);
  for (uint32_t i = 0; i < type.member_types.size(); ++i) {
    const auto& mt = c.get_type(type.member_types[i]);
    DeviceShaderConstant k;
    k.name = c.get_member_name(block.base_type_id, i);
    k.vertex = vertex;
    k.elements = mt.array.empty() ? 0 : static_cast<int32_t>(mt.array[0]);
    switch (mt.basetype) {
      case spirv_cross::SPIRType::Float: k.kind = ShaderValueKind::Float; break;
      case spirv_cross::SPIRType::Int: k.kind = ShaderValueKind::Int; break;
      // HLSL's bool reaches a uniform block as a 32-bit unsigned value.
      case spirv_cross::SPIRType::UInt:
      case spirv_cross::SPIRType::Boolean: k.kind = ShaderValueKind::Bool; break;
      default: k.kind = ShaderValueKind::Other; break;
    }
    // A GLSL matrix's columns are the text's rows (glslang keeps HLSL's
    // row-vector view); SPIR-V's RowMajor marks the text's column_major.
    if (mt.columns > 1) {
      k.rows = static_cast<int32_t>(mt.columns);
      k.columns = static_cast<int32_t>(mt.vecsize);
      k.column_major = c.has_member_decoration(block.base_type_id, i, spv::DecorationRowMajor);
    } else {
      k.rows = 1;
      k.columns = static_cast<int32_t>(mt.vecsize);
    }
    int32_t per_element = ElementRegisters(c, mt);
    if (mt.columns > 1) per_element = k.column_major ? k.columns : k.rows;
    k.register_index = *next_register;
    k.register_count = per_element * std::max<int32_t>(1, k.elements);
    for (size_t d = 1; d < mt.array.size(); ++d) k.register_count *= static_cast<int32_t>(mt.array[d]);
    *next_register += k.register_count;
    k.gl_name = instance + "." + k.name + (k.elements > 0 ? "[0]" : "");
    out->push_back(std::move(k));
  }
}

// The fixed pipeline's conversions after the user's vertex main.
std::string VertexWrapper(const std::string& position) {
  return std::string("uniform vec2 ") + kShaderHalfPixelUniform +
         ";\n"
         "void main()\n{\n"
         "    td_user_main();\n"
         "    vec4 td_clip = " + position + ";\n"
         "    td_clip.x += td_clip.w * td_half_pixel.x;\n"
         "    td_clip.y -= td_clip.w * td_half_pixel.y;\n"
         "    td_clip.y = -td_clip.y;\n"
         "    td_clip.z = 2.0 * td_clip.z - td_clip.w;\n"
         "    gl_Position = td_clip;\n"
         "}\n";
}

std::string PixelWrapper(const std::string& colour) {
  std::string text = std::string("uniform int ") + kShaderAlphaTestUniform + ";\nuniform int " +
                     kShaderAlphaRefUniform + ";\n";
  text +=
      "bool td_AlphaPasses(int f, int a, int r)\n{\n"
      "    if (f == 1) return false;\n"
      "    if (f == 2) return a < r;\n"
      "    if (f == 3) return a == r;\n"
      "    if (f == 4) return a <= r;\n"
      "    if (f == 5) return a > r;\n"
      "    if (f == 6) return a != r;\n"
      "    if (f == 7) return a >= r;\n"
      "    return true;\n}\n"
      "void main()\n{\n"
      "    td_user_main();\n";
  if (!colour.empty())
    text += "    if (td_alpha_test != 0 && !td_AlphaPasses(td_alpha_test, int(floor(clamp(" + colour +
            ".a, 0.0, 1.0) * 255.0 + 0.5)), td_alpha_ref)) discard;\n";
  text += "}\n";
  return text;
}

// The user's main becomes td_user_main, called by the wrapper.
bool WrapMain(std::string* text, const std::string& wrapper) {
  const std::string entry = "\nvoid main()\n";
  const size_t at = text->find(entry);
  if (at == std::string::npos || text->find(entry, at + 1) != std::string::npos) return false;
  text->replace(at, entry.size(), "\nvoid td_user_main()\n");
  *text += wrapper;
  return true;
}

bool SpirvToGlsl(ShaderStage stage, std::vector<uint32_t> spirv, std::string* glsl,
                 std::vector<DeviceShaderConstant>* constants, std::string* messages) {
  const bool vertex = stage == kShaderStageVertex;
  try {
    spirv_cross::CompilerGLSL c(std::move(spirv));
    const spirv_cross::ShaderResources res = c.get_shader_resources();
    int32_t next_register = 0;
    int32_t block_number = 0;
    for (const auto& block : res.uniform_buffers) {
      std::string instance = vertex ? "td_vs" : "td_ps";
      if (block_number > 0) instance += std::to_string(block_number);
      c.set_name(block.base_type_id, instance + "_Constants");
      c.set_name(block.id, instance);
      ReflectBlock(c, block, instance, vertex, &next_register, constants);
      ++block_number;
    }
    // Samplers without a register of their own (glslang leaves them at 0)
    // take the free ones in order of declaration.
    std::vector<bool> taken(16, false);
    for (const auto& sampler : res.sampled_images) {
      const uint32_t b = c.get_decoration(sampler.id, spv::DecorationBinding);
      if (b > 0 && b < taken.size()) taken[b] = true;
    }
    for (const auto& sampler : res.sampled_images) {
      if (c.get_decoration(sampler.id, spv::DecorationBinding) == 0) {
        uint32_t free = 0;
        while (free + 1 < taken.size() && taken[free]) ++free;
        taken[free] = true;
        c.set_decoration(sampler.id, spv::DecorationBinding, free);
      }
      DeviceShaderConstant k;
      k.name = sampler.name;
      k.gl_name = sampler.name;
      k.vertex = vertex;
      k.kind = ShaderValueKind::Sampler;
      k.register_index = static_cast<int32_t>(c.get_decoration(sampler.id, spv::DecorationBinding));
      k.register_count = 1;
      constants->push_back(std::move(k));
    }
    std::string position = "gl_Position";
    for (const auto& input : res.stage_inputs) {
      const Semantic s = ParseSemantic(SemanticOf(c, input.id));
      if (vertex)
        c.set_decoration(input.id, spv::DecorationLocation,
                         static_cast<uint32_t>(HostDevice_AttributeLocation(DeclUsage(s.base), s.index)));
      else
        c.set_name(input.id, "td_v_" + SemanticName(s));
    }
    std::string colour;
    for (const auto& output : res.stage_outputs) {
      const Semantic s = ParseSemantic(SemanticOf(c, output.id));
      if (vertex) {
        c.set_name(output.id, "td_v_" + SemanticName(s));
        if ((s.base == "POSITION" || s.base == "SV_POSITION") && s.index == 0) {
          if (c.get_type(output.type_id).vecsize != 4 || c.get_type(output.type_id).columns > 1) {
            *messages = "the position output must be a float4";
            return false;
          }
          position = "td_v_" + SemanticName(s);
        }
      } else {
        c.set_name(output.id, "td_o_" + SemanticName(s));
        if ((s.base == "COLOR" || s.base == "SV_TARGET") && s.index == 0) colour = "td_o_" + SemanticName(s);
      }
    }
    spirv_cross::CompilerGLSL::Options options;
    options.version = 330;
    options.es = false;
    options.vulkan_semantics = false;
    options.enable_420pack_extension = false;
    // Each constant becomes a plain uniform the device sets from registers.
    options.emit_uniform_buffer_as_plain_uniforms = true;
    c.set_common_options(options);
    *glsl = c.compile();
    if (!WrapMain(glsl, vertex ? VertexWrapper(position) : PixelWrapper(colour))) {
      *messages = "the translated shader has no single main";
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    *messages = e.what();
    return false;
  }
}

// ---- The HLSL front end in a child process ----------------------------------------------

// glslang's HLSL front end dereferences null on some malformed texts (found by
// fuzzing); it runs in a child process, so such a text fails to compile with a
// message instead of ending the runner. A child that takes longer than this is
// stopped.
constexpr int kFrontEndMostMs = 20000;

bool WriteAllTo(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads until the end of the pipe or the deadline; false when the time ran out.
bool ReadAllFrom(int fd, std::string* out, std::chrono::steady_clock::time_point until) {
  char block[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    out->append(block, static_cast<size_t>(n));
  }
}

// The child's answer: u8 success, u32 word count, the words, then the messages.
bool HlslToSpirvInChild(ShaderStage stage, const char* text, std::vector<uint32_t>* spirv, std::string* messages) {
  EnsureGlslang();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return HlslToSpirv(stage, text, spirv, messages);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return HlslToSpirv(stage, text, spirv, messages);
  }
  if (child == 0) {
    close(fds[0]);
    // A crash's report is the parent's message, not the child's output.
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) dup2(quiet, STDERR_FILENO);
    std::vector<uint32_t> words;
    std::string log;
    const uint8_t ok = HlslToSpirv(stage, text, &words, &log) ? 1 : 0;
    const uint32_t count = static_cast<uint32_t>(words.size());
    bool sent = WriteAllTo(fds[1], &ok, 1) && WriteAllTo(fds[1], &count, 4) &&
                WriteAllTo(fds[1], words.data(), words.size() * 4) && WriteAllTo(fds[1], log.data(), log.size());
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  std::string answer;
  const bool in_time =
      ReadAllFrom(fds[0], &answer, std::chrono::steady_clock::now() + std::chrono::milliseconds(kFrontEndMostMs));
  close(fds[0]);
  if (!in_time) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  uint32_t count = 0;
  if (!in_time || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.size() < 5 ||
      (std::memcpy(&count, answer.data() + 1, 4), answer.size() < 5 + size_t{count} * 4)) {
    *messages = !in_time ? "the HLSL front end did not finish with this text\n"
                         : "the HLSL front end failed on this text" +
                               (WIFSIGNALED(status) ? " (signal " + std::to_string(WTERMSIG(status)) + ")" : std::string()) +
                               "\n";
    return false;
  }
  spirv->resize(count);
  if (count > 0) std::memcpy(spirv->data(), answer.data() + 5, size_t{count} * 4);
  *messages = answer.substr(5 + size_t{count} * 4);
  return answer[0] == 1;
}

// The front end's answers by stage and text: a text goes to a child process
// once, however often the same shader is compiled again (a reloaded game, the
// same record in several containers). Bounded: emptied when full.
struct FrontEndAnswer {
  bool ok = false;
  std::vector<uint32_t> spirv;
  std::string messages;
};
constexpr size_t kFrontEndCacheMost = 64;

bool HlslToSpirvCached(ShaderStage stage, const char* text, std::vector<uint32_t>* spirv, std::string* messages) {
  // Never destroyed: a compile on another thread may still be using them at exit.
  static std::mutex& lock = *new std::mutex;
  static auto& answers = *new std::unordered_map<std::string, FrontEndAnswer>;
  std::string key = std::to_string(static_cast<int>(stage)) + '\n' + text;
  {
    std::lock_guard<std::mutex> hold(lock);
    auto found = answers.find(key);
    if (found != answers.end()) {
      *spirv = found->second.spirv;
      *messages = found->second.messages;
      return found->second.ok;
    }
  }
  FrontEndAnswer answer;
  answer.ok = HlslToSpirvInChild(stage, text, &answer.spirv, &answer.messages);
  *spirv = answer.spirv;
  *messages = answer.messages;
  const bool ok = answer.ok;
  std::lock_guard<std::mutex> hold(lock);
  if (answers.size() >= kFrontEndCacheMost) answers.clear();
  answers.emplace(std::move(key), std::move(answer));
  return ok;
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text with its one-component vector types (float1, int1 ...) written as
// the scalars they behave as: glslang's HLSL front end crashes on mul() with
// such a vector, so they never reach it.
std::string WithScalarsForOneVectors(const char* text) {
  static const char* const kOneVectors[] = {"float1", "half1", "double1", "int1", "uint1", "bool1", "dword1",
                                            "min16float1", "min10float1", "min16int1", "min12int1", "min16uint1"};
  std::string in = text, out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    if (!IsNameChar(in[i])) {
      out += in[i++];
      continue;
    }
    size_t end = i;
    while (end < in.size() && IsNameChar(in[end])) ++end;
    std::string name = in.substr(i, end - i);
    for (const char* one : kOneVectors)
      if (name == one) name.pop_back();
    out += name;
    i = end;
  }
  return out;
}

// Texts of our own (the warm-up's) are known to be sound and compile in this
// process; a container's texts go through the child process.
bool CompileStage(ShaderStage stage, const char* text, ShaderCompileResult* result, std::string* glsl,
                  bool own_text = false) {
  std::vector<uint32_t> spirv;
  const std::string hlsl = WithScalarsForOneVectors(text);
  const bool translated = own_text ? HlslToSpirv(stage, hlsl.c_str(), &spirv, &result->messages)
                                   : HlslToSpirvCached(stage, hlsl.c_str(), &spirv, &result->messages);
  if (!translated ||
      !SpirvToGlsl(stage, std::move(spirv), glsl, &result->program.constants, &result->messages)) {
    if (result->messages.empty()) result->messages = "compile failed\n";
    result->failed_stage = stage;
    return false;
  }
  return true;
}

// Without waiting for the warm-up: the warm-up's own compile comes here.
bool ValidateGlsl(ShaderStage stage, const std::string& text, std::string* log) {
  EnsureGlslang();
  glslang::TShader shader(Language(stage));
  const char* source = text.c_str();
  shader.setStrings(&source, 1);
  if (!shader.parse(GetDefaultResources(), 330, ECoreProfile, true, true, EShMsgDefault)) {
    *log = shader.getInfoLog();
    return false;
  }
  glslang::TProgram program;
  program.addShader(&shader);
  if (!program.link(EShMsgDefault)) {
    *log = program.getInfoLog();
    return false;
  }
  log->clear();
  return true;
}

bool CompileHlsl(const char* vertex_text, const char* pixel_text, ShaderCompileResult* result,
                 bool own_text = false) {
  *result = ShaderCompileResult{};
  if (!vertex_text || !pixel_text) {
    result->messages = "missing shader text\n";
    return false;
  }
  if (!CompileStage(kShaderStageVertex, vertex_text, result, &result->program.vertex_text, own_text) ||
      !CompileStage(kShaderStagePixel, pixel_text, result, &result->program.fragment_text, own_text))
    return false;
  // Texts the HLSL front end lets through can still translate to GLSL that no
  // driver takes (a 3D sampler read with 2D coordinates): they fail here, with
  // the reason, rather than at the device.
  for (ShaderStage stage : {kShaderStageVertex, kShaderStagePixel}) {
    const std::string& text = stage == kShaderStageVertex ? result->program.vertex_text : result->program.fragment_text;
    std::string log;
    if (!ValidateGlsl(stage, text, &log)) {
      result->failed_stage = stage;
      result->messages = "the translated shader does not compile:\n" + log;
      return false;
    }
  }
  return true;
}

}  // namespace

void ShaderCompile_WarmUp() {
  if (g_warmUp) return;
  g_warmUp = new std::thread([] {
    ShaderCompileResult result;
    CompileHlsl("float4 main(float4 p : POSITION) : POSITION { return p; }",
                "float4 main(float4 c : COLOR0) : COLOR0 { return c; }", &result, true);
  });
  // The compiler's own tables must not go while it runs.
  std::atexit(JoinWarmUp);
}

bool ShaderCompile_Hlsl(const char* vertex_text, const char* pixel_text, ShaderCompileResult* result) {
  JoinWarmUp();
  return CompileHlsl(vertex_text, pixel_text, result);
}

bool ShaderCompile_ValidateGlsl(ShaderStage stage, const std::string& text, std::string* log) {
  JoinWarmUp();
  return ValidateGlsl(stage, text, log);
}
