// The shader family: the 15 shader and texture-stage built-ins, registered
// in their table's order, then the vertex-format built-ins.
#include "Function/Function_Shader.h"

#include <vector>

#include "Function/BuiltinArgs.h"
#include "Graphics/Batcher.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Display.h"
#include "Graphics/RenderState.h"
#include "Graphics/Shader.h"
#include "Graphics/TextureTable.h"
#include "Run/GameData.h"

namespace {

// These texts are reported as they stand, without the built-in's name. Only the count error and
// the texture errors carry a name.
constexpr const char* kShaderIllegalType = "Illegal argument type";
constexpr const char* kShaderIllegalHandle = "Illegal shader handle";
constexpr const char* kShaderIllegalArrayCount = "Illegal array count";

void ShaderCountError(const char* name) { Builtin_ReportError(std::string(name) + ": Illegal argument count"); }

// Gives true for an empty list, so callers check the argument count before relying on it. One
// argument of another kind is enough for false.
bool ShaderAllReals(int argc, const GameValue* args) {
  for (int i = 0; i < argc; ++i)
    if (!args[i].IsReal()) return false;
  return true;
}

// The shader named by argument 0; reports and gives null for a bad handle.
ShaderRecord* ShaderArg(int argc, GameValue* args) {
  // The handle is cut towards zero, so 2.9 names shader 2. Callers need only test for null, since
  // the report has already been made.
  ShaderRecord* record = Shader_Get(Builtin_ArgTruncated(argc, args, 0));
  if (!record) Builtin_ReportError(kShaderIllegalHandle);
  return record;
}

void ShaderApplyPending() {
  // Flushing first draws the queued geometry with the shader and values it was queued under. A
  // requested shader is applied only afterwards, and before the caller writes any uniform.
  Graphics_Flush();
  if (Shader_Pending()) Shader_Apply();
}

// The first row of an array argument as reals.
std::vector<double> ShaderFirstRow(const GameValue& v) {
  // Anything that is not an array, or has no first row, gives an empty list, which callers report
  // as a bad count. A row with a length but no items still counts: length 3 gives three zeros.
  std::vector<double> out;
  const GameArray* array = v.IsArray() ? v.arr : nullptr;
  if (!array || array->row_count < 1 || !array->rows) return out;
  const GameArrayRow& row = array->rows[0];
  for (int32_t i = 0; i < row.length; ++i) out.push_back(row.items ? row.items[i].Real() : 0.0);
  return out;
}

BUILTIN_ROUTINE(F_ShaderSet) {
  // This -1 is never overwritten, so the script gets -1 on success as well as on an error.
  Builtin_SetReal(result, -1);
  if (argc != 1) return ShaderCountError("shader_set");
  // Only texts are refused; other kinds go through the numeric conversion below.
  if (args[0].IsString()) return Builtin_ReportError(kShaderIllegalType);
  const int32_t handle = Builtin_ArgTruncated(argc, args, 0);
  ShaderRecord* record = nullptr;
  // Handle -1 skips the lookup and keeps record null, which requests no shader, just as
  // F_ShaderReset does. Any other unknown handle is reported and leaves the current request alone.
  if (handle != -1) {
    record = Shader_Get(handle);
    if (!record) return Builtin_ReportError(kShaderIllegalHandle);
  }
  // The request only notes the wanted shader; the switch happens in Shader_Apply, which is skipped
  // when nothing is pending.
  Shader_Request(record);
  if (Shader_Pending()) Shader_Apply();
}

BUILTIN_ROUTINE(F_ShaderReset) {
  Builtin_SetReal(result, -1);
  if (argc != 0) return ShaderCountError("shader_reset");
  // Geometry queued so far must be drawn while its shader is still in force, so the flush comes
  // before the request.
  Graphics_Flush();
  Shader_Request(nullptr);
  if (Shader_Pending()) Shader_Apply();
}

// The two lookups share all checks and differ only in Find and in the name used for a count error.
// Find is called only with a valid record and a text argument.
template <int32_t (*Find)(const ShaderRecord*, const char*)>
void ShaderGetUniform(const char* name, GameValue& result, int argc, GameValue* args) {
  Builtin_SetReal(result, -1);
  if (argc != 2) return ShaderCountError(name);
  if (!args[0].IsReal() || !args[1].IsString()) return Builtin_ReportError(kShaderIllegalType);
  if (ShaderRecord* record = ShaderArg(argc, args)) Builtin_SetReal(result, Find(record, args[1].Text()));
}
BUILTIN_ROUTINE(F_ShaderGetUniform) { ShaderGetUniform<Shader_FindUniform>("shader_get_uniform", result, argc, args); }
BUILTIN_ROUTINE(F_ShaderGetSamplerIndex) {
  ShaderGetUniform<Shader_FindSampler>("shader_get_sampler_index", result, argc, args);
}

template <bool (*Set)(int32_t, int32_t, const double[4])>
void ShaderSetUniform(const char* name, GameValue& result, int argc, GameValue* args) {
  Builtin_SetReal(result, -1);
  // One handle plus one to four values, so two to five arguments in all. The table row cannot
  // express this range, and the check has to be here.
  if (argc < 2 || argc > 5) return ShaderCountError(name);
  if (!ShaderAllReals(argc, args)) return Builtin_ReportError(kShaderIllegalType);
  ShaderApplyPending();
  double values[4] = {0, 0, 0, 0};
  // Argument 1 goes to slot 0, and slots without an argument stay 0. With a handle, 0.5 and 2 the
  // call gets the count 2 and the values 0.5, 2, 0, 0.
  for (int i = 1; i < argc; ++i) values[i - 1] = args[i].Real();
  Set(Builtin_ArgTruncated(argc, args, 0), argc - 1, values);
}
BUILTIN_ROUTINE(F_ShaderSetUniformI) { ShaderSetUniform<Shader_SetInt>("shader_set_uniform_i", result, argc, args); }
BUILTIN_ROUTINE(F_ShaderSetUniformF) { ShaderSetUniform<Shader_SetFloat>("shader_set_uniform_f", result, argc, args); }

// Takes the values from one array, so their number is not held to four as in ShaderSetUniform.
template <bool (*Set)(int32_t, int32_t, const double*)>
void ShaderSetUniformArray(const char* name, GameValue& result, int argc, GameValue* args) {
  Builtin_SetReal(result, -1);
  if (argc != 2) return ShaderCountError(name);
  if (!args[0].IsReal() || !args[1].IsArray()) return Builtin_ReportError(kShaderIllegalType);
  ShaderApplyPending();
  const std::vector<double> values = ShaderFirstRow(args[1]);
  // An empty row must stop here, as there would be no first value to point at. The flush and any
  // pending shader switch have already taken place by then.
  if (values.empty()) return Builtin_ReportError(kShaderIllegalArrayCount);
  Set(Builtin_ArgTruncated(argc, args, 0), static_cast<int32_t>(values.size()), values.data());
}
BUILTIN_ROUTINE(F_ShaderSetUniformIArray) {
  ShaderSetUniformArray<Shader_SetIntArray>("shader_set_uniform_i_array", result, argc, args);
}
BUILTIN_ROUTINE(F_ShaderSetUniformFArray) {
  ShaderSetUniformArray<Shader_SetFloatArray>("shader_set_uniform_f_array", result, argc, args);
}

// Both matrix built-ins write into the current shader's td_Matrices; the
// handle they take is not used, as on the original platform.
int32_t CurrentMatrices() {
  const ShaderRecord* current = Shader_Current();
  // Without a current shader this gives -1, which both callers hand on as the location.
  return current ? current->matrices : -1;
}

BUILTIN_ROUTINE(F_ShaderSetUniformMatrix) {
  Builtin_SetReal(result, -1);
  if (argc != 1) return ShaderCountError("shader_set_uniform_matrix");
  // The argument is checked for its kind but its value is not read.
  if (!args[0].IsReal()) return Builtin_ReportError(kShaderIllegalType);
  ShaderApplyPending();
  DeviceMatrix world;
  // Read after the flush and the shader switch, so the matrix sent is the one in force at that
  // moment.
  Graphics_GetMatrix(2, &world);
  Shader_SetMatrices(CurrentMatrices(), 1, &world);
}

BUILTIN_ROUTINE(F_ShaderSetUniformMatrixArray) {
  Builtin_SetReal(result, -1);
  if (argc != 2) return ShaderCountError("shader_set_uniform_matrix_array");
  if (!args[0].IsReal() || !args[1].IsArray()) return Builtin_ReportError(kShaderIllegalType);
  ShaderApplyPending();
  const std::vector<double> values = ShaderFirstRow(args[1]);
  // Integer division drops an incomplete last matrix: 35 values give 32, so two matrices are sent
  // and three values ignored. With 15 values n is 0, and the count error follows.
  const size_t n = values.size() / 16 * 16;
  if (n < 16) return Builtin_ReportError(kShaderIllegalArrayCount);
  std::vector<DeviceMatrix> matrices(n / 16);
  // Values are copied in array order without transposing. Value 20 lands in matrix 1, element 4.
  for (size_t i = 0; i < n; ++i) matrices[i / 16].m[i % 16] = static_cast<float>(values[i]);
  Shader_SetMatrices(CurrentMatrices(), static_cast<int32_t>(matrices.size()), matrices.data());
}

BUILTIN_ROUTINE(F_ShaderIsCompiled) {
  // The failure value is 0 here and not -1, so a bad handle reads as not compiled besides being
  // reported.
  Builtin_SetReal(result, 0);
  if (argc != 1) return ShaderCountError("shader_is_compiled");
  if (args[0].IsString()) return Builtin_ReportError(kShaderIllegalType);
  if (ShaderRecord* record = ShaderArg(argc, args)) Builtin_SetBool(result, !record->has_error);
}

BUILTIN_ROUTINE(F_ShadersAreSupported) {
  Builtin_SetReal(result, 0);
  if (argc != 0) return ShaderCountError("shaders_are_supported");
  Builtin_SetBool(result, Graphics_ShadersSupported());
}

// A texture id of the table, or a page-item reference whose page is used;
// *known is false for a value that is neither (it looks like a resource id).
D3DTexture* StageTexture(int64_t value, bool* known) {
  *known = true;
  // The range is tested before the cast, because a large 64-bit value could otherwise be narrowed
  // to the number of an unrelated texture. An existing texture id wins over every other reading.
  if (value >= 0 && value <= INT32_MAX && Texture_Exists(static_cast<int32_t>(value)))
    return Texture_Get(static_cast<int32_t>(value));
  // Small or negative values that are no texture are taken for resource ids, and the caller
  // reports them. Callers handle -1 before coming here.
  if (value < 2048) {
    *known = false;
    return nullptr;
  }
  // From 2048 on the value counts as a page-item reference. If the item or its page is missing the
  // result is null with *known still true, so callers stay silent.
  const TexturePageEntry* item = Texture_PageItem(value);
  return item && Texture_Exists(item->page) ? Texture_Get(item->page) : nullptr;
}

int64_t StageTextureValue(int argc, GameValue* args, int i) {
  const double d = Builtin_ArgReal(argc, args, i);
  // Converting a double beyond the 64-bit range is undefined, so the limits are tested first. NaN
  // fails both comparisons and also gives -2, which StageTexture rejects, whereas -1 is kept for
  // no texture.
  return d > -1e15 && d < 1e15 ? static_cast<int64_t>(d) : -2;
}

BUILTIN_ROUTINE(F_TextureSetStage) {
  Builtin_SetReal(result, -1);
  if (argc != 2) return ShaderCountError("texture_set_stage");
  if (!ShaderAllReals(argc, args)) return Builtin_ReportError(kShaderIllegalType);
  const int32_t stage = Builtin_ArgTruncated(argc, args, 0);
  // Stages 0 to 8 are accepted. Others are ignored without a report, and before the flush, so they
  // cost no drawing.
  if (stage < 0 || stage > 8) return;
  Graphics_Flush();
  const int64_t value = StageTextureValue(argc, args, 1);
  // A value of -1 clears the stage.
  if (value == -1) return D3DTexture_Bind(stage, nullptr);
  bool known = true;
  D3DTexture* texture = StageTexture(value, &known);
  if (!known)
    return Builtin_ReportError("texture_set_stage: illegal texture provided, This looks like a sprite or background ID.");
  // A reference that leads to no texture leaves the stage's present binding in place.
  if (texture) D3DTexture_Bind(stage, texture);
}

// Width is fixed at compile time, so the two built-ins differ only in the side measured and the
// name reported.
template <bool Width>
void TexelSize(const char* name, GameValue& result, int argc, GameValue* args) {
  // The script gets 1 for -1, for a rejected value and for a reference that leads to no texture.
  Builtin_SetReal(result, 1);
  const int64_t value = StageTextureValue(argc, args, 0);
  if (value == -1) return;
  bool known = true;
  const D3DTexture* texture = StageTexture(value, &known);
  if (!known)
    return Builtin_ReportError(std::string(name) +
                               ": illegal texture provided, This looks like a sprite or background ID.");
  // The 1.0 makes this a floating-point division: a texture 256 wide gives 0.00390625, where whole
  // numbers would give 0.
  if (texture) Builtin_SetReal(result, 1.0 / (Width ? texture->Width() : texture->Height()));
}
BUILTIN_ROUTINE(F_TextureGetTexelWidth) { TexelSize<true>("texture_get_texel_width", result, argc, args); }
BUILTIN_ROUTINE(F_TextureGetTexelHeight) { TexelSize<false>("texture_get_texel_height", result, argc, args); }

// A count of -1 marks the two built-ins that take a varying number of arguments. The routines also
// check argc themselves and name the built-in in the error.
const BuiltinEntry kShaderEntries[] = {
    {"shader_set", F_ShaderSet, 1},
    {"shader_reset", F_ShaderReset, 0},
    {"shader_get_uniform", F_ShaderGetUniform, 2},
    {"shader_get_sampler_index", F_ShaderGetSamplerIndex, 2},
    {"shader_set_uniform_i", F_ShaderSetUniformI, -1},
    {"shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2},
    {"shader_set_uniform_f", F_ShaderSetUniformF, -1},
    {"shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2},
    {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1},
    {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2},
    {"shader_is_compiled", F_ShaderIsCompiled, 1},
    {"shaders_are_supported", F_ShadersAreSupported, 0},
    {"texture_set_stage", F_TextureSetStage, 2},
    {"texture_get_texel_width", F_TextureGetTexelWidth, 1},
    {"texture_get_texel_height", F_TextureGetTexelHeight, 1},
};

}  // namespace

void InitShaderFunctions() { Builtin_RegisterTable(kShaderEntries); }
