// The vertex-format built-ins (non-aborting errors) and the vertex-buffer
// built-ins (aborting errors).
#include "Function/Function_VertexFormat.h"

#include <cstring>
#include <string>

#include "Function/BuiltinArgs.h"
#include "Graphics/Batcher.h"
#include "Graphics/TextureTable.h"
#include "Graphics/VertexFormat.h"
#include "Run/GameData.h"

namespace {

// Also true for an empty argument list, so the callers check the count first.
bool AllRealArguments(int argc, const GameValue* args) {
  for (int i = 0; i < argc; ++i)
    if (!args[i].IsReal()) return false;
  return true;
}

// ---- Formats ----------------------------------------------------------------------

void VertexFormatError(const char* name, const char* text) { Builtin_ReportError(std::string(name) + text); }

// The result stays -1 even when the format starts, so a script learns of a failure from the
// reported error alone. Only one format can be under construction at a time.
BUILTIN_ROUTINE(F_VertexFormatBegin) {
  Builtin_SetReal(result, -1);
  if (argc != 0) return VertexFormatError("vertex_format_begin", "(): Illegal argument count");
  if (!VertexFormat_Begin())
    return VertexFormatError("vertex_format_begin", "(): Can't start a new format, still creating another one.");
}

// The checks every vertex_format_add_* built-in shares; false after reporting.
bool VertexFormatCanAdd(const char* name, int argc, int wanted) {
  if (argc != wanted) return VertexFormatError(name, "(): Illegal argument count"), false;
  VertexFormat* f = VertexFormat_Building();
  if (!f) return VertexFormatError(name, "(): haven't started a new format."), false;
  // The 32nd element passes with count at 31 and the 33rd is refused. Each element owns one bit of
  // the mask VertexNextElement keeps, so a higher limit needs a mask wide enough for it.
  if (f->count >= 32) return VertexFormatError(name, "(): Too many elements"), false;
  return true;
}

template <int32_t Type, int32_t Usage>
void VertexFormatAddFixed(const char* name, GameValue& result, int argc) {
  Builtin_SetReal(result, -1);
  if (VertexFormatCanAdd(name, argc, 0)) VertexFormat_AddElement(Type, Usage);
}
BUILTIN_ROUTINE(F_VertexFormatAddPosition) {
  VertexFormatAddFixed<kElementFloat2, kUsagePosition>("vertex_format_add_position", result, argc);
}
BUILTIN_ROUTINE(F_VertexFormatAddPosition3d) {
  VertexFormatAddFixed<kElementFloat3, kUsagePosition>("vertex_format_add_position_3d", result, argc);
}
BUILTIN_ROUTINE(F_VertexFormatAddNormal) {
  VertexFormatAddFixed<kElementFloat3, kUsageNormal>("vertex_format_add_normal", result, argc);
}
BUILTIN_ROUTINE(F_VertexFormatAddColour) {
  VertexFormatAddFixed<kElementColour, kUsageColour>("vertex_format_add_colour", result, argc);
}
BUILTIN_ROUTINE(F_VertexFormatAddTextcoord) {
  VertexFormatAddFixed<kElementFloat2, kUsageTexCoord>("vertex_format_add_textcoord", result, argc);
}

BUILTIN_ROUTINE(F_VertexFormatAddCustom) {
  Builtin_SetReal(result, -1);
  const char* name = "vertex_format_add_custom";
  if (!VertexFormatCanAdd(name, argc, 2)) return;
  if (!AllRealArguments(argc, args)) VertexFormatError(name, "(): incorrect formats.");
  const int32_t type = Builtin_ArgTruncated(argc, args, 0);
  const int32_t usage = Builtin_ArgTruncated(argc, args, 1);
  // Type and usage come from the script, so both are held to their ranges, ends included, before
  // the format under construction is touched. A refused call leaves that format open and
  // unchanged.
  if (type < kElementFloat1 || type > kElementUByte4) return VertexFormatError(name, "(): illegal types");
  if (usage < kUsagePosition || usage > kUsageLast) return VertexFormatError(name, "(): illegal usage");
  VertexFormat_AddElement(type, usage);
}

BUILTIN_ROUTINE(F_VertexFormatEnd) {
  Builtin_SetReal(result, -1);
  if (argc != 0) return VertexFormatError("vertex_format_end", "(): Illegal argument count");
  if (!VertexFormat_Building())
    return VertexFormatError("vertex_format_end", "(): Can't end format, you haven't started one yet.");
  // The only format built-in that replaces the preset -1, with the value VertexFormat_End returns.
  Builtin_SetReal(result, VertexFormat_End());
}

const BuiltinEntry kVertexFormatEntries[] = {
    {"vertex_format_begin", F_VertexFormatBegin, 0},
    {"vertex_format_add_position", F_VertexFormatAddPosition, 0},
    {"vertex_format_add_position_3d", F_VertexFormatAddPosition3d, 0},
    {"vertex_format_add_normal", F_VertexFormatAddNormal, 0},
    {"vertex_format_add_colour", F_VertexFormatAddColour, 0},
    {"vertex_format_add_textcoord", F_VertexFormatAddTextcoord, 0},
    {"vertex_format_add_custom", F_VertexFormatAddCustom, 2},
    {"vertex_format_end", F_VertexFormatEnd, 0},
};

// ---- Buffers ----------------------------------------------------------------------

void VertexAbort(const std::string& message) { Builtin_ReportError(message, true); }

// The buffer of argument 0 when it exists (and, when asked, is not frozen).
VertexBuffer* VertexBufferArg(int argc, GameValue* args, bool writable) {
  // A frozen buffer asked for writing gives null just like an unknown id, so the callers report
  // both with the same message. Only vertex_submit skips the frozen test, since a frozen buffer
  // can still be drawn.
  VertexBuffer* b = VertexBuffer_Get(Builtin_ArgTruncated(argc, args, 0));
  return b && (!writable || !b->frozen) ? b : nullptr;
}

BUILTIN_ROUTINE(F_VertexCreateBuffer) {
  Builtin_SetReal(result, -1);
  if (argc != 0) return VertexAbort("vertex_create_buffer: Illegal argument count");
  Builtin_SetReal(result, VertexBuffer_Create(32768));
}

BUILTIN_ROUTINE(F_VertexCreateBufferExt) {
  Builtin_SetReal(result, -1);
  if (argc != 1) return VertexAbort("vertex_create_buffer: Illegal argument count");
  if (!args[0].IsReal()) return VertexAbort("vertex_create_buffer: Illegal argument type");
  const int32_t size = Builtin_ArgTruncated(argc, args, 0);
  // Smaller sizes, zero and negative ones included, are raised to 256: 100 becomes 256 and 1000
  // stays 1000.
  Builtin_SetReal(result, VertexBuffer_Create(size < 256 ? 256 : size));
}

BUILTIN_ROUTINE(F_VertexDeleteBuffer) {
  Builtin_SetReal(result, -1);
  if (argc != 1) return VertexAbort("vertex_delete_buffer: Illegal argument count");
  if (!args[0].IsReal()) return VertexAbort("vertex_delete_buffer: Illegal argument type");
  if (!VertexBuffer_Delete(Builtin_ArgTruncated(argc, args, 0)))
    VertexAbort("vertex_delete_buffer: Invalid vertex buffer specified");
}

BUILTIN_ROUTINE(F_VertexBegin) {
  Builtin_SetReal(result, 0);
  if (argc != 2) return VertexAbort("vertex_begin: Illegal argument count");
  if (!AllRealArguments(argc, args)) return VertexAbort("vertex_begin: Illegal argument type");
  VertexBuffer* b = VertexBufferArg(argc, args, true);
  if (!b) return VertexAbort("vertex_begin: Illegal vertex buffer specified.");
  VertexFormat* f = VertexFormat_Get(Builtin_ArgTruncated(argc, args, 1));
  if (!f) return VertexAbort("vertex_create_buffer: Illegal vertex format specified");
  // Writing restarts at the first byte, so vertices from an earlier round are overwritten in
  // place. The format goes to format_writing because the writers go by that field, while
  // vertex_submit and vertex_freeze go by format, which vertex_end sets.
  b->written = 0;
  b->write_offset = 0;
  b->vertex_count = 0;
  b->format_writing = f;
}

BUILTIN_ROUTINE(F_VertexEnd) {
  Builtin_SetReal(result, 0);
  if (argc != 1) return VertexAbort("vertex_end: Illegal argument count");
  if (!args[0].IsReal()) return VertexAbort("vertex_end: Illegal argument type");
  VertexBuffer* b = VertexBufferArg(argc, args, true);
  if (!b) return VertexAbort("vertex_end: Illegal vertex buffer specified.");
  // A nonzero mask means the current vertex still lacks elements. With a format of position and
  // colour, ending after the position alone stops here, because vertex_count covers complete
  // vertices only.
  if (b->written != 0) return VertexAbort("vertex_end: Must finish writing vertex before end.");
  b->format = b->format_writing;
  // Cleared so that a write without a new vertex_begin is refused in VertexNextElement.
  b->format_writing = nullptr;
}

// Finds the next element to write and returns its address, advancing the
// vertex when it completes; null after reporting.
uint8_t* VertexNextElement(int argc, GameValue* args, int wanted, int32_t type, int32_t usage) {
  // The order matters: args[0] is read only once it is known to exist and to be a real.
  if (argc != wanted) return VertexAbort("VERTEX BUILDER: Illegal argument count"), nullptr;
  if (!AllRealArguments(argc, args)) return VertexAbort("VERTEX BUILDER: Illegal argument type"), nullptr;
  VertexBuffer* b = VertexBufferArg(argc, args, true);
  if (!b) return VertexAbort("VERTEX BUILDER: Illegal vertex buffer specified."), nullptr;
  const VertexFormat* f = b->format_writing;
  if (!f) return VertexAbort("VERTEX BUILDER: Must use vertex_begin() before writing to buffer"), nullptr;
  // Room for a whole vertex is requested when its first element is written, so the vertex's other
  // elements need no check of their own. The address below is worked out after this call because
  // growing may move the data.
  if (b->written == 0 && !VertexBuffer_Grow(b, f->stride))
    return VertexAbort("VERTEX BUILDER: Illegal vertex buffer specified."), nullptr;
  bool any = false;
  for (const VertexElement& e : f->elements) {
    // A usage of 0 matches by type alone, as vertex_float1 to vertex_float4 and vertex_ubyte4 ask
    // for. With two float2 elements, the first vertex_float2 call fills the first one; the second
    // call skips it by its bit and fills the other.
    if (e.type != type || (usage != 0 && e.usage != usage)) continue;
    any = true;
    if (b->written & e.bit) continue;
    // The address is taken before write_offset moves on, so the element that completes a vertex
    // still lands in it. With a stride of 12 and elements at 0 and 8, the third vertex's last
    // element goes to byte 24 + 8 = 32, and write_offset then becomes 36.
    uint8_t* at = b->data.data() + b->write_offset + e.offset;
    b->written |= e.bit;
    if (b->written == f->mask) {
      b->written = 0;
      ++b->vertex_count;
      b->write_offset += f->stride;
    }
    // The vertex may already count as complete although its last value is not stored yet. The
    // caller must fill the address at once, before another write can grow the buffer and move it.
    return at;
  }
  // any tells the two failures apart: the format has matching elements but this vertex already
  // holds them, or it has none at all.
  VertexAbort(any ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
            : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
  return nullptr;
}

// Stores the reals of arguments 1 to n as floats at the element.
void VertexPutFloats(uint8_t* at, int argc, GameValue* args, int n) {
  for (int i = 0; i < n; ++i) {
    // Argument 0 is the buffer, so the reals start at 1. The copy goes through memcpy because a
    // byte address need not be aligned for a float.
    const float v = Builtin_ArgSingle(argc, args, i + 1);
    std::memcpy(at + 4 * i, &v, 4);
  }
}

template <int32_t Type, int32_t Usage>
void VertexWriteFloats(GameValue& result, int argc, GameValue* args) {
  Builtin_SetReal(result, 0);
  const int n = Type;  // float1 to float4 hold Type floats
  if (uint8_t* at = VertexNextElement(argc, args, n + 1, Type, Usage)) VertexPutFloats(at, argc, args, n);
}
BUILTIN_ROUTINE(F_VertexPosition) { VertexWriteFloats<kElementFloat2, kUsagePosition>(result, argc, args); }
BUILTIN_ROUTINE(F_VertexPosition3d) { VertexWriteFloats<kElementFloat3, kUsagePosition>(result, argc, args); }
BUILTIN_ROUTINE(F_VertexTexcoord) { VertexWriteFloats<kElementFloat2, kUsageTexCoord>(result, argc, args); }
BUILTIN_ROUTINE(F_VertexNormal) { VertexWriteFloats<kElementFloat3, kUsageNormal>(result, argc, args); }
BUILTIN_ROUTINE(F_VertexFloat1) { VertexWriteFloats<kElementFloat1, 0>(result, argc, args); }
BUILTIN_ROUTINE(F_VertexFloat2) { VertexWriteFloats<kElementFloat2, 0>(result, argc, args); }
BUILTIN_ROUTINE(F_VertexFloat3) { VertexWriteFloats<kElementFloat3, 0>(result, argc, args); }
BUILTIN_ROUTINE(F_VertexFloat4) { VertexWriteFloats<kElementFloat4, 0>(result, argc, args); }

// Truncates toward zero and keeps the low 32 bits: 4294967295 stays 0xFFFFFFFF, and -1 gives the
// same word. The range test comes first because converting a double that int64 cannot hold is
// undefined; values outside it and NaN, which fails both comparisons, give 0.
uint32_t VertexWhole32(double d) {
  return d > -1e15 && d < 1e15 ? static_cast<uint32_t>(static_cast<int64_t>(d)) : 0;
}

void VertexPutWord(uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); }

BUILTIN_ROUTINE(F_VertexColour) {
  Builtin_SetReal(result, 0);
  if (uint8_t* at = VertexNextElement(argc, args, 3, kElementColour, kUsageColour))
    VertexPutWord(at, Colour_ToARGB(VertexWhole32(args[1].Real()), Builtin_ArgSingle(argc, args, 2)));
}

BUILTIN_ROUTINE(F_VertexArgb) {
  Builtin_SetReal(result, 0);
  // The word is stored as the script gives it, without the Colour_ToARGB step of vertex_colour.
  // Both fill the same kind of element.
  if (uint8_t* at = VertexNextElement(argc, args, 2, kElementColour, kUsageColour)) VertexPutWord(at, VertexWhole32(args[1].Real()));
}

BUILTIN_ROUTINE(F_VertexUbyte4) {
  Builtin_SetReal(result, 0);
  // Each value keeps its low byte, so 300 is stored as 44 and -1 as 255.
  if (uint8_t* at = VertexNextElement(argc, args, 5, kElementUByte4, 0))
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(VertexWhole32(args[i + 1].Real()) & 0xFF);
}

// The device texture of a texture id, of a page item's page, or none for -1;
// *ok is false for a value that names nothing.
D3DTexture* VertexSubmitTexture(double value, bool* ok) {
  *ok = true;
  // Compared as a real, so only exactly -1 means no texture; -0.5 goes on and truncates to 0.
  if (value == -1) return nullptr;
  // Out-of-range values and NaN become -2, so the cast never sees a double that int64 cannot hold.
  const int64_t v = value > -1e15 && value < 1e15 ? static_cast<int64_t>(value) : -2;
  // Texture ids are tried before page items, so a number that fits both names the texture.
  if (v >= 0 && v <= INT32_MAX && Texture_Exists(static_cast<int32_t>(v))) return Texture_Get(static_cast<int32_t>(v));
  const TexturePageEntry* item = Texture_PageItem(v);
  if (item && Texture_Exists(item->page)) return Texture_Get(item->page);
  *ok = false;
  return nullptr;
}

BUILTIN_ROUTINE(F_VertexSubmit) {
  Builtin_SetReal(result, -1);
  if (argc != 3) return VertexAbort("vertex_submit: Illegal argument count");
  if (!AllRealArguments(argc, args)) return VertexAbort("vertex_submit: Illegal argument type");
  VertexBuffer* b = VertexBufferArg(argc, args, false);
  if (!b) return VertexAbort("vertex_submit: Illegal vertex buffer specified.");
  if (!b->format) return VertexAbort("vertex_submit: Must finish with vertex_end() before submitting.");
  const int32_t primitive = Builtin_ArgTruncated(argc, args, 1);
  if (primitive < 1 || primitive > 5) return VertexAbort("vertex_submit: Primitive type error.");
  bool ok = true;
  D3DTexture* texture = VertexSubmitTexture(args[2].Real(), &ok);
  // A value that names no texture is refused rather than drawn with a stale one.
  if (!ok) return;
  // A frozen buffer is drawn from its device buffer, outside the batch. If that is missing,
  // VertexBuffer_Freeze is asked for it again, and nothing is drawn when that fails.
  if (b->frozen) {
    if (!b->device && !VertexBuffer_Freeze(b)) return;
    Graphics_DrawVertexBuffer(primitive, b->vertex_count, texture, b->device.get());
    return;
  }
  if (b->vertex_count <= 0) return;
  void* out = Graphics_AllocVerts(primitive, texture, static_cast<uint32_t>(b->format->id), b->vertex_count);
  // write_offset grew by one stride for each completed vertex, so the copy covers the vertex_count
  // vertices reserved above and leaves out a half-written one.
  if (out) std::memcpy(out, b->data.data(), static_cast<size_t>(b->write_offset));
}

BUILTIN_ROUTINE(F_VertexFreeze) {
  Builtin_SetReal(result, -1);
  if (argc != 1) return VertexAbort("vertex_freeze: Illegal argument count");
  if (!args[0].IsReal()) return VertexAbort("vertex_freeze: Illegal argument type");
  // Asking for a writable buffer means that freezing a second time is reported as an illegal
  // buffer.
  VertexBuffer* b = VertexBufferArg(argc, args, true);
  // A buffer never ended has no format to freeze with.
  if (!b || !b->format) return VertexAbort("vertex_freeze: Illegal vertex buffer specified.");
  VertexBuffer_Freeze(b);
}

// Each number equals the count its routine checks, buffer included, so vertex_position has 3 for
// the buffer, x and y. Change both together.
const BuiltinEntry kVertexBufferEntries[] = {
    {"vertex_create_buffer", F_VertexCreateBuffer, 0},
    {"vertex_create_buffer_ext", F_VertexCreateBufferExt, 1},
    {"vertex_delete_buffer", F_VertexDeleteBuffer, 1},
    {"vertex_begin", F_VertexBegin, 2},
    {"vertex_end", F_VertexEnd, 1},
    {"vertex_position", F_VertexPosition, 3},
    {"vertex_position_3d", F_VertexPosition3d, 4},
    {"vertex_colour", F_VertexColour, 3},
    {"vertex_argb", F_VertexArgb, 2},
    {"vertex_texcoord", F_VertexTexcoord, 3},
    {"vertex_normal", F_VertexNormal, 4},
    {"vertex_float1", F_VertexFloat1, 2},
    {"vertex_float2", F_VertexFloat2, 3},
    {"vertex_float3", F_VertexFloat3, 4},
    {"vertex_float4", F_VertexFloat4, 5},
    {"vertex_ubyte4", F_VertexUbyte4, 5},
    {"vertex_submit", F_VertexSubmit, 3},
    {"vertex_freeze", F_VertexFreeze, 1},
};

}  // namespace

void InitVertexFormatFunctions() { Builtin_RegisterTable(kVertexFormatEntries); }
void InitVertexBufferFunctions() { Builtin_RegisterTable(kVertexBufferEntries); }
