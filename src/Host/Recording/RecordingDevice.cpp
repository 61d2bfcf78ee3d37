/*
 * Takes the calls of a graphics device without drawing geometry: it describes them as text lines
 * for Log and keeps states, shaders and draws as plain data. Textures and surfaces are entries in
 * a handle map with reference counts; shaders and declarations live in lists of their own. When
 * keep_pixels is set, colour surfaces also hold bytes, which clears, texture writes and copies
 * change and ReadPixels returns. Handles obtained from a create or a getter go back through
 * Release. Countdown fields let the owner make resets and creates fail on purpose.
 */
#include "Host/Recording/RecordingDevice.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The attribute has the compiler check the arguments against the format, as it does for printf.
std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  // Text beyond 255 characters is cut off, never written past the buffer.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// One format takes two bytes; every other value is treated as four.
int32_t BytesPerPixel(uint32_t format) { return format == kFormatA4R4G4B4 ? 2 : 4; }

}  // namespace

RecordingDevice::RecordingDevice(const PresentParams& p, bool keep) : params(p), keep_pixels(keep) {
  caps.raster_caps = 0x180;
  caps.simultaneous_rts = 4;
  caps.vertex_shader_version = 0xFFFE0300;
  caps.pixel_shader_version = 0xFFFF0300;
  Object back;
  back.width = p.back_buffer_width;
  back.height = p.back_buffer_height;
  back.render_target = true;
  // Widening the width first keeps the product from overflowing 32 bits.
  if (keep_pixels) back.pixels.assign(static_cast<size_t>(back.width) * back.height * 4, 0);
  back_buffer_ = Add(std::move(back));
  Object depth;
  depth.width = p.back_buffer_width;
  depth.height = p.back_buffer_height;
  depth.depth = true;
  depth.format = p.depth_format;
  auto_depth_ = Add(std::move(depth));
  // The device starts with its own pair bound, the same state a successful Reset restores.
  targets_[0] = back_buffer_;
  depth_ = auto_depth_;
}

// Handles come from a rising counter, so a freed handle finds nothing instead of naming a later
// object.
DeviceHandle RecordingDevice::Add(Object object) {
  const DeviceHandle handle = next_++;
  objects_.emplace(handle, std::move(object));
  return handle;
}

RecordingDevice::Object* RecordingDevice::Get(DeviceHandle handle) {
  auto it = objects_.find(handle);
  return it == objects_.end() ? nullptr : &it->second;
}

const RecordingDevice::Object* RecordingDevice::Find(DeviceHandle handle) const {
  auto it = objects_.find(handle);
  return it == objects_.end() ? nullptr : &it->second;
}

// Returns copies in the order of the calls. The match is on characters, not on whole names:
// "SetTexture" also finds SetTextureStageState lines, while "SetTexture " with a space does not.
std::vector<std::string> RecordingDevice::CallsStartingWith(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& call : calls)
    if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
  return out;
}

bool RecordingDevice::MultisampleSupported(int32_t level) const {
  // Bit n stands for level n, so level 4 is tested with 0x10. The range check also keeps the shift
  // within 32 bits.
  return level >= 0 && level < 32 && (multisample_levels & (1u << level)) != 0;
}

int32_t RecordingDevice::TestCooperativeLevel() { return cooperative_level; }

// The line is logged even for a reset that fails. A failed one changes nothing but the countdown:
// parameters, bindings and cooperative level stay as they were.
int32_t RecordingDevice::Reset(const PresentParams& p) {
  Log(Line("Reset %dx%d ms=%d swap=%u windowed=%d", p.back_buffer_width, p.back_buffer_height, p.multisample,
           p.swap_effect, p.windowed ? 1 : 0));
  // A value of 2 fails the next two resets and lets the third through.
  if (fail_resets > 0) {
    --fail_resets;
    return kDeviceInvalidCall;
  }
  params = p;
  // The back buffer is resized in place, so handles to it stay valid across a reset; its kept
  // pixels start again at zero.
  Object* back = Get(back_buffer_);
  back->width = p.back_buffer_width;
  back->height = p.back_buffer_height;
  if (keep_pixels) back->pixels.assign(static_cast<size_t>(back->width) * back->height * 4, 0);
  for (DeviceHandle& t : targets_) t = 0;
  targets_[0] = back_buffer_;
  depth_ = auto_depth_;
  // A successful reset ends whatever state TestCooperativeLevel was reporting.
  cooperative_level = kDeviceOk;
  return kDeviceOk;
}

int32_t RecordingDevice::BeginScene() { Log("BeginScene"); return kDeviceOk; }
int32_t RecordingDevice::EndScene() { Log("EndScene"); return kDeviceOk; }
int32_t RecordingDevice::Present() { Log("Present"); return kDeviceOk; }
DeviceHandle RecordingDevice::BackBuffer() { return back_buffer_; }
DeviceHandle RecordingDevice::AutoDepthStencil() { return auto_depth_; }

int32_t RecordingDevice::SetRenderState(uint32_t state, uint32_t value) {
  Log(Line("SetRenderState %u %u", state, value));
  render_states[state] = value;
  return kDeviceOk;
}

int32_t RecordingDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  Log(Line("SetSamplerState %u %u %u", sampler, type, value));
  return kDeviceOk;
}

int32_t RecordingDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  Log(Line("SetTextureStageState %u %u %u", stage, type, value));
  return kDeviceOk;
}

int32_t RecordingDevice::SetTransform(uint32_t kind, const DeviceMatrix& m) {
  // Just four elements reach the line, so a matrix that differs elsewhere leaves the same text.
  Log(Line("SetTransform %u %g %g %g %g", kind, m.m[0], m.m[5], m.m[12], m.m[13]));
  return kDeviceOk;
}

int32_t RecordingDevice::SetViewport(const DeviceViewport& v) {
  Log(Line("SetViewport %d %d %d %d", v.x, v.y, v.width, v.height));
  return kDeviceOk;
}

int32_t RecordingDevice::SetLight(uint32_t index, const DeviceLight& l) {
  // Checked before the log, so a refused index leaves no line; SetTexture and SetRenderTarget log
  // first and refuse afterwards.
  if (index >= kDeviceLights) return kDeviceInvalidCall;
  Log(Line("SetLight %u %u %g %g %g", index, l.type, l.diffuse.r, l.diffuse.g, l.diffuse.b));
  lights[index] = l;
  return kDeviceOk;
}

int32_t RecordingDevice::LightEnable(uint32_t index, bool on) {
  if (index >= kDeviceLights) return kDeviceInvalidCall;
  Log(Line("LightEnable %u %d", index, on ? 1 : 0));
  lights_on[index] = on;
  return kDeviceOk;
}

int32_t RecordingDevice::SetMaterial(const DeviceMaterial& m) {
  Log(Line("SetMaterial %g %g %g", m.diffuse.r, m.ambient.r, m.emissive.r));
  material = m;
  return kDeviceOk;
}

// Counts creates down to one planned failure. With 2, two creates pass and the third fails, which
// leaves the counter at -1; a negative value means no failure, so later creates pass again.
int32_t RecordingDevice::FailCreate() {
  if (creates_before_failure < 0) return kDeviceOk;
  if (creates_before_failure-- > 0) return kDeviceOk;
  return kDeviceOutOfMemory;
}

int32_t RecordingDevice::CreateTexture(int32_t w, int32_t h, int32_t levels, bool usage_rt, uint32_t format,
                                       uint32_t pool, DeviceHandle* out) {
  Log(Line("CreateTexture %dx%d levels=%d rt=%d format=%u pool=%u", w, h, levels, usage_rt ? 1 : 0, format, pool));
  *out = 0;
  // This works because kDeviceOk is zero. The countdown comes before the size check, so a create
  // with a bad size uses up a step as well.
  if (const int32_t hr = FailCreate()) return hr;
  if (w <= 0 || h <= 0 || w > caps.max_texture_size || h > caps.max_texture_size) return kDeviceInvalidCall;
  Object texture;
  texture.kind = Object::Texture;
  texture.width = w;
  texture.height = h;
  texture.levels = levels;
  texture.format = format;
  texture.pool = pool;
  texture.render_target = usage_rt;
  const DeviceHandle handle = Add(std::move(texture));
  // A texture is two objects: the texture entry, which carries the reference count, and a surface
  // for level 0, which carries the pixels. Their texture fields point at each other. No further
  // surfaces are made, whatever levels says.
  Object surface;
  surface.width = w;
  surface.height = h;
  surface.format = format;
  surface.render_target = usage_rt;
  surface.refs = 0;  // lives as long as its texture
  surface.texture = handle;
  if (keep_pixels) surface.pixels.assign(static_cast<size_t>(w) * h * BytesPerPixel(format), 0);
  const DeviceHandle level0 = Add(std::move(surface));
  // The surface needs the texture's handle and the texture the surface's, so this half of the link
  // can be set only after both are added.
  Get(handle)->texture = level0;
  *out = handle;
  return kDeviceOk;
}

int32_t RecordingDevice::CreateSurface(int32_t w, int32_t h, uint32_t format, int32_t multisample, bool depth,
                                       DeviceHandle* out) {
  Log(Line("%s %dx%d format=%u ms=%d", depth ? "CreateDepthStencil" : "CreateRenderTarget", w, h, format,
           multisample));
  *out = 0;
  if (const int32_t hr = FailCreate()) return hr;
  Object surface;
  surface.width = w;
  surface.height = h;
  surface.format = format;
  surface.render_target = !depth;
  surface.depth = depth;
  surface.multisample = multisample;
  // Depth surfaces keep no bytes, which is why ReadPixels refuses them.
  if (keep_pixels && !depth) surface.pixels.assign(static_cast<size_t>(w) * h * 4, 0);
  *out = Add(std::move(surface));
  return kDeviceOk;
}

int32_t RecordingDevice::CreateRenderTarget(int32_t w, int32_t h, uint32_t format, int32_t multisample,
                                            DeviceHandle* out) {
  return CreateSurface(w, h, format, multisample, false, out);
}

int32_t RecordingDevice::CreateDepthStencil(int32_t w, int32_t h, uint32_t format, int32_t multisample,
                                            DeviceHandle* out) {
  return CreateSurface(w, h, format, multisample, true, out);
}

int32_t RecordingDevice::GetSurfaceLevel(DeviceHandle texture, DeviceHandle* out) {
  Object* object = Get(texture);
  *out = 0;
  if (!object || object->kind != Object::Texture) return kDeviceInvalidCall;
  // The reference is counted on the texture although the surface's handle is returned; Release
  // follows the link back to the same count.
  ++object->refs;
  *out = object->texture;
  return kDeviceOk;
}

int32_t RecordingDevice::WriteTexture(DeviceHandle texture, int32_t level, int32_t x, int32_t y, int32_t w,
                                      int32_t h, const uint8_t* pixels, int32_t pitch) {
  Log(Line("WriteTexture %u %d %d %d %d %d", texture, level, x, y, w, h));
  Object* object = Get(texture);
  if (!object || object->kind != Object::Texture) return kDeviceInvalidCall;
  // The rectangle is checked against the size of level 0, whichever level is named.
  if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > object->width || y + h > object->height) return kDeviceInvalidCall;
  // Writes to other levels succeed without storing anything.
  if (level != 0 || !keep_pixels) return kDeviceOk;
  Object* surface = Get(object->texture);
  const int32_t bpp = BytesPerPixel(object->format);
  // Source rows are pitch bytes apart, while stored rows are packed without gaps. In a four-byte
  // texture 8 wide, x 2 and y 1 start at byte (1 * 8 + 2) * 4 = 40.
  for (int32_t row = 0; row < h; ++row)
    std::memcpy(&surface->pixels[(static_cast<size_t>(y + row) * object->width + x) * bpp],
                pixels + static_cast<size_t>(row) * pitch, static_cast<size_t>(w) * bpp);
  return kDeviceOk;
}

int32_t RecordingDevice::StretchRect(DeviceHandle from, DeviceHandle to) {
  Log(Line("StretchRect %u %u", from, to));
  Object* a = Get(from);
  Object* b = Get(to);
  if (!a || !b || a->kind != Object::Surface || b->kind != Object::Surface) return kDeviceInvalidCall;
  // Pixels are copied only between surfaces of equal size and byte count. Other pairs still
  // succeed but leave the target as it was; nothing is scaled here.
  if (a->width == b->width && a->height == b->height && a->pixels.size() == b->pixels.size())
    b->pixels = a->pixels;
  return kDeviceOk;
}

int32_t RecordingDevice::StretchRectPart(DeviceHandle from, const DeviceRect& source, DeviceHandle to,
                                         const DeviceRect& dest) {
  Log(Line("StretchRectPart %u %d %d %d %d %u %d %d %d %d", from, source.x, source.y, source.w, source.h, to, dest.x,
           dest.y, dest.w, dest.h));
  Object* a = Get(from);
  Object* b = Get(to);
  if (!a || !b || a->kind != Object::Surface || b->kind != Object::Surface) return kDeviceInvalidCall;
  // The formats and rectangles are checked before keep_pixels is looked at, so the result code is
  // the same with or without kept pixels.
  if (BytesPerPixel(a->format) != 4 || BytesPerPixel(b->format) != 4) return kDeviceInvalidCall;
  // The source must lie wholly inside its surface. The destination may hang over the edges, and
  // the loops below skip those pixels.
  if (source.w <= 0 || source.h <= 0 || dest.w <= 0 || dest.h <= 0 || source.x < 0 || source.y < 0 ||
      source.x + source.w > a->width || source.y + source.h > a->height)
    return kDeviceInvalidCall;
  if (!keep_pixels) return kDeviceOk;
  // Nearest sampling: the recording device keeps whole pixels.
  for (int32_t row = 0; row < dest.h; ++row) {
    const int32_t ty = dest.y + row;
    if (ty < 0 || ty >= b->height) continue;
    // Scales the row into the source: with 2 source rows and 4 destination rows, rows 0 to 3 read
    // 0, 0, 1 and 1. Since row is below dest.h, the result stays inside the source rectangle. The
    // 64-bit product avoids overflow.
    const int32_t sy = source.y + static_cast<int32_t>(static_cast<int64_t>(row) * source.h / dest.h);
    for (int32_t col = 0; col < dest.w; ++col) {
      const int32_t tx = dest.x + col;
      if (tx < 0 || tx >= b->width) continue;
      const int32_t sx = source.x + static_cast<int32_t>(static_cast<int64_t>(col) * source.w / dest.w);
      std::memcpy(&b->pixels[(static_cast<size_t>(ty) * b->width + tx) * 4],
                  &a->pixels[(static_cast<size_t>(sy) * a->width + sx) * 4], 4);
    }
  }
  return kDeviceOk;
}

int32_t RecordingDevice::SetTexture(uint32_t stage, DeviceHandle texture) {
  Log(Line("SetTexture %u %u", stage, texture));
  if (stage >= 16) return kDeviceInvalidCall;
  // DrawPrimitiveUP stores the handle of stage 0 with each draw.
  textures_[stage] = texture;
  return kDeviceOk;
}

int32_t RecordingDevice::SetRenderTarget(uint32_t index, DeviceHandle surface) {
  Log(Line("SetRenderTarget %u %u", index, surface));
  // Target 0 must have a surface; targets 1 to 3 accept 0, which unbinds them. Binding takes no
  // reference.
  if (index >= 4 || (index == 0 && surface == 0)) return kDeviceInvalidCall;
  if (surface != 0 && !Get(surface)) return kDeviceInvalidCall;
  targets_[index] = surface;
  return kDeviceOk;
}

int32_t RecordingDevice::GetRenderTarget(uint32_t index, DeviceHandle* out) {
  *out = 0;
  if (index >= 4 || targets_[index] == 0) return kDeviceInvalidCall;
  Object* object = Get(targets_[index]);
  // A level of a texture counts on its texture, as in GetSurfaceLevel, so that one Release of the
  // returned handle balances it.
  if (object->texture) ++Get(object->texture)->refs; else ++object->refs;
  *out = targets_[index];
  return kDeviceOk;
}

int32_t RecordingDevice::SetDepthStencil(DeviceHandle surface) {
  Log(Line("SetDepthStencil %u", surface));
  if (surface != 0 && !Get(surface)) return kDeviceInvalidCall;
  depth_ = surface;
  return kDeviceOk;
}

// A successful call adds a reference the caller has to release; with nothing bound it fails and
// *out is 0.
int32_t RecordingDevice::GetDepthStencil(DeviceHandle* out) {
  *out = 0;
  if (depth_ == 0) return kDeviceInvalidCall;
  ++Get(depth_)->refs;
  *out = depth_;
  return kDeviceOk;
}

// Takes one reference away and frees the object when none is left. An unknown handle is ignored,
// which covers 0 from a failed create and objects already freed.
void RecordingDevice::Release(DeviceHandle handle) {
  Object* object = Get(handle);
  if (!object) return;
  if (object->kind == Object::Surface && object->texture) {
    handle = object->texture;  // a texture's level: the texture holds the count
    object = Get(handle);
  }
  // After the redirection above, object and handle both name the texture, so its level surfaces
  // cannot be freed on their own.
  if (--object->refs > 0) return;
  if (handle == back_buffer_ || handle == auto_depth_) {
    object->refs = 1;  // the device's own, never freed
    return;
  }
  // The level 0 surface goes first, because its handle is read from the texture entry that the
  // next line destroys.
  if (object->kind == Object::Texture) objects_.erase(object->texture);
  objects_.erase(handle);
}

// Replaces *out with w * h * 4 bytes, rows packed from the top of the rectangle. A refused call
// leaves *out alone.
int32_t RecordingDevice::ReadPixels(DeviceHandle surface, int32_t x, int32_t y, int32_t w, int32_t h,
                                    std::vector<uint8_t>* out) {
  Object* object = Get(surface);
  if (!object || object->kind != Object::Surface || object->depth) return kDeviceInvalidCall;
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > object->width || y + h > object->height) return kDeviceInvalidCall;
  if (!keep_pixels) {
    // Zeros of the full size let callers index the result in the same way when no pixels are kept.
    out->assign(static_cast<size_t>(w) * h * 4, 0);
    return kDeviceOk;
  }
  out->resize(static_cast<size_t>(w) * h * 4);
  for (int32_t row = 0; row < h; ++row)
    std::memcpy(&(*out)[static_cast<size_t>(row) * w * 4],
                &object->pixels[(static_cast<size_t>(y + row) * object->width + x) * 4], static_cast<size_t>(w) * 4);
  return kDeviceOk;
}

int32_t RecordingDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
  Log(Line("Clear %u %08X %g %u", flags, colour, z, stencil));
  // Only target 0 has its pixels changed. Clears of depth and stencil, and of targets 1 to 3, show
  // in the log line alone.
  if (flags & kClearTarget) {
    Object* target = Get(targets_[0]);
    // Without kept pixels the vector is empty, and the size test skips the fill.
    if (target && BytesPerPixel(target->format) == 4 && target->pixels.size() >= 4) {
      // One pixel, then doubling copies: a game's frame clears several screens.
      uint8_t* p = target->pixels.data();
      const size_t n = target->pixels.size() / 4 * 4;
      // The colour is stored in the machine's byte order: on a little-endian one 0xFF102030 lies
      // in memory as 30 20 10 FF.
      std::memcpy(p, &colour, 4);
      // Each round copies what is already filled, and min trims the last one. Five pixels are 20
      // bytes: after the first 4, the rounds copy 4, 8 and 4. Source and target never overlap, as
      // memcpy demands.
      for (size_t done = 4; done < n; done *= 2) std::memcpy(p + done, p, std::min(done, n - done));
    }
  }
  return kDeviceOk;
}

int32_t RecordingDevice::DrawPrimitiveUP(uint32_t kind, uint32_t count, const void* vertices, uint32_t stride,
                                         uint32_t fvf) {
  Log(Line("DrawPrimitiveUP %u %u stride=%u fvf=%X", kind, count, stride, fvf));
  // Records the state at the moment of the call, so later binding changes do not alter it. The
  // vertex declaration is kept only when fvf is 0; otherwise the fvf describes the vertices.
  Draw draw{kind, count, stride, fvf, textures_[0], {}, fvf == 0 ? declaration : 0};
  const size_t bytes = static_cast<size_t>(HostDevice_VertexCount(kind, count)) * stride;
  // The bytes are copied, so the caller may reuse its buffer after the call.
  if (vertices) draw.vertices.assign(static_cast<const uint8_t*>(vertices), static_cast<const uint8_t*>(vertices) + bytes);
  draws.push_back(std::move(draw));
  return kDeviceOk;
}

int32_t RecordingDevice::CreateShader(const DeviceShaderDesc& desc, DeviceHandle* out, std::string* log) {
  log->clear();
  // The handle is the list's size after the append: the first shader gets 1, and 0 stays free to
  // mean none. These numbers are separate from the object handles, so they must not go to Release.
  shaders.push_back(desc);
  *out = static_cast<DeviceHandle>(shaders.size());
  Log(Line("CreateShader %u", *out));
  return kDeviceOk;
}

int32_t RecordingDevice::SetShader(DeviceHandle handle) {
  Log(Line("SetShader %u", handle));
  // Handle 0 passes and unbinds the shader; the highest valid handle equals the list's size.
  if (handle > shaders.size()) return kDeviceInvalidCall;
  shader = handle;
  return kDeviceOk;
}

int32_t RecordingDevice::SetShaderConstants(bool vertex, int32_t first, const float* values, int32_t count) {
  Log(Line("SetShaderConstants %s %d %d", vertex ? "vertex" : "pixel", first, count));
  // Subtracting count instead of adding it to first avoids overflow. A count above
  // kShaderRegisters makes the right side negative, so any allowed first is refused.
  if (first < 0 || count < 0 || first > kShaderRegisters - count || (!values && count > 0)) return kDeviceInvalidCall;
  // Index 1 holds the vertex registers and index 0 the pixel ones. A register is four floats, so
  // register 3 begins at float 12.
  std::copy(values, values + static_cast<size_t>(count) * 4, shader_registers[vertex ? 1 : 0].begin() + first * 4);
  return kDeviceOk;
}

int32_t RecordingDevice::CreateVertexDeclaration(const std::vector<DeviceVertexElement>& elements, DeviceHandle* out) {
  // Numbered like shaders: the position in the list plus one.
  declarations.push_back(elements);
  *out = static_cast<DeviceHandle>(declarations.size());
  Log(Line("CreateVertexDeclaration %u %zu", *out, elements.size()));
  return kDeviceOk;
}

int32_t RecordingDevice::SetVertexDeclaration(DeviceHandle handle) {
  Log(Line("SetVertexDeclaration %u", handle));
  if (handle > declarations.size()) return kDeviceInvalidCall;
  // Takes effect in draws whose fvf is 0.
  declaration = handle;
  return kDeviceOk;
}
