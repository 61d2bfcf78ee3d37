#include "Graphics/ShaderCompile.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_glsl.hpp>

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <thread>
#include <vector>

#include "Base/Leaving.h"
#include "Host/Process.h"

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
  return std::string("uniform vec2 ") + kShaderHalfPixelUniform + ";\n" + kShaderDeviceClipGlsl +
         "void main()\n{\n"
         "    td_user_main();\n"
         "    gl_Position = td_DeviceClip(" + position + ", " + kShaderHalfPixelUniform + ");\n"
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

// ---- The HLSL front end in a helper process ---------------------------------------------

// glslang's HLSL front end dereferences null on some malformed texts (found by
// fuzzing); it runs in a helper process, so such a text fails to compile with
// a message instead of ending the runner. The helper is started by exec, never
// forked: a fork of this threaded process could inherit a lock held by another
// thread and wait forever. A request that takes longer than this is stopped.
constexpr int kFrontEndMostMs = 20000;
// What either side takes from the other: a text, and the answer's parts.
constexpr uint32_t kFrontEndTextMost = 16u << 20;
constexpr uint32_t kFrontEndWordsMost = 16u << 20;
constexpr uint32_t kFrontEndMessagesMost = 1u << 20;
constexpr char kFrontEndProgram[] = "tindral-hlsl";

// kNonsense: bytes came, but they do not form an answer.
enum class ReadResult { kDone, kEnded, kLate, kNonsense };

// Reads exactly `size` bytes, until the deadline when one is given.
ReadResult ReadExactly(int fd, void* data, size_t size,
                       std::optional<std::chrono::steady_clock::time_point> until = std::nullopt) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    if (until) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return ReadResult::kLate;
      pollfd w{fd, POLLIN, 0};
      const int r = poll(&w, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r == 0) return ReadResult::kLate;
      if (r < 0) return ReadResult::kEnded;
    }
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return ReadResult::kEnded;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return ReadResult::kDone;
}

// The helper found beside the running program, else in the build's own folder
// (test programs and tools live elsewhere); empty when there is none.
std::string FrontEndProgramPath() {
  std::vector<std::string> places;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string dir(self, static_cast<size_t>(n));
    places.push_back(dir.substr(0, dir.rfind('/') + 1) + kFrontEndProgram);
  }
#ifdef TINDRAL_HELPER_DIR
  places.push_back(std::string(TINDRAL_HELPER_DIR) + "/" + kFrontEndProgram);
#endif
  for (const std::string& place : places)
    if (access(place.c_str(), X_OK) == 0) return place;
  return {};
}

}  // namespace

HlslFrontEndHelper::HlslFrontEndHelper(std::vector<std::string> argv, int most_ms)
    : argv_(std::move(argv)), most_ms_(most_ms) {}

HlslFrontEndHelper::~HlslFrontEndHelper() { Stop(); }

void HlslFrontEndHelper::Stop() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (pid_ > 0) HostProcess_Kill(pid_);
  pid_ = -1;
}

bool HlslFrontEndHelper::Prepare(std::string* messages) { return fd_ >= 0 || Start(messages); }

bool HlslFrontEndHelper::Start(std::string* messages) {
  if (argv_.empty()) {
    *messages = "the HLSL front end's helper program was not found\n";
    return false;
  }
  int32_t pair[2];
  int error = 0;
  if (!HostProcess_HandlePair(pair, &error)) {
    *messages = std::string("the HLSL front end could not be started: ") + std::strerror(error) + "\n";
    return false;
  }
  HostSpawn spawn;
  spawn.argv = argv_;
  spawn.search_path = false;
  // The helper reads requests from and answers on its standard input; what it
  // prints (a crash report) is not the runner's output.
  spawn.stdin_handle = pair[1];
  spawn.quiet = true;
  const int64_t pid = HostProcess_Spawn(spawn, &error);
  HostProcess_CloseHandle(pair[1]);
  if (pid < 0) {
    HostProcess_CloseHandle(pair[0]);
    *messages = "the HLSL front end could not be started: " + argv_[0] + ": " + std::strerror(error) + "\n";
    return false;
  }
  pid_ = pid;
  fd_ = pair[0];
  return true;
}

bool HlslFrontEndHelper::Translate(ShaderStage stage, const char* text, std::vector<uint32_t>* spirv,
                                   std::string* messages) {
  spirv->clear();
  messages->clear();
  const size_t length = std::strlen(text);
  if (length > kFrontEndTextMost) {
    *messages = "the shader text is too long\n";
    return false;
  }
  if (!Prepare(messages)) return false;
  const uint32_t request[2] = {static_cast<uint32_t>(stage), static_cast<uint32_t>(length)};
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(most_ms_);
  uint8_t ok = 0;
  uint32_t count = 0, message_size = 0;
  ReadResult got = ReadResult::kEnded;
  if (HostProcess_WriteAll(fd_, request, sizeof request) && HostProcess_WriteAll(fd_, text, length)) {
    got = ReadExactly(fd_, &ok, 1, until);
    if (got == ReadResult::kDone) got = ReadExactly(fd_, &count, 4, until);
    if (got == ReadResult::kDone && (ok > 1 || count > kFrontEndWordsMost)) got = ReadResult::kNonsense;
    if (got == ReadResult::kDone) {
      spirv->resize(count);
      got = ReadExactly(fd_, spirv->data(), size_t{count} * 4, until);
    }
    if (got == ReadResult::kDone) got = ReadExactly(fd_, &message_size, 4, until);
    if (got == ReadResult::kDone && message_size > kFrontEndMessagesMost) got = ReadResult::kNonsense;
    if (got == ReadResult::kDone) {
      messages->resize(message_size);
      got = ReadExactly(fd_, messages->data(), message_size, until);
    }
  }
  if (got == ReadResult::kDone) return ok == 1;
  // A helper that crashed, hung or answered nonsense is ended; the next text starts another.
  spirv->clear();
  close(fd_);
  fd_ = -1;
  // One whose link ended is let finish its exit (for its signal) within the
  // same limit; one that answered nonsense may go on running, and is ended now.
  HostProcessEnd end;
  bool reaped = false;
  while (got == ReadResult::kEnded && !reaped && std::chrono::steady_clock::now() < until) {
    reaped = HostProcess_Poll(pid_, &end);
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!reaped) end = HostProcess_Kill(pid_);
  pid_ = -1;
  *messages = got == ReadResult::kLate
                  ? "the HLSL front end did not finish with this text\n"
                  : "the HLSL front end failed on this text" +
                        (end.signal != 0 && !end.killed
                             ? " (signal " + std::to_string(end.signal) + ")"
                             : std::string()) +
                        "\n";
  return false;
}

int ShaderCompile_ServeFrontEnd(int fd) {
  for (;;) {
    uint32_t request[2];
    if (ReadExactly(fd, request, sizeof request) != ReadResult::kDone) return 0;  // the runner is done
    if (request[0] > kShaderStagePixel || request[1] > kFrontEndTextMost) return 1;
    std::string text(request[1], '\0');
    if (ReadExactly(fd, text.data(), text.size()) != ReadResult::kDone) return 1;
    std::vector<uint32_t> words;
    std::string log;
    const uint8_t ok = HlslToSpirv(static_cast<ShaderStage>(request[0]), text.c_str(), &words, &log) ? 1 : 0;
    if (log.size() > kFrontEndMessagesMost) log.resize(kFrontEndMessagesMost);
    if (words.size() > kFrontEndWordsMost) return 1;
    const uint32_t count = static_cast<uint32_t>(words.size()), message_size = static_cast<uint32_t>(log.size());
    if (!HostProcess_WriteAll(fd, &ok, 1) || !HostProcess_WriteAll(fd, &count, 4) ||
        !HostProcess_WriteAll(fd, words.data(), words.size() * 4) || !HostProcess_WriteAll(fd, &message_size, 4) ||
        !HostProcess_WriteAll(fd, log.data(), log.size()))
      return 1;
  }
}

namespace {

// The runner's own helper, one request at a time from any thread. Never
// destroyed: at exit the helper sees its input end and ends itself. Without
// the helper program (a runner copied alone) the front end runs in process.
struct RunnerFrontEnd {
  std::mutex lock;
  std::unique_ptr<HlslFrontEndHelper> helper;
  RunnerFrontEnd() {
    const std::string path = FrontEndProgramPath();
    if (!path.empty()) helper = std::make_unique<HlslFrontEndHelper>(std::vector<std::string>{path}, kFrontEndMostMs);
  }
};
RunnerFrontEnd& TheFrontEnd() {
  static RunnerFrontEnd& front_end = *new RunnerFrontEnd;
  return front_end;
}

void PrepareHelper() {
  RunnerFrontEnd& f = TheFrontEnd();
  std::lock_guard<std::mutex> hold(f.lock);
  std::string ignored;
  if (f.helper) f.helper->Prepare(&ignored);
}

bool HlslToSpirvInHelper(ShaderStage stage, const char* text, std::vector<uint32_t>* spirv, std::string* messages) {
  RunnerFrontEnd& f = TheFrontEnd();
  std::lock_guard<std::mutex> hold(f.lock);
  if (!f.helper) return HlslToSpirv(stage, text, spirv, messages);
  return f.helper->Translate(stage, text, spirv, messages);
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
  answer.ok = HlslToSpirvInHelper(stage, text, &answer.spirv, &answer.messages);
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

// The HLSL front end runs in the helper; the rest here.
bool CompileStage(ShaderStage stage, const char* text, ShaderCompileResult* result, std::string* glsl) {
  std::vector<uint32_t> spirv;
  const std::string hlsl = WithScalarsForOneVectors(text);
  const bool translated = HlslToSpirvCached(stage, hlsl.c_str(), &spirv, &result->messages);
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

bool CompileHlsl(const char* vertex_text, const char* pixel_text, ShaderCompileResult* result) {
  *result = ShaderCompileResult{};
  if (!vertex_text || !pixel_text) {
    result->messages = "missing shader text\n";
    return false;
  }
  if (!CompileStage(kShaderStageVertex, vertex_text, result, &result->program.vertex_text) ||
      !CompileStage(kShaderStagePixel, pixel_text, result, &result->program.fragment_text))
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

namespace {

// The answers the warm-up thread made ahead, by texts; read only after it is joined.
std::map<std::pair<std::string, std::string>, std::pair<bool, ShaderCompileResult>>& PreparedAnswers() {
  static auto& answers = *new std::map<std::pair<std::string, std::string>, std::pair<bool, ShaderCompileResult>>;
  return answers;
}

}  // namespace

void ShaderCompile_WarmUp() { ShaderCompile_WarmUp({}); }

void ShaderCompile_WarmUp(std::vector<std::pair<std::string, std::string>> texts) {
  if (g_warmUp) return;
  g_warmUp = new std::thread([texts = std::move(texts)] {
    // The helper builds its HLSL tables while this thread builds the GLSL
    // checker's, which every translation ends with.
    PrepareHelper();
    std::string log;
    ValidateGlsl(kShaderStageVertex, "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n", &log);
    for (const auto& pair : texts) {
      ShaderCompileResult answer;
      const bool ok = CompileHlsl(pair.first.c_str(), pair.second.c_str(), &answer);
      PreparedAnswers()[pair] = {ok, std::move(answer)};
    }
  });
  // The compiler's own tables must not go while it runs: joined when the
  // runner leaves, before any static's destructor.
  Leaving_AddStep(JoinWarmUp);
}

bool ShaderCompile_Hlsl(const char* vertex_text, const char* pixel_text, ShaderCompileResult* result) {
  JoinWarmUp();
  if (vertex_text && pixel_text) {
    auto& prepared = PreparedAnswers();
    auto found = prepared.find({vertex_text, pixel_text});
    if (found != prepared.end()) {
      const bool ok = found->second.first;
      *result = std::move(found->second.second);
      prepared.erase(found);
      return ok;
    }
  }
  return CompileHlsl(vertex_text, pixel_text, result);
}

bool ShaderCompile_ValidateGlsl(ShaderStage stage, const std::string& text, std::string* log) {
  JoinWarmUp();
  return ValidateGlsl(stage, text, log);
}
