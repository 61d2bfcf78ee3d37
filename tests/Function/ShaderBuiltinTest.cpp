// The shader and texture-stage built-ins on the recording device: their
// registration, argument checks with their exact messages, and what reaches
// the device.
#include <vector>

#include "../Graphics/GraphicsTestUtil.h"
#include "BuiltinCall.h"
#include "Core/Function.h"
#include "Function/Function_Shader.h"
#include "Graphics/Display.h"
#include "Graphics/Shader.h"
#include "Graphics/TextureTable.h"

namespace builtintest {
namespace {

// Runs the shader and texture built-ins by name against a device that logs its calls and keeps its
// shader registers in memory. The fixture prepares two shaders that the tests address by number:
// handle 0 compiles from the two HLSL sources here, and handle 1 is marked as failed. A uniform
// handle from shader_get_uniform is an index into the compiled constants, which lead to the
// register a test then reads back. Values can be set only after shader_get_uniform has given the
// handle, and the test makes the shader current first.
constexpr const char* kShaderVertex = R"(
float4x4 td_Matrices[5];
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VS_OUT main(float4 pos : POSITION, float4 col : COLOR0, float2 uv : TEXCOORD0) {
  VS_OUT o;
  o.pos = mul(pos, td_Matrices[4]);
  o.col = col;
  o.uv = uv;
  return o;
}
)";
// The result has to depend on tint and on the sampler: the HLSL compiler drops unused uniforms,
// and the lookups by name would then find nothing.
constexpr const char* kShaderPixel = R"(
sampler2D td_BaseTexture;
float4 tint;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return tex2D(td_BaseTexture, uv) * col * tint; }
)";

class ShaderBuiltins : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    int32_t id;
    if (!Function_Find("shader_set", &id)) InitShaderFunctions();
    // The display and its device must be open before the shader is compiled. A failed ASSERT in
    // SetUp skips the test body, but TearDown still runs.
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 64, 48));
    std::array<std::string, kShaderSources> sources;
    sources[kSourceHlsl9Vertex] = kShaderVertex;
    sources[kSourceHlsl9Pixel] = kShaderPixel;
    // The first shader created gets handle 0, so the creation order here fixes the numbers used in
    // the tests.
    ASSERT_TRUE(Shader_Compile(Shader_Create("good", 1, sources, {})));
    std::array<std::string, kShaderSources> glsl{};
    glsl[kSourceGlslVertex] = "void main() {}";
    // Never compiled: the error flag is set by hand so that shader_is_compiled has an existing
    // shader to answer 0 for.
    Shader_Create("glslonly", 1, glsl, {})->has_error = true;
  }
  void TearDown() override {
    // Graphics goes first, while the host is still attached. The host is then detached because
    // host_ is destroyed with the fixture and the display would keep a dangling pointer.
    Graphics_Release();
    Display_SetHost(nullptr);
    BuiltinTest::TearDown();
  }
  RecordingHost host_;
};

TEST_F(ShaderBuiltins, RegisterInTheirOrderWithTheirCounts) {
  // A count of -1 marks a function that takes a varying number of arguments; the uniform setters
  // accept a handle and one to four values. The order of the rows is part of what is checked.
  const std::pair<const char*, int32_t> rows[] = {
      {"shader_set", 1},
      {"shader_reset", 0},
      {"shader_get_uniform", 2},
      {"shader_get_sampler_index", 2},
      {"shader_set_uniform_i", -1},
      {"shader_set_uniform_i_array", 2},
      {"shader_set_uniform_f", -1},
      {"shader_set_uniform_f_array", 2},
      {"shader_set_uniform_matrix", 1},
      {"shader_set_uniform_matrix_array", 2},
      {"shader_is_compiled", 1},
      {"shaders_are_supported", 0},
      {"texture_set_stage", 2},
      {"texture_get_texel_width", 1},
      {"texture_get_texel_height", 1},
  };
  builtintest::ExpectRegisteredInOrder({std::begin(rows), std::end(rows)});
}

// Covers count, type, handle, array size and texture errors. The result after an error differs by
// function: -1 for most, 0 for the two queries on shader support, 1 for the texel sizes.
TEST_F(ShaderBuiltins, MisuseReportsItsMessage) {
  struct Case {
    const char* name;
    std::vector<GameValue> args;
    std::string message;
    double result;
  };
  // The tail shared by three functions, each of which puts its own name in front. Count errors
  // carry the name too, but type, handle and array errors don't.
  const std::string sprite_id = ": illegal texture provided, This looks like a sprite or background ID.";
  std::vector<Case> cases;
  cases.push_back({"shader_set", {}, "shader_set: Illegal argument count", -1});
  cases.push_back({"shader_set", {S("a")}, "Illegal argument type", -1});
  cases.push_back({"shader_set", {R(7)}, "Illegal shader handle", -1});
  cases.push_back({"shader_reset", {R(0)}, "shader_reset: Illegal argument count", -1});
  cases.push_back({"shader_get_uniform", {R(0)}, "shader_get_uniform: Illegal argument count", -1});
  cases.push_back({"shader_get_uniform", {R(0), R(1)}, "Illegal argument type", -1});
  cases.push_back({"shader_get_uniform", {R(9), S("tint")}, "Illegal shader handle", -1});
  // The lone argument also has the wrong type, so this shows that the count is checked before the
  // type.
  cases.push_back({"shader_get_sampler_index", {S("x")}, "shader_get_sampler_index: Illegal argument count", -1});
  cases.push_back({"shader_get_sampler_index", {S("x"), S("x")}, "Illegal argument type", -1});
  cases.push_back({"shader_set_uniform_i", {R(0)}, "shader_set_uniform_i: Illegal argument count", -1});
  // Five values after the handle, one more than a register holds.
  cases.push_back({"shader_set_uniform_f", {R(0), R(1), R(2), R(3), R(4), R(5)},
                   "shader_set_uniform_f: Illegal argument count", -1});
  cases.push_back({"shader_set_uniform_f", {R(0), S("1")}, "Illegal argument type", -1});
  cases.push_back({"shader_set_uniform_f_array", {R(0), R(1)}, "Illegal argument type", -1});
  cases.push_back({"shader_set_uniform_i_array", {R(0), Array({})}, "Illegal array count", -1});
  cases.push_back({"shader_set_uniform_matrix_array", {R(0)}, "shader_set_uniform_matrix_array: Illegal argument count", -1});
  // Fifteen numbers, one short of a 4 x 4 matrix.
  cases.push_back({"shader_set_uniform_matrix_array", {R(0), Array({std::vector<double>(15, 1.0)})},
                   "Illegal array count", -1});
  cases.push_back({"shader_is_compiled", {}, "shader_is_compiled: Illegal argument count", 0});
  cases.push_back({"shader_is_compiled", {S("a")}, "Illegal argument type", 0});
  cases.push_back({"shader_is_compiled", {R(5)}, "Illegal shader handle", 0});
  cases.push_back({"shaders_are_supported", {R(1)}, "shaders_are_supported: Illegal argument count", 0});
  cases.push_back({"texture_set_stage", {R(0)}, "texture_set_stage: Illegal argument count", -1});
  cases.push_back({"texture_set_stage", {R(0), S("t")}, "Illegal argument type", -1});
  cases.push_back({"texture_set_stage", {R(0), R(5)}, "texture_set_stage" + sprite_id, -1});
  // No texture is created in this test, so 3 names none. The size falls back to 1, which keeps a
  // script's arithmetic on it finite.
  cases.push_back({"texture_get_texel_width", {R(3)}, "texture_get_texel_width" + sprite_id, 1});
  cases.push_back({"texture_get_texel_height", {R(3)}, "texture_get_texel_height" + sprite_id, 1});
  for (Case& c : cases) {
    const std::string& expected = c.message;
    // Only the arguments are moved out; the name and the message stay usable for the checks below.
    const CallResult r = Call(c.name, std::move(c.args));
    EXPECT_TRUE(r.error) << c.name << " " << expected;
    EXPECT_FALSE(r.fatal) << c.name;
    EXPECT_EQ(r.message, expected) << c.name;
    EXPECT_EQ(r.real, c.result) << c.name << " " << expected;
  }
}

TEST_F(ShaderBuiltins, AUniformSetThroughTheBuiltinsReachesItsRegister) {
  EXPECT_EQ(Call("shader_is_compiled", {R(0)}).real, 1);
  EXPECT_EQ(Call("shader_is_compiled", {R(1)}).real, 0);
  const double tint = Call("shader_get_uniform", {R(0), S("tint")}).real;
  // Must stop the test here, since the handle is used below as an index and -1 would run outside
  // the constants.
  ASSERT_GE(tint, 0);
  EXPECT_EQ(Call("shader_get_uniform", {R(0), S("missing")}).real, -1);
  EXPECT_EQ(Call("shader_get_sampler_index", {R(0), S("td_BaseTexture")}).real, 0);
  const CallResult set = Call("shader_set", {R(0)});
  EXPECT_FALSE(set.error) << set.message;
  // The device numbers its shaders from 1, and 0 means none, as the check after shader_reset
  // shows. Handle 0 is therefore a real shader.
  EXPECT_EQ(host_.device->shader, 1u);
  const ShaderConstant& k = Shader_Get(0)->compiled->constants[static_cast<size_t>(tint)];
  // Bank 1 holds the vertex registers and bank 0 the pixel ones. A register is four floats, so
  // register 3 would start at float 12. The pointer looks into the device's own storage, so each
  // later call shows through it.
  const float* reg = &host_.device->shader_registers[k.vertex ? 1 : 0][static_cast<size_t>(k.register_index) * 4];
  // Two values fill the first two components, and the rest of the register becomes 0.
  EXPECT_FALSE(Call("shader_set_uniform_f", {R(tint), R(1), R(2)}).error);
  EXPECT_EQ(std::vector<float>(reg, reg + 4), (std::vector<float>{1, 2, 0, 0}));
  // The integer form cuts towards zero, 3.9 to 3 and -2.5 to -2, and still stores floats.
  EXPECT_FALSE(Call("shader_set_uniform_i", {R(tint), R(3.9), R(-2.5), R(1), R(8)}).error);
  EXPECT_EQ(std::vector<float>(reg, reg + 4), (std::vector<float>{3, -2, 1, 8}));
  // These fractions are exact in binary, so comparing floats with == is sound.
  EXPECT_FALSE(Call("shader_set_uniform_f_array", {R(tint), Array({{0.5, 0.25, 0.125, 1}})}).error);
  EXPECT_EQ(std::vector<float>(reg, reg + 4), (std::vector<float>{0.5f, 0.25f, 0.125f, 1}));
  // The matrix array goes to td_Matrices from its first register, whatever the handle.
  std::vector<double> m(16);
  for (int i = 0; i < 16; ++i) m[static_cast<size_t>(i)] = i;
  EXPECT_FALSE(Call("shader_set_uniform_matrix_array", {R(tint), Array({m})}).error);
  const float* matrices = &host_.device->shader_registers[1][0];
  // The matrix arrives transposed: m[1], row 0 and column 1, holds 1 and must land in float 4, the
  // start of the second register.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(matrices[c * 4 + r], m[static_cast<size_t>(r * 4 + c)]) << r << "," << c;
  EXPECT_FALSE(Call("shader_reset", {}).error);
  EXPECT_EQ(host_.device->shader, 0u);
}

TEST_F(ShaderBuiltins, NoShaderRequestedWhileNoneIsCurrentLeavesTheDeviceAlone) {
  // Drops what SetUp recorded, so that the log holds only what shader_set causes.
  host_.device->calls.clear();
  // Handle -1 asks for no shader. As none is current, nothing changes, and there must be neither a
  // shader call nor a draw of waiting vertices.
  const CallResult r = Call("shader_set", {R(-1)});
  EXPECT_FALSE(r.error);
  EXPECT_TRUE(host_.device->CallsStartingWith("SetShader ").empty());
  EXPECT_TRUE(host_.device->CallsStartingWith("DrawPrimitiveUP").empty());
}

TEST_F(ShaderBuiltins, TextureStagesAndTexelSizes) {
  const int32_t texture = Texture_Create(4, 2, false);
  ASSERT_GE(texture, 0);
  // A texel is one over the texture's size: 1/4 across and 1/2 down.
  EXPECT_EQ(Call("texture_get_texel_width", {R(texture)}).real, 0.25);
  EXPECT_EQ(Call("texture_get_texel_height", {R(texture)}).real, 0.5);
  // Handle -1 stands for no texture and gives 1, the same number that an illegal handle gives
  // along with its error.
  EXPECT_EQ(Call("texture_get_texel_width", {R(-1)}).real, 1);
  host_.device->calls.clear();
  EXPECT_FALSE(Call("texture_set_stage", {R(9), R(texture)}).error);
  EXPECT_TRUE(host_.device->CallsStartingWith("SetTexture").empty()) << "stage 9 does nothing";
  EXPECT_FALSE(Call("texture_set_stage", {R(1), R(texture)}).error);
  // The log is matched by prefix, and the stage comes first in the entry, so this counts the calls
  // for stage 1.
  EXPECT_EQ(host_.device->CallsStartingWith("SetTexture 1").size(), 1u);
  // Handle -1 unbinds the stage, logged as texture 0. The log still holds the earlier bind, so a
  // count of one also shows that the bind passed a real texture.
  EXPECT_FALSE(Call("texture_set_stage", {R(1), R(-1)}).error);
  EXPECT_EQ(host_.device->CallsStartingWith("SetTexture 1 0").size(), 1u);
}

}  // namespace
}  // namespace builtintest
