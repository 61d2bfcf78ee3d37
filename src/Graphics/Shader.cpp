/*
 * Loads shader records from the SHDR chunk, compiles them late, and puts the requested one on the
 * device with its constants. The early reader hands the HLSL texts to the compiler ahead of time;
 * Shader_Load then creates records marked pending, which are compiled by idle work or by the first
 * Shader_Get. Shader_Request only notes a choice, and Shader_Apply makes it current, sets the
 * device program and sends the system uniforms. Uniform setters resolve their handle in the
 * current shader, so a shader must be applied before its values are set. All of it shares the
 * table in Graphics_State().
 */
#include "Graphics/Shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Console.h"
#include "Base/Timing.h"
#include "Core/ScriptError.h"
#include "Graphics/Batcher.h"
#include "Graphics/GraphicsState.h"
#include "Graphics/RenderState.h"
#include "Graphics/ShaderCompile.h"
#include "Run/Chunks.h"

namespace {

ShaderTableState& Shaders() { return Graphics_State().shader; }

// Reports an error text as the original platform does for a shader: an
// aborting run-time error whose report names the shader and its stage.
void ReportShaderError(const ShaderRecord& record, const std::string& text, bool fragment) {
  ErrorEventContext& ctx = Error_EventContext();
  // The context is borrowed for one report and put back, so a later error is not blamed on this
  // shader. shader_name points into the record's own string, which has to outlive the report.
  const ErrorEventContext saved = ctx;
  ctx.event_kind = -1;
  ctx.shader_name = record.name.c_str();
  ctx.fragment_shader = fragment;
  Error_ReportRuntime(text.c_str(), true);
  Error_EventContext() = saved;
}

ShaderConstant ShaderDescribe(const DeviceShaderConstant& k, int32_t handle) {
  ShaderConstant c;
  c.name = k.name;
  c.handle = handle;
  c.vertex = k.vertex;
  c.register_index = k.register_index;
  c.register_count = k.register_count;
  c.rows = k.rows;
  c.columns = k.columns;
  c.elements = k.elements;
  c.column_major = k.column_major;
  switch (k.kind) {
    case ShaderValueKind::Bool: c.type = 1; break;
    case ShaderValueKind::Int: c.type = 2; break;
    case ShaderValueKind::Float: c.type = 3; break;
    case ShaderValueKind::Sampler: c.type = 12; break;
    case ShaderValueKind::Other: c.type = 0; break;
  }
  if (k.kind == ShaderValueKind::Sampler) {
    c.klass = 4;
    c.bytes = 4;
  } else {
    // Type classes follow from the shape: 0 for a single value, 1 for one row of several columns,
    // 2 or 3 for a row-major or column-major matrix, 4 for a sampler and 5 for the rest.
    // Shader_SetMatrices depends on the 3.
    c.klass = k.kind == ShaderValueKind::Other ? 5 : k.rows > 1 ? (k.column_major ? 3 : 2) : k.columns > 1 ? 1 : 0;
    // Four bytes a component, with an element count of 0 taken as one: a plain 4 by 4 matrix has 4
    // * 4 * 1 * 4 = 64 bytes.
    c.bytes = k.rows * k.columns * std::max(1, k.elements) * 4;
  }
  return c;
}

// Needs record->compiled to be set already. A constant's handle is its position in the list, which
// is what lets ShaderConstantOf and Shader_FindSampler index by it, so the list must not be
// reordered afterwards.
void Shader_BuildConstants(ShaderRecord* record) {
  CompiledShader& compiled = *record->compiled;
  compiled.constants.clear();
  // The compiler lists each stage's constants in turn, the vertex stage's first.
  for (const DeviceShaderConstant& k : compiled.program.constants)
    compiled.constants.push_back(ShaderDescribe(k, static_cast<int32_t>(compiled.constants.size())));
  // This one is a register number, used as a texture stage, while the fields below are handles. In
  // each of them -1 means the shader does not have that name.
  record->base_texture_register = Shader_FindSampler(record, "td_BaseTexture");
  record->matrices = Shader_FindUniform(record, "td_Matrices");
  record->lights_direction = Shader_FindUniform(record, "td_Lights_Direction");
  record->lights_pos_range = Shader_FindUniform(record, "td_Lights_PosRange");
  record->lights_colour = Shader_FindUniform(record, "td_Lights_Colour");
  record->ambient_colour = Shader_FindUniform(record, "td_AmbientColour");
  record->lighting_enabled = Shader_FindUniform(record, "td_LightingEnabled");
}

const ShaderConstant* ShaderConstantOf(int32_t handle) {
  // Handles mean something only for the current shader. A null result covers no shader, one that
  // did not compile and a handle out of range, so -1 from a failed lookup can be passed in as it
  // is.
  if (!Shaders().current || !Shaders().current->compiled) return nullptr;
  const auto& constants = Shaders().current->compiled->constants;
  if (handle < 0 || handle >= static_cast<int32_t>(constants.size())) return nullptr;
  return &constants[static_cast<size_t>(handle)];
}

// Writes registers from the constant's first register, bounded by the file.
// floats: a whole number of registers, four floats each.
bool ShaderWriteRegisters(const ShaderConstant& k, const float* values, size_t floats) {
  // No registers to write before the device is made: the caller hears of it.
  if (!HostDevice_Installed()) return false;
  const int32_t count = static_cast<int32_t>(floats / 4);
  // Values past the end of the register file are dropped without an error: with 2 registers of
  // room, a write of 5 sends 2 and still returns true.
  const int32_t room = std::max(0, kShaderRegisters - k.register_index);
  if (count == 0 || room == 0) return true;
  HostDevice().SetShaderConstants(k.vertex, k.register_index, values, std::min(count, room));
  return true;
}

// Drops the fraction toward zero, so -2.7 gives -2; NaN and infinities give 0.
double ShaderWholePart(double d) { return std::isfinite(d) ? std::trunc(d) : 0.0; }

bool ShaderSetOne(int32_t handle, int32_t count, const double values[4], bool whole) {
  const ShaderConstant* k = ShaderConstantOf(handle);
  if (!k) return false;
  // A whole register is written whatever the count, so components not given become 0: two whole
  // values 1.5 and 2.5 send 1, 2, 0, 0. Counts outside 0 to 4 are clamped.
  float reg[4] = {};
  for (int32_t i = 0; i < std::clamp(count, 0, 4); ++i)
    reg[i] = static_cast<float>(whole ? ShaderWholePart(values[i]) : values[i]);
  return ShaderWriteRegisters(*k, reg, 4);
}

// n values fill registers four at a time; a last part-filled register is
// padded with 0 rather than dropped.
bool ShaderSetArray(int32_t handle, int32_t count, const double* values, bool whole) {
  const ShaderConstant* k = ShaderConstantOf(handle);
  if (!k || count < 0 || (!values && count > 0)) return false;
  // Rounds up to full registers: 5 values take (5 + 3) / 4 * 4 = 8 floats, two registers, the last
  // three floats being 0.
  std::vector<float> regs((static_cast<size_t>(count) + 3) / 4 * 4, 0.0f);
  for (int32_t i = 0; i < count; ++i)
    regs[static_cast<size_t>(i)] = static_cast<float>(whole ? ShaderWholePart(values[i]) : values[i]);
  return ShaderWriteRegisters(*k, regs.data(), regs.size());
}

void ShaderSendMatrices() {
  if (!Shaders().current || Shaders().current->matrices < 0) return;
  DeviceMatrix m[5];
  // Matrix numbers 0 to 4 are sent in that order, which is the order the shader's td_Matrices
  // array has to expect.
  for (int32_t i = 0; i < 5; ++i) Graphics_GetMatrix(i, &m[i]);
  Shader_SetMatrices(Shaders().current->matrices, 5, m);
}

// The record must already be the current shader, since its handles are looked up there. Uniforms
// the shader lacks have handle -1 and are skipped.
void SendSystemUniforms(ShaderRecord* s) {
  ShaderSendMatrices();
  ShaderLights lights;
  // Without a lights source, the values a new ShaderLights starts with are sent.
  if (Shaders().lights) Shaders().lights(&lights);
  if (const ShaderConstant* k = ShaderConstantOf(s->ambient_colour)) {
    float reg[4];
    // The lowest byte goes to the first component, scaled to 0 to 1: a byte of 0xFF gives 1.0 and
    // 0x80 gives about 0.502.
    for (int32_t i = 0; i < 4; ++i) reg[i] = static_cast<float>((lights.ambient >> (8 * i)) & 0xFF) / 255.0f;
    ShaderWriteRegisters(*k, reg, 4);
  }
  // Eight rows of four floats lie one after another, so a single write of 32 floats fills eight
  // registers, one per light.
  auto send8 = [](int32_t handle, const float (&data)[8][4]) {
    if (const ShaderConstant* k = ShaderConstantOf(handle)) ShaderWriteRegisters(*k, &data[0][0], 32);
  };
  send8(s->lights_direction, lights.direction);
  send8(s->lights_colour, lights.colour);
  send8(s->lights_pos_range, lights.pos_range);
  if (s->lighting_enabled >= 0) {
    const double on[4] = {lights.enabled ? 1.0 : 0.0, 0, 0, 0};
    Shader_SetBool(s->lighting_enabled, 1, on);
  }
}

// The device program of a compiled shader, made on the current device when
// it has none there yet.
DeviceHandle ShaderDeviceProgram(ShaderRecord* record) {
  CompiledShader* compiled = record->compiled.get();
  // Without a device there is no program yet, which is no error of the shader.
  if (!HostDevice_Installed() || !compiled) return 0;
  IGraphicsDevice* device = &HostDevice();
  // The handle belongs to the device that made it; if the current device is another one, the
  // program is created again from the compiled code.
  if (compiled->device == device && compiled->handle) return compiled->handle;
  std::string log;
  DeviceHandle handle = 0;
  if (device->CreateShader(compiled->program, &handle, &log) != kDeviceOk || !handle) {
    RunnerConsole().Output("Error in shader \"%s\":\n\n %s\n", record->name.c_str(), log.c_str());
    // With has_error set, later calls to Shader_SetDevice report the stored error at once and do
    // not try the device again.
    record->has_error = true;
    record->error = log.empty() ? "Invalid shader" : log;
    record->error_stage = kShaderErrorPixel;
    return 0;
  }
  compiled->device = device;
  compiled->handle = handle;
  return handle;
}

bool ShdrReader(const ChunkContext& ctx) { return Shader_Load(ctx); }

// The first pass sees the shaders while the window is still to open: the
// compiler prepares itself meanwhile, and the shaders compile in their turn.
// The records' HLSL texts are translated on that thread too, in order; a
// record that does not read is left to the loader to report.
bool ShdrEarlyReader(const ChunkContext& ctx) {
  // Only a head start for the compiler: it returns true whatever it finds, and creates no records.
  // An unreadable list, or one of zeros, starts nothing.
  std::vector<uint32_t> offsets;
  if (!ctx.container.ReadPointerList(ctx.chunk.offset, &offsets, nullptr) ||
      std::none_of(offsets.begin(), offsets.end(), [](uint32_t o) { return o != 0; }))
    return true;
  std::vector<std::pair<std::string, std::string>> texts;
  for (uint32_t offset : offsets) {
    uint32_t vertex_at = 0, pixel_at = 0;
    std::string vertex, pixel;
    // Skips the 8 bytes of name offset and type, then picks two entries from the table of source
    // offsets, the same layout that Shader_Load reads in full.
    if (offset != 0 && ctx.container.ReadU32(offset + 8ull + 4ull * kSourceHlsl9Vertex, &vertex_at) &&
        ctx.container.ReadU32(offset + 8ull + 4ull * kSourceHlsl9Pixel, &pixel_at) &&
        ctx.container.ReadStringCopy(vertex_at, &vertex) && ctx.container.ReadStringCopy(pixel_at, &pixel) &&
        !vertex.empty() && !pixel.empty())
      texts.emplace_back(std::move(vertex), std::move(pixel));
  }
  ShaderCompile_WarmUp(std::move(texts));
  return true;
}

}  // namespace

// Lets the shader in use see a changed matrix without being applied again; it does nothing when
// that shader has no td_Matrices.
void Shader_MatrixChanged() { ShaderSendMatrices(); }

void Shader_Suspend(bool suspend) {
  if (!Shaders().current || !Shaders().current->compiled || !HostDevice_Installed()) return;
  // Draws what is batched while the outgoing program is still set. The current shader is not
  // changed, which is how the call with false knows what to bring back.
  Graphics_Flush();
  if (suspend) {
    HostDevice().SetShader(0);
    Graphics_SetBaseTextureStage(0);
  } else {
    Shader_SetDevice(Shaders().current);
    // A shader without td_BaseTexture has register -1, which is raised to stage 0.
    Graphics_SetBaseTextureStage(static_cast<uint32_t>(std::max(0, Shaders().current->base_texture_register)));
  }
}

void Shader_SetLightsSource(void (*source)(ShaderLights* out)) { Shaders().lights = source; }

bool Shader_Load(const ChunkContext& ctx) {
  std::vector<uint32_t> offsets;
  if (!Chunk_ReadList(ctx, &offsets)) return false;
  const ContainerView& view = ctx.container;
  for (uint32_t offset : offsets) {
    if (offset == 0) continue;
    uint32_t name_offset = 0, source_offsets[kShaderSources] = {}, count = 0;
    int32_t type = 0;
    // Once one read fails, ok stays false and the remaining reads are skipped, so the record is
    // judged in one place below.
    bool ok = view.ReadU32(offset, &name_offset) && view.ReadI32(offset + 4ull, &type);
    for (int32_t i = 0; ok && i < kShaderSources; ++i)
      ok = view.ReadU32(offset + 8ull + 4ull * static_cast<uint64_t>(i), &source_offsets[i]);
    const uint64_t attributes_at = offset + 8ull + 4ull * kShaderSources;
    // The count comes from the data, so the whole attribute list is checked to lie inside the
    // container before the loop relies on it. The 64-bit factors keep a large count from wrapping
    // round.
    ok = ok && view.ReadU32(attributes_at, &count) && view.Contains(attributes_at + 4, 4ull * count);
    std::string name;
    std::array<std::string, kShaderSources> sources;
    std::vector<std::string> attributes;
    ok = ok && view.ReadStringCopy(name_offset, &name);
    for (int32_t i = 0; ok && i < kShaderSources; ++i) ok = view.ReadStringCopy(source_offsets[i], &sources[static_cast<size_t>(i)]);
    for (uint32_t i = 0; ok && i < count; ++i) {
      uint32_t at = 0;
      std::string attribute;
      ok = view.ReadU32(attributes_at + 4 + 4ull * i, &at) && view.ReadStringCopy(at, &attribute);
      attributes.push_back(std::move(attribute));
    }
    // One bad record fails the whole load, though records created before it stay in the table.
    if (!ok) {
      LoadGame_SetError("SHDR: a shader record does not fit the container");
      return false;
    }
    // The start's first frame needs no shader: the translation, already under
    // way on a thread of its own, is waited for only when a shader is used or
    // once that frame is on the screen.
    Shader_Create(name, type, sources, attributes)->compile_pending = true;
    // Added once per record, but the first run handles the whole table; later runs find no pending
    // flag and do nothing.
    Timing_AddIdleWork(Shader_CompilePending);
  }
  return true;
}

void Shader_CompilePending() {
  for (const std::unique_ptr<ShaderRecord>& owned : Shaders().table) {
    ShaderRecord* record = owned.get();
    if (!record->compile_pending) continue;
    // Cleared before compiling, so a shader that fails is not compiled again by the next idle run
    // or Shader_Get.
    record->compile_pending = false;
    // Failing without has_error means an HLSL source was empty, since a compiler failure sets the
    // flag and prints its own message.
    if (!Shader_Compile(record) && !record->has_error) {
      RunnerConsole().Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                             record->name.c_str());
      record->has_error = true;
      record->error = "Invalid shader";
    }
  }
}

ShaderRecord* Shader_Create(const std::string& name, int32_t type, const std::array<std::string, kShaderSources>& sources,
                            const std::vector<std::string>& attributes) {
  auto record = std::make_unique<ShaderRecord>();
  // The index is the record's place in the table. The table holds pointers, so the returned
  // address stays good as more shaders are added, until Shader_Reset.
  record->index = static_cast<int32_t>(Shaders().table.size());
  record->name = name;
  record->type = type;
  record->sources = sources;
  record->attributes = attributes;
  Shaders().table.push_back(std::move(record));
  return Shaders().table.back().get();
}

bool Shader_Compile(ShaderRecord* record) {
  if (!record) return false;
  const std::string& vs = record->sources[kSourceHlsl9Vertex];
  const std::string& ps = record->sources[kSourceHlsl9Pixel];
  // Both stages are required. A missing one returns false with no error recorded, which
  // Shader_CompilePending turns into its own message.
  if (vs.empty() || ps.empty()) return false;
  ShaderCompileResult result;
  if (!ShaderCompile_Hlsl(vs.c_str(), ps.c_str(), &result)) {
    record->has_error = true;
    record->error = result.messages;
    // A vertex failure is only printed here and raised as a run-time error once Shader_SetDevice
    // is given the record; a fragment failure is raised immediately.
    if (result.failed_stage == kShaderStageVertex) {
      record->error_stage = kShaderErrorVertex;
      RunnerConsole().Output("Error in vertex shader \"%s\":\n\n %s\n", record->name.c_str(), result.messages.c_str());
    } else {
      record->error_stage = kShaderErrorPixel;
      RunnerConsole().Output("Error in fragment shader \"%s\"\n\n %s\n", record->name.c_str(), result.messages.c_str());
      ReportShaderError(*record, result.messages, true);
    }
    return false;
  }
  // Starts a fresh object, so no device handle from an earlier compile is carried over, and it
  // must exist before the constants are built.
  record->compiled = std::make_unique<CompiledShader>();
  record->compiled->program = std::move(result.program);
  Shader_BuildConstants(record);
  return true;
}

int32_t Shader_Count() { return static_cast<int32_t>(Shaders().table.size()); }

ShaderRecord* Shader_Get(int32_t index) {
  if (index < 0 || index >= Shader_Count()) return nullptr;
  ShaderRecord* record = Shaders().table[static_cast<size_t>(index)].get();
  // In table order, so that their messages come as a load would give them.
  if (record->compile_pending) Shader_CompilePending();
  return record;
}

int32_t Shader_FindUniform(const ShaderRecord* record, const char* name) {
  if (!record || !record->compiled || !name) return -1;
  const auto& constants = record->compiled->constants;
  // Looks through all constants for the underscored name before trying the plain one. If both
  // stages have the name, the vertex stage's handle is returned, as its constants are listed
  // first.
  for (const std::string& wanted : {std::string("_") + name, std::string(name)})
    for (const ShaderConstant& k : constants)
      if (k.name == wanted) return k.handle;
  return -1;
}

int32_t Shader_FindSampler(const ShaderRecord* record, const char* name) {
  const int32_t handle = Shader_FindUniform(record, name);
  // Gives the sampler's register, not its handle; handles are for the uniform setters.
  return handle < 0 ? -1 : record->compiled->constants[static_cast<size_t>(handle)].register_index;
}

void Shader_Request(ShaderRecord* record) {
  if (record == Shaders().requested) return;
  Shaders().requested = record;
  // Compared with the current shader, not just set to true: with A current, requesting B and then
  // A again leaves nothing pending.
  Shaders().pending = Shaders().requested != Shaders().current;
}

void Shader_Apply() {
  // Batched geometry was meant for the old shader, so it is drawn before the switch.
  Graphics_Flush();
  Shaders().pending = false;
  Shaders().current = Shaders().requested;
  Shader_SetDevice(Shaders().current);
  if (!Shaders().current || !Shaders().current->compiled) {
    Graphics_SetBaseTextureStage(0);
    return;
  }
  Graphics_SetBaseTextureStage(static_cast<uint32_t>(std::max(0, Shaders().current->base_texture_register)));
  // Comes after current is set, because constants are looked up through it. The registers may
  // still hold another shader's values, so the system uniforms are sent on each apply.
  SendSystemUniforms(Shaders().current);
}

void Shader_SetDevice(ShaderRecord* record) {
  // A broken shader raises its stored error on each attempt, and the device keeps the program it
  // had. A null record, or one not compiled, selects program 0 instead.
  if (record && record->has_error) {
    ReportShaderError(*record, record->error, record->error_stage == kShaderErrorPixel);
    return;
  }
  // Set on the device when it is made; no program missing is reported before.
  if (!HostDevice_Installed()) return;
  IGraphicsDevice& device = HostDevice();
  if (record && record->compiled) {
    const DeviceHandle handle = ShaderDeviceProgram(record);
    if (!handle) {
      ReportShaderError(*record, record->error, true);
      return;
    }
    device.SetShader(handle);
  } else {
    device.SetShader(0);
  }
}

ShaderRecord* Shader_Current() { return Shaders().current; }
bool Shader_Pending() { return Shaders().pending; }

// Booleans take the whole-number path, so 0.5 is cut to 0 and counts as false.
bool Shader_SetBool(int32_t handle, int32_t count, const double values[4]) { return ShaderSetOne(handle, count, values, true); }
bool Shader_SetInt(int32_t handle, int32_t count, const double values[4]) { return ShaderSetOne(handle, count, values, true); }
bool Shader_SetFloat(int32_t handle, int32_t count, const double values[4]) {
  return ShaderSetOne(handle, count, values, false);
}
bool Shader_SetIntArray(int32_t handle, int32_t count, const double* values) {
  return ShaderSetArray(handle, count, values, true);
}
bool Shader_SetFloatArray(int32_t handle, int32_t count, const double* values) {
  return ShaderSetArray(handle, count, values, false);
}

bool Shader_SetMatrices(int32_t handle, int32_t count, const DeviceMatrix* matrices) {
  const ShaderConstant* k = ShaderConstantOf(handle);
  if (!k || count < 0 || (!matrices && count > 0)) return false;
  // A column-major constant keeps one column per register. The five the
  // frame sends each draw fit on the stack.
  float few[5 * 16];
  // Used only above five matrices, so the usual send needs no allocation.
  std::vector<float> many;
  float* regs = few;
  if (count > 5) {
    many.resize(static_cast<size_t>(count) * 16);
    regs = many.data();
  }
  for (int32_t n = 0; n < count; ++n)
    for (int32_t r = 0; r < 4; ++r)
      for (int32_t c = 0; c < 4; ++c)
        regs[static_cast<size_t>(n * 16 + (k->klass == 3 ? c * 4 + r : r * 4 + c))] = matrices[n].m[r * 4 + c];
  // In the column-major case the loop above transposes: m[12], row 3 of column 0, goes to slot 0 *
  // 4 + 3 = 3. Each matrix fills four registers, so five take 20.
  return ShaderWriteRegisters(*k, regs, static_cast<size_t>(count) * 16);
}

void Shader_Reset() {
  // Replacing the state destroys the records, so pointers from Shader_Get or Shader_Create are no
  // longer valid. The lights source is forgotten too and has to be set again.
  Shaders() = ShaderTableState{};
}

void Shader_Install() {
  Chunk_RegisterReader("SHDR", ShdrReader);
  Chunk_RegisterEarlyReader("SHDR", ShdrEarlyReader);
}
