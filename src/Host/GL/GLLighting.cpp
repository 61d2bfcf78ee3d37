/*
 * Lights and fogs vertices in the way of a fixed-function pipeline, with one shader program fed
 * from an array of render states. Build joins and links the two shader texts, Upload turns lights,
 * material and fog states into uniforms, and Uniform remembers each location it has looked up
 * until Destroy. Lighting is done per vertex in eye space, so Upload moves lights through the same
 * view matrix the shader applies to positions. Upload writes to whichever program is current, so
 * this one has to be in use first.
 */
#include "Host/GL/GLLighting.h"

#include "Host/GL/GLProgramCache.h"

#include <cmath>
#include <cstring>

namespace {

// Indices into the render state array, not values; the fog start and end entries hold the bits of
// a float.
constexpr uint32_t kLitStateFogEnable = 28, kLitStateFogColour = 34, kLitStateFogTableMode = 35, kLitStateFogStart = 36,
                   kLitStateFogEnd = 37, kLitStateRangeFog = 48, kLitStateLighting = 137, kLitStateFogVertexMode = 140,
                   kLitStateNormalize = 143;
constexpr uint32_t kLitFogLinear = 3;

// Has no #version line because Build puts one in front, followed by the text that supplies
// td_DeviceClip. Beyond its range a point light adds nothing, not even ambient; within it,
// attenuation 1, 0, 0.25 at distance 2 gives q = 2 and half strength. With lighting off the vertex
// colour passes through unchanged. The fog factor is 1 for no fog: start 10, end 50 and depth 20
// give 30 / 40 = 0.75. The array size 8 has to agree with kDeviceLights.
const char* const kLitVertexShader = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_colour;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec3 a_normal;
uniform mat4 u_world, u_view, u_projection;
uniform vec2 u_half_pixel;
uniform int u_lighting;
uniform int u_normalize;
uniform int u_vertex_diffuse;
uniform vec4 u_ambient;
uniform vec4 u_mat_diffuse, u_mat_ambient, u_mat_emissive;
uniform int u_light_on[8];
uniform int u_light_point[8];
uniform vec4 u_light_diffuse[8];
uniform vec4 u_light_ambient[8];
uniform vec3 u_light_vector[8];  // towards a directional light, or a point light's position (eye space)
uniform vec4 u_light_atten[8];   // range, constant, linear, quadratic
uniform int u_fog_vertex;        // 0 none, 1 eye depth, 2 distance
uniform vec2 u_fog_range;
out vec4 v_colour;
out vec2 v_uv;
out float v_eye_z;
out float v_fog;
void main() {
  vec4 eye = u_view * (u_world * vec4(a_position, 1.0));
  v_eye_z = eye.z;
  gl_Position = td_DeviceClip(u_projection * eye, u_half_pixel);
  v_uv = a_uv;
  vec4 diffuse = u_vertex_diffuse != 0 ? a_colour : u_mat_diffuse;
  if (u_lighting != 0) {
    mat3 normal_matrix = transpose(inverse(mat3(u_view * u_world)));
    vec3 n = normal_matrix * a_normal;
    if (u_normalize != 0 && dot(n, n) > 0.0) n = normalize(n);
    vec3 c = u_mat_emissive.rgb + u_mat_ambient.rgb * u_ambient.rgb;
    for (int i = 0; i < 8; ++i) {
      if (u_light_on[i] == 0) continue;
      vec3 l;
      float atten = 1.0;
      if (u_light_point[i] != 0) {
        vec3 to_light = u_light_vector[i] - eye.xyz;
        float d = length(to_light);
        if (d > u_light_atten[i].x) continue;
        l = d > 0.0 ? to_light / d : vec3(0.0);
        float q = u_light_atten[i].y + u_light_atten[i].z * d + u_light_atten[i].w * d * d;
        atten = q > 0.0 ? 1.0 / q : 1.0;
      } else {
        l = u_light_vector[i];
      }
      c += atten * (diffuse.rgb * u_light_diffuse[i].rgb * max(dot(n, l), 0.0) +
                    u_mat_ambient.rgb * u_light_ambient[i].rgb);
    }
    v_colour = vec4(clamp(c, 0.0, 1.0), clamp(diffuse.a, 0.0, 1.0));
  } else {
    v_colour = a_colour;
  }
  float span = u_fog_range.y - u_fog_range.x;
  float depth = u_fog_vertex == 2 ? length(eye.xyz) : eye.z;
  v_fog = span != 0.0 ? clamp((u_fog_range.y - depth) / span, 0.0, 1.0) : 1.0;
}
)";

// Operation 2 takes the texture alone, and other values multiply it by the vertex colour. The
// alpha test compares whole numbers from 0 to 255, so alpha 0.5 rounds to 128 before it meets the
// reference. Fog comes after the test and blends only rgb, leaving alpha for blending: a factor of
// 0.75 keeps three quarters of the pixel's colour.
const char* const kLitFragmentShader = R"(#version 330 core
in vec4 v_colour;
in vec2 v_uv;
in float v_eye_z;
in float v_fog;
uniform sampler2D u_texture;
uniform int u_textured;
uniform int u_colour_op;
uniform int u_alpha_op;
uniform int u_alpha_test;
uniform int u_alpha_ref;
uniform int u_fog;           // 0 off, 1 table with projected depth, 2 vertex, 3 table with eye depth
uniform vec4 u_fog_colour;
uniform vec2 u_fog_range;
out vec4 o_colour;
bool Compare(int f, int a, int r) {
  if (f == 1) return false;
  if (f == 2) return a < r;
  if (f == 3) return a == r;
  if (f == 4) return a <= r;
  if (f == 5) return a > r;
  if (f == 6) return a != r;
  if (f == 7) return a >= r;
  return true;
}
void main() {
  vec4 c = v_colour;
  if (u_textured != 0) {
    vec4 t = texture(u_texture, v_uv);
    c.rgb = u_colour_op == 2 ? t.rgb : t.rgb * v_colour.rgb;
    c.a = u_alpha_op == 2 ? t.a : t.a * v_colour.a;
  }
  if (u_alpha_test != 0 && !Compare(u_alpha_test, int(floor(c.a * 255.0 + 0.5)), u_alpha_ref)) discard;
  if (u_fog != 0) {
    float f;
    if (u_fog == 2) {
      f = v_fog;
    } else {
      float d = u_fog == 3 ? v_eye_z : gl_FragCoord.z;
      float span = u_fog_range.y - u_fog_range.x;
      f = span != 0.0 ? clamp((u_fog_range.y - d) / span, 0.0, 1.0) : 1.0;
    }
    c.rgb = f * c.rgb + (1.0 - f) * u_fog_colour.rgb;
  }
  o_colour = c;
}
)";


// A point or direction (w 0) through a row-vector matrix.
void GLLit_Through(const DeviceMatrix& m, const float in[3], float w, float out[3]) {
  // Elements 12 to 14 hold the translation, which w 0 drops. The input is read again for every
  // output component, so in and out must not overlap.
  for (int c = 0; c < 3; ++c) out[c] = in[0] * m.m[c] + in[1] * m.m[4 + c] + in[2] * m.m[8 + c] + w * m.m[12 + c];
}

float GLLit_StateFloat(const uint32_t* rs, uint32_t state) {
  float f;
  // Copies the bits instead of converting the number: 0x3F800000 becomes 1.0.
  std::memcpy(&f, &rs[state], 4);
  return f;
}

}  // namespace

// Returns a shader the caller owns, or 0 after appending the driver's message to the log, cut to
// fit the buffer.
GLuint GL_CompileStage(GLenum kind, const char* text, std::string* log) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buffer[2048] = {};
    glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
    *log += buffer;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Fog alone is enough, since the vertex shader computes fog whether or not lighting is on.
bool GLLighting_Wanted(const uint32_t* rs) { return rs[kLitStateLighting] != 0 || rs[kLitStateFogEnable] != 0; }

bool GLLitProgram::Build(std::string* log) {
  // GLSL wants #version ahead of everything but comments and white space, and td_DeviceClip
  // declared before main calls it.
  const std::string vertex = std::string("#version 330 core\n") + kShaderDeviceClipGlsl + kLitVertexShader;
  program_ = GL_LinkProgram(vertex.c_str(), kLitFragmentShader, log);
  if (!program_) return false;
  // glUniform calls act on the current program, so it is bound before the sampler is pointed at
  // texture unit 0; it stays bound on return.
  glUseProgram(program_);
  glUniform1i(Uniform("u_texture"), 0);
  return true;
}

void GLLitProgram::Destroy() {
  if (program_) glDeleteProgram(program_);
  program_ = 0;
  // Locations belong to the deleted program and may differ in the next one.
  uniforms_.clear();
}

GLint GLLitProgram::Uniform(const char* name) {
  auto it = uniforms_.find(name);
  if (it != uniforms_.end()) return it->second;
  // A name the linker dropped gives -1, which is cached too; glUniform calls ignore that location.
  return uniforms_[name] = glGetUniformLocation(program_, name);
}

void GLLitProgram::Upload(const GLLightingState& state, const uint32_t* rs, const DeviceMatrix& view,
                          const DeviceMatrix& projection, bool has_diffuse) {
  glUniform1i(Uniform("u_lighting"), rs[kLitStateLighting] ? 1 : 0);
  glUniform1i(Uniform("u_normalize"), rs[kLitStateNormalize] ? 1 : 0);
  glUniform1i(Uniform("u_vertex_diffuse"), has_diffuse ? 1 : 0);
  // Packed as ARGB from the top byte down: 0xFF804020 gives red 128/255, green 64/255 and blue
  // 32/255.
  const uint32_t a = rs[kRenderStateAmbient];
  glUniform4f(Uniform("u_ambient"), ((a >> 16) & 0xFF) / 255.0f, ((a >> 8) & 0xFF) / 255.0f, (a & 0xFF) / 255.0f,
              (a >> 24) / 255.0f);
  const DeviceMaterial& m = state.material;
  glUniform4f(Uniform("u_mat_diffuse"), m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a);
  glUniform4f(Uniform("u_mat_ambient"), m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a);
  glUniform4f(Uniform("u_mat_emissive"), m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a);
  // Tightly packed, as the array uniforms expect: light 2 starts at index 8 in the four-part
  // arrays and at 6 in vec.
  GLint on[kDeviceLights], point[kDeviceLights];
  float diffuse[kDeviceLights * 4], ambient[kDeviceLights * 4], vec[kDeviceLights * 3], atten[kDeviceLights * 4];
  for (uint32_t i = 0; i < kDeviceLights; ++i) {
    const DeviceLight& l = state.lights[i];
    // Every type except directional takes the point path, with position, range and attenuation.
    const bool is_point = l.type != kLightDirectional;
    on[i] = state.on[i] ? 1 : 0;
    point[i] = is_point ? 1 : 0;
    const float d[4] = {l.diffuse.r, l.diffuse.g, l.diffuse.b, l.diffuse.a};
    const float am[4] = {l.ambient.r, l.ambient.g, l.ambient.b, l.ambient.a};
    std::memcpy(&diffuse[i * 4], d, sizeof d);
    std::memcpy(&ambient[i * 4], am, sizeof am);
    float v[3];
    if (is_point) {
      GLLit_Through(view, l.position, 1.0f, v);
    } else {
      // Towards the light: the travel direction reversed, in eye space, unit length.
      GLLit_Through(view, l.direction, 0.0f, v);
      const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      // A direction of (0, 0, 2) in eye space becomes (0, 0, -1). One of zero length stays zero,
      // so the light gives ambient but no diffuse.
      for (float& c : v) c = len > 0.0f ? -c / len : 0.0f;
    }
    std::memcpy(&vec[i * 3], v, sizeof v);
    const float at[4] = {l.range, l.attenuation0, l.attenuation1, l.attenuation2};
    std::memcpy(&atten[i * 4], at, sizeof at);
  }
  glUniform1iv(Uniform("u_light_on"), kDeviceLights, on);
  glUniform1iv(Uniform("u_light_point"), kDeviceLights, point);
  glUniform4fv(Uniform("u_light_diffuse"), kDeviceLights, diffuse);
  glUniform4fv(Uniform("u_light_ambient"), kDeviceLights, ambient);
  glUniform3fv(Uniform("u_light_vector"), kDeviceLights, vec);
  glUniform4fv(Uniform("u_light_atten"), kDeviceLights, atten);

  int fog = 0, fog_vertex = 0;
  if (rs[kLitStateFogEnable]) {
    // Table fog wins when both modes are linear; if neither is, fog stays 0 and the fragment
    // shader skips it.
    if (rs[kLitStateFogTableMode] == kLitFogLinear) {
      // An affine projection (fourth column 0, 0, 0, 1) fogs by projected depth, any other by eye depth.
      const bool affine = projection.m[3] == 0.0f && projection.m[7] == 0.0f && projection.m[11] == 0.0f &&
                          projection.m[15] == 1.0f;
      fog = affine ? 1 : 3;
    } else if (rs[kLitStateFogVertexMode] == kLitFogLinear) {
      fog = 2;
      // Range fog measures straight-line distance: an eye-space point (3, 0, 4) counts as 5
      // instead of depth 4.
      fog_vertex = rs[kLitStateRangeFog] ? 2 : 1;
    }
  }
  glUniform1i(Uniform("u_fog"), fog);
  glUniform1i(Uniform("u_fog_vertex"), fog_vertex);
  const uint32_t fc = rs[kLitStateFogColour];
  glUniform4f(Uniform("u_fog_colour"), ((fc >> 16) & 0xFF) / 255.0f, ((fc >> 8) & 0xFF) / 255.0f, (fc & 0xFF) / 255.0f,
              1.0f);
  // Start and end must be in the units of the chosen depth: window depth from 0 to 1 for mode 1,
  // eye-space units for the others. Equal values make the shaders use factor 1, which leaves
  // colours unfogged.
  glUniform2f(Uniform("u_fog_range"), GLLit_StateFloat(rs, kLitStateFogStart), GLLit_StateFloat(rs, kLitStateFogEnd));
}
