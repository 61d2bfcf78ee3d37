// Shader records: the HLSL texts translated to GLSL (checked by glslang's own
// GLSL front end), the constant table from reflection, the uniform lookups and
// uploads on the recording device, the SHDR chunk, and shaders drawing on the
// OpenGL device against the fixed pipeline.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Base/Timing.h"
#include "Core/ScriptError.h"
#include "Graphics/Batcher.h"
#include "Graphics/Display.h"
#include "Graphics/Draw.h"
#include "Graphics/GraphicsService.h"
#include "Graphics/RenderState.h"
#include "Graphics/Shader.h"
#include "Graphics/ShaderCompile.h"
#include "Graphics/TextureTable.h"
#include "Graphics/Window.h"
#include "GraphicsTestUtil.h"
#include "Run/Chunks.h"
#include "OffscreenGL.h"
#include "TestUtil.h"

namespace {

// The position is a row vector multiplied by matrix 4, the combined world, view and projection.
// The array takes four registers per matrix, so matrix 4 sits in registers 16 to 19, which the
// upload tests rely on.
constexpr const char* kVertexPass = R"(
float4x4 td_Matrices[5];
struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VS_OUT main(VS_IN i) {
  VS_OUT o;
  o.pos = mul(i.pos, td_Matrices[4]);
  o.col = i.col;
  o.uv = i.uv;
  return o;
}
)";

// The same with a uniform of its own, also declared by the pixel stage.
constexpr const char* kVertexTime = R"(
float4x4 td_Matrices[5];
float time;
float4 tint;
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VS_OUT main(float4 pos : POSITION, float4 col : COLOR0, float2 uv : TEXCOORD0) {
  VS_OUT o;
  o.pos = mul(pos, td_Matrices[4]);
  o.col = col * tint + time;
  o.uv = uv;
  return o;
}
)";

// Texel times vertex colour is also what the fixed pipeline gives, which is why this text can be
// compared with it byte for byte.
constexpr const char* kPixelPass = R"(
sampler2D td_BaseTexture;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return tex2D(td_BaseTexture, uv) * col; }
)";

// Has neither sampler nor uniform, so it suits plain shapes and serves as the sound pixel stage
// where only the vertex text is under test.
constexpr const char* kPixelUntextured = R"(
float4 main(float4 col : COLOR0) : COLOR0 { return col; }
)";

// Together with kVertexTime this declares tint in both stages, which gives two separate constants
// of one name.
constexpr const char* kPixelTint = R"(
float4 tint;
float4 main(float4 col : COLOR0) : COLOR0 { return col * tint; }
)";

// The game's flash: texel x vertex colour with the colour forced to white.
constexpr const char* kPixelFlash = R"(
sampler2D td_BaseTexture;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
  float4 t = tex2D(td_BaseTexture, uv) * col;
  return float4(1.0, 1.0, 1.0, t.a);
}
)";

// A texture lookup moved by a uniform, with a second sampler.
constexpr const char* kPixelLookup = R"(
sampler2D td_BaseTexture;
sampler2D extra;
float2 offset;
int mode;
bool flag;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
  float4 t = tex2D(td_BaseTexture, uv + offset);
  if (flag) t = tex2D(extra, uv);
  return t * col * (mode + 1);
}
)";

// Fills only the two HLSL 9 slots; the others stay empty strings, the form in which a record has
// no text for that language.
std::array<std::string, kShaderSources> ShaderTexts(const char* vs, const char* ps) {
  std::array<std::string, kShaderSources> s;
  s[kSourceHlsl9Vertex] = vs;
  s[kSourceHlsl9Pixel] = ps;
  return s;
}

// The stage is part of the key because both stages may declare one name. The pointer leads into
// r's own constant list, so it is good only while r lives and the list is unchanged; null means no
// such constant.
const DeviceShaderConstant* FindConstant(const ShaderCompileResult& r, const char* name, bool vertex) {
  for (const DeviceShaderConstant& k : r.program.constants)
    if (k.name == name && k.vertex == vertex) return &k;
  return nullptr;
}

// ---- The translation --------------------------------------------------------------------

TEST(ShaderCompile, ShadersOfTheKindGamesUseTranslateToValidGlsl) {
  struct Case {
    const char* what;
    const char* vs;
    const char* ps;
  } const cases[] = {{"pass-through", kVertexPass, kPixelPass},  {"untextured", kVertexPass, kPixelUntextured},
                     {"tint", kVertexTime, kPixelTint},           {"flash", kVertexPass, kPixelFlash},
                     {"lookup", kVertexPass, kPixelLookup}};
  for (const Case& c : cases) {
    ShaderCompileResult r;
    // An assertion, since without a translation the texts checked below would say nothing about
    // the translator.
    ASSERT_TRUE(ShaderCompile_Hlsl(c.vs, c.ps, &r)) << c.what << ": " << r.messages;
    std::string log;
    EXPECT_TRUE(ShaderCompile_ValidateGlsl(kShaderStageVertex, r.program.vertex_text, &log))
        << c.what << "\n" << log << "\n" << r.program.vertex_text;
    EXPECT_TRUE(ShaderCompile_ValidateGlsl(kShaderStagePixel, r.program.fragment_text, &log))
        << c.what << "\n" << log << "\n" << r.program.fragment_text;
    // Stages meet by semantic: the vertex colour output is the pixel colour input.
    EXPECT_NE(r.program.vertex_text.find("out vec4 td_v_COLOR0;"), std::string::npos) << c.what;
    EXPECT_NE(r.program.fragment_text.find("in vec4 td_v_COLOR0;"), std::string::npos) << c.what;
    // The position must pass through td_DeviceClip on its way to gl_Position; a translation that
    // assigned it directly would still be valid GLSL, so only this search notices.
    EXPECT_NE(r.program.vertex_text.find("gl_Position = td_DeviceClip(td_v_"), std::string::npos) << c.what;
  }
}

// Gives the checks above their worth: a validator that accepted every text would let a bad
// translation through. Here x is undeclared.
TEST(ShaderCompile, TheValidatorRejectsBrokenGlsl) {
  std::string log;
  EXPECT_FALSE(ShaderCompile_ValidateGlsl(kShaderStageVertex, "#version 330\nvoid main() { gl_Position = x; }\n", &log));
  EXPECT_NE(log.find("ERROR"), std::string::npos);
}

TEST(ShaderCompile, OneComponentVectorsCompileAsScalars) {
  // mul() of a float1 and a matrix (a size mismatch) crashed the HLSL front
  // end; it is now an error with a message.
  for (const char* vs : {"float4x4 m;\nfloat4 main(float1 p : POSITION) : POSITION { return mul(p, m); }",
                         "float4x4 m;\nfloat4 main(float1 p : POSITION) : POSITION { return mul(m, p); }"}) {
    // Both argument orders of mul are tried, as each is a mismatch of its own.
    ShaderCompileResult r;
    EXPECT_FALSE(ShaderCompile_Hlsl(vs, kPixelUntextured, &r)) << vs;
    EXPECT_FALSE(r.messages.empty()) << vs;
  }
  // One-component vectors used as the scalars they are still compile.
  const char* vs =
      "float4x4 m;\nint1 k;\nfloat4 main(float4 p : POSITION) : POSITION "
      "{ float1 s = p.x; return mul(p, m) * s * k; }";
  ShaderCompileResult r;
  EXPECT_TRUE(ShaderCompile_Hlsl(vs, kPixelUntextured, &r)) << r.messages;
}

TEST(ShaderCompile, ATextThatCrashesTheFrontEndFailsWithAMessage) {
  // glslang's HLSL front end dereferences null on this one (found by fuzzing);
  // it runs in a child process, and the compile fails here instead.
  ShaderCompileResult r;
  EXPECT_FALSE(ShaderCompile_Hlsl(kVertexPass, "float td_Matrices[];struct{float s:F;float c;}td_Matrices", &r));
  // The vertex text is sound, so the failure has to be put down to the pixel stage.
  EXPECT_EQ(r.failed_stage, kShaderStagePixel);
  EXPECT_NE(r.messages.find("HLSL front end failed"), std::string::npos) << r.messages;
  // The next text compiles as before.
  EXPECT_TRUE(ShaderCompile_Hlsl(kVertexPass, kPixelPass, &r)) << r.messages;
}

// The front end's helper is a process of its own: one that hangs, dies or
// answers nonsense (on its standard input, which is its end of the link) is
// ended and the text fails with a message saying which, and the next text
// starts a new helper.
TEST(ShaderCompile, AHelperThatMisbehavesFailsTheTextWithAClearMessage) {
  // Only the hanging helper needs its limit to pass; the others must fail
  // on their own, long before a hang guard of minutes.
  constexpr int kHangLimitMs = 300, kGuardMs = 120000;
  // Each row is a program to run in place of the helper, a part of the message it must lead to,
  // and the time it gets to answer. Only the sleeping one is meant to run into its limit; one that
  // writes nonsense and then sleeps must be given up for the nonsense, not for the time.
  struct Case {
    std::vector<std::string> argv;
    const char* message;
    int limit_ms;
  } const cases[] = {
      {{"/bin/sh", "-c", "exec sleep 600"}, "did not finish", kHangLimitMs},
      {{"/bin/sh", "-c", "printf 'garbage!' >&0; exec sleep 600"}, "failed on this text", kGuardMs},
      // A word count far beyond any text's: refused before anything is allocated for it.
      {{"/bin/sh", "-c", "printf '\\001\\377\\377\\377\\177' >&0; exec sleep 600"}, "failed on this text",
       kGuardMs},
      {{"/bin/sh", "-c", "kill -TERM $$"}, "failed on this text (signal 15)", kGuardMs},
      {{"/bin/true"}, "failed on this text", kGuardMs},
      {{"/nonexistent/tindral-hlsl"}, "could not be started", kGuardMs},
  };
  for (const Case& c : cases) {
    HlslFrontEndHelper helper(c.argv, c.limit_ms);
    // The second round uses the same object after its process has been ended or never started. It
    // must fail with the same message, not hang or report some leftover state.
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::vector<uint32_t> spirv;
      std::string messages;
      EXPECT_FALSE(helper.Translate(kShaderStagePixel, kPixelPass, &spirv, &messages)) << c.argv.back();
      EXPECT_NE(messages.find(c.message), std::string::npos) << c.argv.back() << ": " << messages;
      // A failed translation hands out no words, so a caller cannot take part of an answer for a
      // shader.
      EXPECT_TRUE(spirv.empty());
    }
  }
}

// The real helper: a crash fails its text with the signal, and the same
// helper object goes on with a new process for the next text.
TEST(ShaderCompile, TheHelperOutlivesACrashingText) {
  const char* build = std::getenv("TINDRAL_BUILD_DIR");
  // The helper program is found only through the build directory, so without that variable there
  // is nothing to run and the test is skipped, not failed.
  if (!build) GTEST_SKIP() << "TINDRAL_BUILD_DIR is not set";
  HlslFrontEndHelper helper({std::string(build) + "/tindral-hlsl"}, 120000);
  std::vector<uint32_t> spirv;
  std::string messages;
  // The order is the point: a sound text, a crashing one, one with an ordinary syntax error, and a
  // sound one again. The first success proves that the program runs at all, and the last that
  // neither kind of failure stops the object from serving more texts.
  ASSERT_TRUE(helper.Translate(kShaderStageVertex, kVertexPass, &spirv, &messages)) << messages;
  EXPECT_FALSE(helper.Translate(kShaderStagePixel, "float td_Matrices[];struct{float s:F;float c;}td_Matrices",
                                &spirv, &messages));
  EXPECT_NE(messages.find("HLSL front end failed on this text"), std::string::npos) << messages;
  EXPECT_TRUE(spirv.empty());
  // A plain syntax error is an answer of the front end, so its message carries the front end's own
  // error text and not the note about a failed process.
  EXPECT_FALSE(helper.Translate(kShaderStagePixel, "float4 main() : COLOR0 { return 1 +; }", &spirv, &messages));
  EXPECT_NE(messages.find("error"), std::string::npos) << messages;
  ASSERT_TRUE(helper.Translate(kShaderStageVertex, kVertexPass, &spirv, &messages)) << messages;
  // Checked before the first word is read, since indexing an empty vector is undefined.
  ASSERT_FALSE(spirv.empty());
  EXPECT_EQ(spirv[0], 0x07230203u);  // SPIR-V's magic number
}

// Each pair has one bad stage and one sound one, so the stage reported cannot be right by chance.
// An empty pixel text counts as a failing pixel stage.
TEST(ShaderCompile, ErrorsNameTheFailingStage) {
  struct Case {
    const char* vs;
    const char* ps;
    int32_t stage;
  } const cases[] = {{"float4 main() : POSITION { return undeclared; }", kPixelPass, kShaderStageVertex},
                     {kVertexPass, "float4 main() : COLOR0 { return 1 +; }", kShaderStagePixel},
                     {kVertexPass, "", kShaderStagePixel},
                     // Accepted by the HLSL front end, but its translation reads a 3D
                     // sampler with two coordinates: no driver would compile it.
                     {kVertexPass,
                      "sampler3D td_BaseTexture;\n"
                      "float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 "
                      "{ return tex2D(td_BaseTexture, uv) * col; }",
                      kShaderStagePixel}};
  for (const Case& c : cases) {
    ShaderCompileResult r;
    EXPECT_FALSE(ShaderCompile_Hlsl(c.vs, c.ps, &r)) << c.vs;
    EXPECT_EQ(r.failed_stage, c.stage) << c.vs;
    EXPECT_FALSE(r.messages.empty()) << c.vs;
  }
}

// Texts handed to the warm-up are compiled on its thread; the answer a compile
// then takes is the one a compile of its own gives (a second compile of the same
// texts is made afresh), for a sound pair and for a failing one.
TEST(ShaderCompile, TextsCompiledAheadGiveTheAnswerOfACompile) {
  const std::pair<std::string, std::string> sound = {kVertexTime, kPixelLookup};
  const std::pair<std::string, std::string> failing = {kVertexPass, "float4 main() : COLOR0 { return 1 +; }"};
  // One that crashes the front end fails ahead as it does in its turn.
  const std::pair<std::string, std::string> crashing = {kVertexPass,
                                                        "float td_Matrices[];struct{float s:F;float c;}td_Matrices"};
  // All three pairs are handed over at once, so the failing and the crashing one must not spoil
  // the answer kept for another.
  ShaderCompile_WarmUp({sound, failing, crashing});
  for (const auto& pair : {sound, failing, crashing}) {
    ShaderCompileResult ahead, fresh;
    // The first compile takes the answer prepared ahead; the second, of the same texts, has none
    // left to take and does the work itself.
    const bool ok = ShaderCompile_Hlsl(pair.first.c_str(), pair.second.c_str(), &ahead);
    EXPECT_EQ(ShaderCompile_Hlsl(pair.first.c_str(), pair.second.c_str(), &fresh), ok);
    // Without this, two compiles that both failed for the sound pair would count as agreeing.
    EXPECT_EQ(ok, pair == sound) << pair.second;
    if (pair == crashing) {
      EXPECT_NE(ahead.messages.find("HLSL front end failed"), std::string::npos) << ahead.messages;
    }
    // Everything a caller can see is compared, for failing pairs as well: the messages and the
    // failing stage must not reveal which way the answer came.
    EXPECT_EQ(ahead.program.vertex_text, fresh.program.vertex_text);
    EXPECT_EQ(ahead.program.fragment_text, fresh.program.fragment_text);
    EXPECT_EQ(ahead.program.constants.size(), fresh.program.constants.size());
    EXPECT_EQ(ahead.messages, fresh.messages);
    EXPECT_EQ(ahead.failed_stage, fresh.failed_stage);
  }
}

// Registers are numbered from 0 in each stage. In the vertex stage td_Matrices takes 5 * 4 = 20
// registers, 0 to 19, so time lands in 20 and tint in 21. In the pixel stage offset, mode and flag
// take 0, 1 and 2, while samplers count on their own, so td_BaseTexture is 0 as well.
TEST(ShaderCompile, ConstantsGetRegistersOfTheirOwnPerStage) {
  ShaderCompileResult r;
  ASSERT_TRUE(ShaderCompile_Hlsl(kVertexTime, kPixelLookup, &r)) << r.messages;
  // The elements field is 0 for a constant that is not an array and the array length otherwise. A
  // float4 counts as one row of four columns.
  struct Case {
    const char* name;
    bool vertex;
    ShaderValueKind kind;
    int32_t reg, count, rows, columns, elements;
  } const cases[] = {
      {"td_Matrices", true, ShaderValueKind::Float, 0, 20, 4, 4, 5},
      {"time", true, ShaderValueKind::Float, 20, 1, 1, 1, 0},
      {"tint", true, ShaderValueKind::Float, 21, 1, 1, 4, 0},
      {"offset", false, ShaderValueKind::Float, 0, 1, 1, 2, 0},
      {"mode", false, ShaderValueKind::Int, 1, 1, 1, 1, 0},
      {"flag", false, ShaderValueKind::Bool, 2, 1, 1, 1, 0},
      {"td_BaseTexture", false, ShaderValueKind::Sampler, 0, 1, 1, 1, 0},
      {"extra", false, ShaderValueKind::Sampler, 1, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    const DeviceShaderConstant* k = FindConstant(r, c.name, c.vertex);
    ASSERT_NE(k, nullptr) << c.name;
    EXPECT_EQ(k->kind, c.kind) << c.name;
    EXPECT_EQ(k->register_index, c.reg) << c.name;
    EXPECT_EQ(k->register_count, c.count) << c.name;
    EXPECT_EQ(k->rows, c.rows) << c.name;
    EXPECT_EQ(k->columns, c.columns) << c.name;
    EXPECT_EQ(k->elements, c.elements) << c.name;
  }
  // Vertex constants come first.
  ASSERT_FALSE(r.program.constants.empty());
  // Name lookups depend on this order: of a name declared in both stages, the vertex constant is
  // met first.
  EXPECT_TRUE(r.program.constants.front().vertex);
  EXPECT_FALSE(r.program.constants.back().vertex);
}

// ---- Records and uploads on the recording device ------------------------------------------

class ShaderRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 64, 48));
    device_ = host_.device;
    ASSERT_NE(device_, nullptr);
  }
  // Graphics are released while the host still exists. The host is a member of this fixture and is
  // destroyed after TearDown, so the display has to let go of it here.
  void TearDown() override {
    Graphics_Release();
    Display_SetHost(nullptr);
  }
  // The name is taken from the number of records so far, which keeps names apart within a test. A
  // failed compile is reported with its message, but the record is still returned.
  ShaderRecord* Make(const char* vs, const char* ps) {
    ShaderRecord* s = Shader_Create("sh" + std::to_string(Shader_Count()), 1, ShaderTexts(vs, ps), {});
    EXPECT_TRUE(Shader_Compile(s)) << s->error;
    return s;
  }
  // A request only notes the shader; the apply makes it current. Applying only when something is
  // pending means that using the current shader again does not touch the device.
  void Use(ShaderRecord* s) {
    Shader_Request(s);
    if (Shader_Pending()) Shader_Apply();
  }
  // A register is four floats, so register 20 begins at float 80. The vertex registers are in bank
  // 1 and the pixel registers in bank 0.
  const float* Register(bool vertex, int32_t r) { return &device_->shader_registers[vertex ? 1 : 0][r * 4]; }
  RecordingHost host_;
  RecordingDevice* device_ = nullptr;
};

TEST_F(ShaderRecords, UniformsAreFoundByNameWithOrWithoutTheUnderscore) {
  ShaderRecord* s = Make(kVertexTime, kPixelTint);
  const int32_t vertex_tint = Shader_FindUniform(s, "tint");
  ASSERT_GE(vertex_tint, 0);
  // Declared in both stages: the vertex one is found, as vertex constants come first.
  EXPECT_TRUE(s->compiled->constants[static_cast<size_t>(vertex_tint)].vertex);
  EXPECT_GE(Shader_FindUniform(s, "time"), 0);
  // An unknown name and a null record both give -1, and the setters refuse that value as a handle,
  // so a failed lookup can be passed on without a check.
  EXPECT_EQ(Shader_FindUniform(s, "nothing"), -1);
  EXPECT_EQ(Shader_FindUniform(nullptr, "time"), -1);
  // The record keeps the handles of the built-in uniforms, found when it was compiled; -1 stands
  // for one that the shader does not declare, as with the base texture below.
  EXPECT_EQ(s->matrices, Shader_FindUniform(s, "td_Matrices"));
  EXPECT_EQ(s->base_texture_register, -1);
  // A table that names it with the underscore: that name is searched first,
  // even with a constant of the plain name before it.
  const int32_t time = Shader_FindUniform(s, "time");
  // Edits the compiled table in place to get a name that the HLSL texts here do not produce.
  // Constant 0 then bears the plain name and comes earlier, yet the underscored one has to win.
  s->compiled->constants[static_cast<size_t>(time)].name = "_time";
  s->compiled->constants[0].name = "time";
  EXPECT_EQ(Shader_FindUniform(s, "time"), time);
  ShaderRecord* lookup = Make(kVertexPass, kPixelLookup);
  EXPECT_EQ(Shader_FindSampler(lookup, "td_BaseTexture"), 0);
  EXPECT_EQ(Shader_FindSampler(lookup, "extra"), 1);
  EXPECT_EQ(lookup->base_texture_register, 0);
}

TEST_F(ShaderRecords, UploadsWriteTheConstantsRegisters) {
  ShaderRecord* s = Make(kVertexTime, kPixelLookup);
  const double none[4] = {0, 0, 0, 0};
  // Uploads go to the current shader, so before one is applied there is no table to look the
  // handle up in and the call is refused.
  EXPECT_FALSE(Shader_SetFloat(0, 1, none)) << "no current shader";
  Use(s);
  const int32_t time = Shader_FindUniform(s, "time");
  const int32_t offset = Shader_FindUniform(s, "offset");
  const int32_t mode = Shader_FindUniform(s, "mode");
  // The expected values are the whole register, because an upload also sets the parts past its
  // count. With a count of 2 the values {1, 2, 9, 9} become {1, 2, 0, 0}: the nines must not
  // arrive.
  struct Case {
    const char* what;
    bool (*set)(int32_t, int32_t, const double[4]);
    int32_t handle, count;
    double values[4];
    bool ok, vertex;
    int32_t reg;
    float expect[4];
  } const cases[] = {
      {"two floats", Shader_SetFloat, offset, 2, {1, 2, 9, 9}, true, false, 0, {1, 2, 0, 0}},
      {"one float", Shader_SetFloat, time, 1, {0.25, 0, 0, 0}, true, true, 20, {0.25f, 0, 0, 0}},
      {"whole parts", Shader_SetInt, mode, 3, {2.75, -1.5, 7, 0}, true, false, 1, {2, -1, 7, 0}},
      {"handle past the table", Shader_SetFloat, 99, 1, {5, 0, 0, 0}, false, true, 0, {0, 0, 0, 0}},
      {"negative handle", Shader_SetInt, -1, 1, {5, 0, 0, 0}, false, true, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Integer uploads drop the fraction towards zero, 2.75 to 2 and -1.5 to -1, and are stored as
    // floats. The count of 3 is obeyed even though mode is a single int.
    EXPECT_EQ(c.set(c.handle, c.count, c.values), c.ok) << c.what;
    if (!c.ok) continue;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Register(c.vertex, c.reg)[i], c.expect[i]) << c.what << " " << i;
  }
  const double array[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(Shader_SetFloatArray(offset, 6, array));
  // Six floats are rounded up to two whole registers. Register 1 still held {2, -1, 7, 0} from the
  // integer row above, so its third part turning from 7 to 0 shows that the padding really is
  // written.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Register(false, 0)[i], i < 6 ? array[i] : 0.0) << "array " << i;
}

TEST_F(ShaderRecords, MatricesReachTheShaderAsGiven) {
  ShaderRecord* s = Make(kVertexPass, kPixelPass);
  Use(s);
  // Apply sends the five matrices; world x view x projection is the fifth.
  DeviceMatrix wvp;
  // Each register holds one column of the matrix, so entry m[r * 4 + c] is found in part r of
  // register 16 + c. Sixteen is where the fifth matrix starts, 4 * 4 registers in.
  Graphics_GetMatrix(4, &wvp);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Register(true, 16 + c)[r], wvp.m[r * 4 + c]) << r << "," << c;
  // A matrix change re-sends them.
  DeviceMatrix world{};
  // All sixteen entries differ, so swapped rows and columns cannot pass unnoticed: register 8 must
  // read 1, 5, 9, 13.
  for (int i = 0; i < 16; ++i) world.m[i] = static_cast<float>(i + 1);
  // No new request or apply follows. Setting a matrix while a shader is current must itself update
  // the registers, 8 to 11 for matrix 2.
  Graphics_SetMatrix(2, world);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Register(true, 8 + c)[r], world.m[r * 4 + c]) << "world " << r << "," << c;
}

TEST_F(ShaderRecords, RequestAndApplySetTheDeviceOnlyWhenTheShaderChanges) {
  ShaderRecord* s = Make(kVertexPass, kPixelPass);
  device_->calls.clear();
  Shader_Request(nullptr);
  EXPECT_FALSE(Shader_Pending()) << "no shader requested while none is current";
  // The space at the end of the prefix keeps out calls whose names merely begin with SetShader.
  EXPECT_TRUE(device_->CallsStartingWith("SetShader ").empty());
  Use(s);
  EXPECT_EQ(Shader_Current(), s);
  EXPECT_EQ(device_->shader, 1u);
  Use(s);
  // Still one call after two uses, since the second asked for the shader that was already current.
  EXPECT_EQ(device_->CallsStartingWith("SetShader ").size(), 1u);
  Use(nullptr);
  EXPECT_EQ(device_->shader, 0u);
  EXPECT_EQ(Shader_Current(), nullptr);
}

// A vertex stage error is kept in the record by the compile and raised only when the shader is
// applied. The error state is reset between the two steps, so the report checked below can only
// come from the apply.
TEST_F(ShaderRecords, AShaderThatFailedReportsItsErrorWhenMadeCurrent) {
  ShaderRecord* s = Shader_Create("broken", 1, ShaderTexts("float4 main() : POSITION { return nope; }", kPixelPass), {});
  EXPECT_FALSE(Shader_Compile(s));
  EXPECT_TRUE(s->has_error);
  EXPECT_EQ(s->error_stage, kShaderErrorVertex);
  EXPECT_NE(s->error.find("nope"), std::string::npos) << s->error;
  Error_State().dialog_enabled = false;
  Error_Reset();
  Error_State().dialog_enabled = false;
  Use(s);
  EXPECT_TRUE(Error_State().occurred);
  // The last text may be null, and building a std::string from a null pointer is undefined.
  const std::string report = Error_State().last_text ? Error_State().last_text : "";
  EXPECT_NE(report.find("FATAL ERROR in Vertex Shader compilation\n\nShaderName: broken"), std::string::npos) << report;
  EXPECT_EQ(device_->shader, 0u) << "the device keeps its shaders";
}

// Unlike a vertex stage error, this one is raised by the compile itself: no use of the shader
// follows before the error state is checked.
TEST_F(ShaderRecords, APixelStageErrorAbortsAtCompile) {
  ShaderRecord* s = Shader_Create("badpixel", 1, ShaderTexts(kVertexPass, "float4 main() : COLOR0 { return 1 +; }"), {});
  Error_Reset();
  Error_State().dialog_enabled = false;
  EXPECT_FALSE(Shader_Compile(s));
  EXPECT_EQ(s->error_stage, kShaderErrorPixel);
  EXPECT_TRUE(Error_State().occurred);
  const std::string report = Error_State().last_text ? Error_State().last_text : "";
  EXPECT_NE(report.find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: badpixel"), std::string::npos)
      << report;
  // The error state is shared by the whole program, so it is cleared again for whatever test runs
  // next.
  Error_Reset();
}

// The lights module's values at every apply.
void TestLights(ShaderLights* out) {
  out->ambient = 0x80FF4000u;  // bytes lowest first: 0x00, 0x40, 0xFF, 0x80
  out->enabled = true;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) {
      // Each number tells where it belongs: hundreds for the array, tens for the light, units for
      // the component. A colour of 273 can only be light 7, component 3, so a mixed-up array or a
      // wrong stride shows at once.
      out->direction[i][j] = static_cast<float>(i * 10 + j);
      out->pos_range[i][j] = static_cast<float>(100 + i * 10 + j);
      out->colour[i][j] = static_cast<float>(200 + i * 10 + j);
    }
}

TEST_F(ShaderRecords, TheLightUniformsGetTheLightsOnApply) {
  // Every light uniform is read here, and the arrays at their last element, 7, so the compiled
  // table has to cover all eight lights.
  constexpr const char* kVertexLit = R"(
float4x4 td_Matrices[5];
float4 td_AmbientColour;
float4 td_Lights_Direction[8];
float4 td_Lights_PosRange[8];
float4 td_Lights_Colour[8];
bool td_LightingEnabled;
float4 main(float4 pos : POSITION, out float4 col : COLOR0) : POSITION {
  col = td_AmbientColour + td_Lights_Direction[7] + td_Lights_PosRange[7] + td_Lights_Colour[7];
  if (td_LightingEnabled) col = col * 2.0;
  return mul(pos, td_Matrices[4]);
}
)";
  ShaderRecord* s = Make(kVertexLit, kPixelUntextured);
  // Has to come before the shader is used, because the apply is what asks this function for the
  // values.
  Shader_SetLightsSource(TestLights);
  Use(s);
  // Handles are positions in the constant table, not registers, so they are converted through the
  // table before the device is read.
  auto reg = [&](int32_t handle) {
    return Register(true, s->compiled->constants[static_cast<size_t>(handle)].register_index);
  };
  ASSERT_GE(s->ambient_colour, 0);
  const float* ambient = reg(s->ambient_colour);
  // The lowest byte of the packed colour goes to the first component, and each is scaled by 255:
  // 0xFF becomes 1 and 0x40 becomes 64 / 255.
  EXPECT_EQ(ambient[0], 0.0f);
  EXPECT_EQ(ambient[1], 0x40 / 255.0f);
  EXPECT_EQ(ambient[2], 1.0f);
  EXPECT_EQ(ambient[3], 0x80 / 255.0f);
  const struct {
    int32_t handle;
    float base;
  } arrays[] = {{s->lights_direction, 0}, {s->lights_pos_range, 100}, {s->lights_colour, 200}};
  for (const auto& a : arrays) {
    ASSERT_GE(a.handle, 0);
    // A float4 array element fills one register, so light i starts i * 4 floats after the array's
    // first register.
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_EQ(reg(a.handle)[i * 4 + j], a.base + i * 10 + j) << a.base << " " << i;
  }
  ASSERT_GE(s->lighting_enabled, 0);
  // A bool is uploaded as a float, 1 for true.
  EXPECT_EQ(reg(s->lighting_enabled)[0], 1.0f);
}

TEST_F(ShaderRecords, ADrawnClearGoesWithoutTheShader) {
  ShaderRecord* s = Make(kVertexPass, kPixelPass);
  Use(s);
  // Makes the clear draw a quad instead of calling the device's own clear. A user shader must not
  // colour that quad, so it is taken off for the draw and put back afterwards.
  Display_State().manual_clear = 1;
  device_->calls.clear();
  Graphics_Clear(0x000000, 1.0f, 0, 1);
  Display_State().manual_clear = 0;
  std::vector<std::string> order;
  // Keeps only shader changes and draws, in the order made. Cutting at 15 characters leaves
  // exactly "DrawPrimitiveUP" without its arguments, while the shorter SetShader calls stay whole.
  for (const std::string& call : device_->calls)
    if (call.rfind("SetShader ", 0) == 0 || call.rfind("DrawPrimitiveUP", 0) == 0) order.push_back(call.substr(0, 15));
  EXPECT_EQ(order, (std::vector<std::string>{"SetShader 0", "DrawPrimitiveUP", "SetShader 1"}));
  EXPECT_EQ(Shader_Current(), s);
}

// ---- The SHDR chunk ----------------------------------------------------------------------

// A container block with a SHDR chunk of the given records (name, sources).
struct ShdrBuilder {
  // The eight bytes in front make sure that nothing lands at offset 0, which the records use to
  // say that a text is absent.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0);
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Put(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  }
  // Writes the length, the characters, a zero and padding to a multiple of four, and returns the
  // offset of the characters, not of the length. As the first string, "good" has its length at 8
  // and its characters at 12, and the next item starts at 20.
  uint32_t String(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    const uint32_t at = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
    while (bytes.size() % 4) bytes.push_back(0);
    return at;
  }
  // Returns the chunk's offset.
  uint32_t Build(const std::vector<std::pair<std::string, std::array<std::string, kShaderSources>>>& records) {
    // Strings and records go in first and their offsets are collected, since the chunk that lists
    // them is written last and needs them known.
    std::vector<uint32_t> record_at;
    for (const auto& rec : records) {
      const uint32_t name = String(rec.first);
      uint32_t sources[kShaderSources] = {};
      for (int i = 0; i < kShaderSources; ++i)
        sources[i] = rec.second[static_cast<size_t>(i)].empty() ? 0 : String(rec.second[static_cast<size_t>(i)]);
      const uint32_t attr = String("in_Position");
      // Taken after the record's strings are written, so that it points at the name field and the
      // record's words follow without a gap: name, a 1, the source offsets, the attribute count
      // and the attribute offset.
      record_at.push_back(static_cast<uint32_t>(bytes.size()));
      U32(name);
      U32(1);
      for (uint32_t s : sources) U32(s);
      U32(1);
      U32(attr);
    }
    const uint32_t chunk = static_cast<uint32_t>(bytes.size());
    // One more than the records given, to count the null entry at the end.
    U32(static_cast<uint32_t>(records.size() + 1));
    for (uint32_t at : record_at) U32(at);
    U32(0);  // a null record is skipped
    return chunk;
  }
};

// The first frame waits for no shader: the records compile in the first wait
// between frames, or at once when one is used before it, with the load's messages.
const char kInvalidGlslOnly[] = "Invalid shader (is it marked as incompatible type for this target?) \"glslonly\":\n";

// Loads a good record and one without HLSL texts; the log so far.
std::string LoadGoodAndGlslOnly() {
  std::array<std::string, kShaderSources> glsl_only{};
  glsl_only[kSourceGlslVertex] = "void main() {}";
  glsl_only[kSourceGlslFragment] = "void main() {}";
  ShdrBuilder b;
  const uint32_t chunk_at = b.Build({{"good", ShaderTexts(kVertexPass, kPixelFlash)}, {"glslonly", glsl_only}});
  // Made only once the block is complete, because adding bytes to the vector could move them and
  // leave this pointer dangling.
  ContainerView view(b.bytes.data(), b.bytes.size());
  ChunkView chunk;
  std::memcpy(chunk.tag, "SHDR", 4);
  // The chunk covers only the count and the list of offsets. The records and strings lie before it
  // and are reached by offsets from the start of the container.
  chunk.offset = chunk_at;
  chunk.size = static_cast<uint32_t>(b.bytes.size() - chunk_at);
  ChunkContext ctx{view, chunk, 13};
  std::string log;
  Console_SetCapture(&log);
  const bool loaded = Shader_Load(ctx);
  // Ends the capture before the function returns, since it writes through a pointer to a local
  // string.
  Console_SetCapture(nullptr);
  EXPECT_TRUE(loaded);
  return log;
}

TEST_F(ShaderRecords, TheChunkLoadsEveryRecordAndEachCompiles) {
  std::string log = LoadGoodAndGlslOnly();
  // Looking a record up can be what compiles it, so the console is captured here too and the
  // message is searched for in both parts of the log.
  Console_SetCapture(&log);
  ASSERT_EQ(Shader_Count(), 2);
  EXPECT_EQ(Shader_Get(0)->name, "good");
  EXPECT_FALSE(Shader_Get(0)->has_error);
  EXPECT_EQ(Shader_Get(0)->attributes, std::vector<std::string>{"in_Position"});
  EXPECT_TRUE(Shader_Get(1)->has_error);
  EXPECT_EQ(Shader_Get(1)->error, "Invalid shader");
  Console_SetCapture(nullptr);
  EXPECT_NE(log.find(kInvalidGlslOnly), std::string::npos) << log;
}

TEST_F(ShaderRecords, TheChunkLeavesCompilingToTheFirstWait) {
  // This log covers the load alone. The message about the second record must not be in it yet,
  // since it is printed by the compile.
  std::string log = LoadGoodAndGlslOnly();
  EXPECT_EQ(log.find(kInvalidGlslOnly), std::string::npos) << "compiled during the load\n" << log;
  Console_SetCapture(&log);
  Timing_Wait(3000);  // long enough for the idle work
  Timing_Wait(3000);
  Console_SetCapture(nullptr);
  const size_t first = log.find(kInvalidGlslOnly);
  EXPECT_NE(first, std::string::npos) << "not compiled in the first wait\n" << log;
  // The search starts one character past the first hit, so anything found is a second message and
  // therefore a second compile.
  EXPECT_EQ(log.find(kInvalidGlslOnly, first + 1), std::string::npos) << "compiled twice\n" << log;
  EXPECT_NE(Shader_Get(0)->compiled, nullptr);
}

TEST_F(ShaderRecords, AShaderUsedBeforeTheFirstWaitCompilesThen) {
  std::string log = LoadGoodAndGlslOnly();
  Console_SetCapture(&log);
  // Fetching the record is the use meant here: it returns with the compile done, so its fields can
  // be read straight away.
  ShaderRecord* good = Shader_Get(0);
  Console_SetCapture(nullptr);
  ASSERT_NE(good, nullptr);
  EXPECT_NE(good->compiled, nullptr);
  EXPECT_FALSE(good->has_error);
  // The others came with it, in table order.
  EXPECT_NE(log.find(kInvalidGlslOnly), std::string::npos) << log;
  // Goes on in the same log, so a repeat during the wait would appear after the first message.
  Console_SetCapture(&log);
  Timing_Wait(3000);
  Console_SetCapture(nullptr);
  const size_t first = log.find(kInvalidGlslOnly);
  EXPECT_EQ(log.find(kInvalidGlslOnly, first + 1), std::string::npos) << "compiled twice\n" << log;
}

TEST_F(ShaderRecords, ARecordOutsideTheContainerFailsTheLoad) {
  ShdrBuilder b;
  const uint32_t chunk_at = b.Build({{"good", ShaderTexts(kVertexPass, kPixelFlash)}});
  // The record's name offset points past the end.
  const uint32_t record_at = static_cast<uint32_t>(b.bytes[chunk_at + 4] | b.bytes[chunk_at + 5] << 8 |
                                                   b.bytes[chunk_at + 6] << 16 | b.bytes[chunk_at + 7] << 24);
  // The list's first entry, just after the four-byte count, was read lowest byte first to find the
  // record. Its first word is the name offset, and the new value lies far beyond this small block,
  // so the load has to refuse it before reading there.
  b.Put(record_at, 0x7FFFFFF0u);
  ContainerView view(b.bytes.data(), b.bytes.size());
  ChunkView chunk;
  chunk.offset = chunk_at;
  chunk.size = static_cast<uint32_t>(b.bytes.size() - chunk_at);
  ChunkContext ctx{view, chunk, 13};
  EXPECT_FALSE(Shader_Load(ctx));
}

// ---- Drawing on the OpenGL device ----------------------------------------------------------

constexpr int32_t kShaderW = 64, kShaderH = 48;

class ShaderDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.Open(kShaderW, kShaderH));
    // Comparing shaders with the fixed pipeline means something only on the real drawing device,
    // so any other one stops the test here.
    ASSERT_STREQ(HostDevice().Name(), "opengl");
    ASSERT_TRUE(Graphics_BeginFrame());
    Draw_ClearAlpha(0x000000, 1);
  }
  void TearDown() override {
    gl_.Close();
  }
  // Four bytes per pixel in rows from the top, blue first: pixel (x, y) starts at (y * 64 + x) * 4
  // and its red is two bytes further.
  std::vector<uint8_t> Screen() { return Graphics_GrabScreen(kShaderW, kShaderH, 0, 0, kShaderW, kShaderH); }
  ShaderRecord* Make(const char* vs, const char* ps) {
    ShaderRecord* s = Shader_Create("sh" + std::to_string(Shader_Count()), 1, ShaderTexts(vs, ps), {});
    EXPECT_TRUE(Shader_Compile(s)) << s->error;
    return s;
  }
  void Use(ShaderRecord* s) {
    Shader_Request(s);
    if (Shader_Pending()) Shader_Apply();
  }
  // Shapes, or textured quads (one tinted, rotated and half transparent).
  void Scene(int32_t texture) {
    // Each scene starts from its own background, so nothing drawn by the previous pass can show
    // through in the comparison.
    Draw_ClearAlpha(0x203040, 1);
    if (texture < 0) {
      Graphics_SetColour(0x0000FF);
      Draw_Rectangle(4, 4, 13, 13, false);
      Graphics_SetColour(0x00FF00);
      Draw_Rectangle(30, 4, 39, 13, true);
      Draw_Point(20, 6);
      Draw_Line(2, 30, 60, 40);
      return;
    }
    Texture_DrawExt(texture, 0, 0, 8, 20, 8, 8, 0, 0xFFFFFF, 1);
    // The rotation, the tint and the half alpha make the vertex colour and the blending matter,
    // which an upright white quad would not.
    Texture_DrawExt(texture, 0, 0, 40, 20, 4, 4, 0.3f, 0x00FFFF, 0.5f);
  }
  int32_t Texels() {
    // 2 x 2 texels in the device order: red, green / blue, half-transparent white.
    const uint8_t texels[16] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 128};
    return Texture_CreateFromRGBA(2, 2, texels, sizeof texels);
  }
  OffscreenGL gl_;
};

TEST_F(ShaderDraw, PassThroughShadersDrawWhatTheFixedPipelineDraws) {
  const int32_t texture = Texels();
  ASSERT_GE(texture, 0);
  struct Case {
    const char* what;
    const char* pixel;
    int32_t texture;
  } const cases[] = {{"shapes", kPixelUntextured, -1}, {"textured quads", kPixelPass, texture}};
  for (const Case& c : cases) {
    // The reference image is drawn without a shader and then repeated with one, in the same frame
    // and with the same calls.
    Use(nullptr);
    Scene(c.texture);
    const std::vector<uint8_t> fixed = Screen();
    Use(Make(kVertexPass, c.pixel));
    Scene(c.texture);
    const std::vector<uint8_t> shaded = Screen();
    ASSERT_EQ(fixed.size(), shaded.size());
    int32_t differing = 0;
    // A difference of 1 per byte is allowed, as the two paths may round differently.
    for (size_t i = 0; i < fixed.size(); ++i)
      if (std::abs(fixed[i] - shaded[i]) > 1) ++differing;
    EXPECT_EQ(differing, 0) << c.what << ": bytes differing between the fixed pipeline and the shader";
    EXPECT_NE(fixed[(5 * kShaderW + 5) * 4 + 2] + fixed[(22 * kShaderW + 10) * 4 + 2], 2 * 0x20) << c.what << ": nothing drawn";
    // Back to the fixed pipeline.
    Use(nullptr);
    // After the shader is taken off the picture must match the first one exactly, so no state of
    // the shader may linger.
    Scene(c.texture);
    EXPECT_EQ(Screen(), fixed) << c.what;
  }
}

TEST_F(ShaderDraw, TheFlashShaderDrawsAWhiteSilhouette) {
  const int32_t texture = Texels();
  Use(Make(kVertexPass, kPixelFlash));
  Draw_ClearAlpha(0x000000, 1);
  Graphics_SetBlendMode(0);
  Texture_DrawExt(texture, 0, 0, 8, 8, 8, 8, 0, 0xFFFFFF, 1);
  Graphics_Flush();
  const auto s = Screen();
  auto at = [&](int x, int y) { return &s[(static_cast<size_t>(y) * kShaderW + x) * 4]; };
  // The two texels, scaled by 8 from (8, 8), cover pixels 8 to 23 each way. These three corners
  // lie in the opaque red, green and blue texels, and all must come out white.
  for (auto [x, y] : {std::pair{8, 8}, std::pair{23, 8}, std::pair{8, 23}}) {
    EXPECT_EQ(at(x, y)[0], 255) << x << "," << y;
    EXPECT_EQ(at(x, y)[1], 255) << x << "," << y;
    EXPECT_EQ(at(x, y)[2], 255) << x << "," << y;
  }
  // The half-transparent texel blends white over black.
  EXPECT_NEAR(at(23, 23)[2], 128, 1);
  // Outside the quad the black background must be untouched.
  EXPECT_EQ(at(30, 30)[2], 0);
}

TEST_F(ShaderDraw, AUniformReachesTheDraw) {
  ShaderRecord* s = Make(kVertexPass, kPixelTint);
  Use(s);
  const int32_t tint = Shader_FindUniform(s, "tint");
  ASSERT_GE(tint, 0);
  // A part of 0.5 gives 127.5 of 255, so the checks accept a distance of 1 from the 128 listed.
  struct Case {
    double rgba[4];
    int r, g, b;
  } const cases[] = {{{0, 1, 0, 1}, 0, 255, 0}, {{1, 0.5, 0, 1}, 255, 128, 0}, {{0, 0, 1, 1}, 0, 0, 255}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Shader_SetFloat(tint, 4, c.rgba));
    Draw_ClearAlpha(0x000000, 1);
    // With a white vertex colour the product in the shader is the tint alone.
    Graphics_SetColour(0xFFFFFF);
    Draw_Rectangle(0, 0, 9, 9, false);
    // Sends the rectangle while this round's tint is still set, before the next round uploads
    // another.
    Graphics_Flush();
    const auto px = Screen();
    EXPECT_NEAR(px[(5 * kShaderW + 5) * 4 + 2], c.r, 1) << c.r << c.g << c.b;
    EXPECT_NEAR(px[(5 * kShaderW + 5) * 4 + 1], c.g, 1) << c.r << c.g << c.b;
    EXPECT_NEAR(px[(5 * kShaderW + 5) * 4 + 0], c.b, 1) << c.r << c.g << c.b;
  }
}

// The shapes are drawn opaque and only the tint halves the alpha to about 128. That passes a
// reference of 100 and fails 200, so the second row can hold only if the test looks at the
// shader's result and not at the vertex alpha.
TEST_F(ShaderDraw, TheAlphaTestAppliesToTheShadersOutput) {
  ShaderRecord* s = Make(kVertexPass, kPixelTint);
  Use(s);
  const double half[4] = {1, 1, 1, 0.5};
  ASSERT_TRUE(Shader_SetFloat(Shader_FindUniform(s, "tint"), 4, half));
  Graphics_SetBlendMode(0);
  Graphics_SetAlphaTest(true);
  Graphics_SetColour(0xFFFFFF);
  struct Case {
    int32_t ref;
    bool drawn;
  } const cases[] = {{100, true}, {200, false}};
  for (const Case& c : cases) {
    Draw_ClearAlpha(0x000000, 1);
    Graphics_SetAlphaTestRef(c.ref);
    Draw_Rectangle(0, 0, 9, 9, false);
    Graphics_Flush();
    const auto px = Screen();
    EXPECT_EQ(px[(5 * kShaderW + 5) * 4 + 2] != 0, c.drawn) << c.ref;
  }
  // The render state outlives this test body, so the alpha test is switched off again.
  Graphics_SetAlphaTest(false);
}

}  // namespace
