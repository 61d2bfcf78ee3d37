// Field offsets of every chunk kind, computed by hand from the record layouts.
// Each description holds one chunk (and the STRG the writer adds for its
// strings), so its records start at known places: FORM header 0..7, the chunk
// header 8..15, the chunk's data from 16; a one-entry pointer list puts the
// count at 16, the offset at 20 and the record at 24.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libcontainer/ContainerWriter.h"

namespace {

// Turns small JSON descriptions into container bytes and compares chosen fields with offsets and
// values worked out by hand. Each entry of kCases becomes one test: the writer builds the bytes,
// the test checks the outer FORM header, and RunChecks then walks the entry's list of expected
// fields. The kind in K decides how many bytes a check reads and how it decodes them; a string
// check also follows the stored offset to the text. Cases share no buffers, so the result of one
// does not depend on another having run.
enum class K { U32, U16, Str, F32, Tag, Byte };

// One expected field. Entries are filled by position, so the member order is part of the table's
// syntax: a check that needs a later member has to fill the ones before it, as in {"volume", 44,
// K::F32, 0, nullptr, 0.5f}, where 0 and nullptr only hold the places of value and text. A new
// member belongs at the end with a default, or every longer entry shifts its meaning.
struct Check {
  const char* what;
  // Counted from the first byte of the file, not of the chunk or record. Sums in the table keep
  // the base visible: 16 + 60 is word 15 of the first chunk's data, since 15 * 4 = 60.
  uint32_t at;
  K kind;
  // Signed and 64 bits wide so that one member can take both -3 and 4278190335 inside braces,
  // where a narrowing constant does not compile. RunChecks cuts it down to the field's width
  // before comparing.
  int64_t value = 0;           // U32 (bits), U16, Byte
  // Has to be set for Str and Tag checks, because RunChecks passes it to strlen and to string
  // comparisons. A string that is expected to be absent is therefore written as a U32 check for 0,
  // as with "config name absent".
  const char* text = nullptr;  // Str, Tag
  float f = 0;                 // F32
};

// One description with the fields expected in its output. The name appears in failure messages
// only; the test's own name comes from the entry's position in kCases.
struct LayoutCase {
  const char* name;
  // A second chunk moves its fields by the full size of the first. In the format 8 OBJT case GEN8
  // takes 25 words plus a zero room count, 26 * 4 = 104 bytes, and ends at 120. The OBJT header
  // fills 120..127, the count is at 128, the offset at 132, and the record starts at 136, which is
  // the base its checks use.
  const char* json;
  std::vector<Check> checks;
};

// Reads a little-endian word at any alignment. It does no range check, so at + 3 must lie inside
// the vector; callers test the size or the offset first.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  // The lower three bytes can be shifted as int, but a top byte of 0x80 or more shifted by 24
  // would not fit in a signed int, so it is widened to unsigned first. The linked operand
  // 0xA0000000 | 0x1FFFFFE8 in the CODE case has such a top byte.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Failures come in two strengths here. A wrong value is an EXPECT and the loop goes on to the next
// field, while a position outside the file is an ASSERT, which returns from this function and
// drops the case's remaining checks. ASSERT needs a function returning void, so the return type
// cannot change freely.
void RunChecks(const LayoutCase& c, const std::vector<uint8_t>& b) {
  for (const Check& k : c.checks) {
    // Lives for one turn of the loop and adds the case and field names to any failure below, which
    // otherwise would show only numbers from a shared line of code.
    SCOPED_TRACE(std::string(c.name) + ": " + k.what);
    // Requires room for the whole field. Four bytes is the common width, and the narrower kinds
    // get the difference added on the right: a U16 at 598 needs 600 bytes, tested as 602 <= size +
    // 2, and a Byte gets 3 in the same way. Adding to the size instead of subtracting from it
    // keeps the unsigned arithmetic from wrapping on a very short file.
    ASSERT_LE(k.at + 4u, b.size() + (k.kind == K::U16 ? 2u : 0u) + (k.kind == K::Byte ? 3u : 0u));
    switch (k.kind) {
      // The cast makes negative expectations match their two's complement form, so -1 and
      // 0xFFFFFFFF describe the same stored word.
      case K::U32: EXPECT_EQ(U32At(b, k.at), static_cast<uint32_t>(k.value)); break;
      // The two bytes combine to a non-negative int, so the expected value goes through uint16_t
      // first: the glyph offset -3 becomes 0xFFFD, or 65533, on both sides. Without that step a
      // negative expectation could not match.
      case K::U16: EXPECT_EQ(b[k.at] | (b[k.at + 1] << 8), static_cast<int>(static_cast<uint16_t>(k.value))); break;
      // Single bytes show packing that a word would hide. The ten-pixel mask row "#........#"
      // gives 0x80 and 0x40: pixel 0 is the top bit of the first byte, and pixel 9 is the
      // second-highest bit of the next.
      case K::Byte: EXPECT_EQ(b[k.at], static_cast<uint8_t>(k.value)); break;
      case K::F32: {
        float f;
        // Copies the bytes instead of casting the pointer, since the buffer holds no float object
        // and the field's address need not suit one.
        std::memcpy(&f, &b[k.at], 4);
        // Compared exactly, with no tolerance: 9.8 in the JSON has to end up as the same
        // single-precision value as 9.8f in the table.
        EXPECT_EQ(f, k.f);
        break;
      }
      // Takes exactly four characters, because a tag has no terminator or length; an expected text
      // of another length could not match.
      case K::Tag: EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[k.at]), 4), k.text); break;
      // A string field holds the file offset of the text's first character, not of its entry. The
      // length word sits in the four bytes before the text and a zero byte follows it. In the STRG
      // case "ab" has its length at 28, its text at 32 and its terminator at 34, so a reference to
      // it would hold 32, while STRG's own list holds 28.
      case K::Str: {
        uint32_t off = U32At(b, k.at);
        // The length word is read at off - 4, which would wrap to a huge index for a smaller
        // offset. An absent string, stored as 0, also stops here.
        ASSERT_GE(off, 4u);
        // Room for the expected text and its zero byte; the + 1 is the terminator.
        ASSERT_LE(off + std::strlen(k.text) + 1, b.size());
        uint32_t len = U32At(b, off - 4);
        EXPECT_EQ(len, std::strlen(k.text));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[off]), len), k.text);
        // The terminator is not counted in the length word, so it sits at off + len.
        EXPECT_EQ(b[off + len], 0) << "string not followed by a zero byte";
        break;
      }
    }
  }
}

// Offsets follow from the sizes before them. In the CODE case entry 0 starts at 28 with name,
// length and 16 bytes of code at 36..51; entry 1 starts at 52 with code at 60..75. The variable's
// occurrences are listed as entry 1, then entry 0, so VARI stores 60 first, and the operand at 64
// links to 36: -24, kept in the low 29 bits as 0x1FFFFFE8 below the original top bits 0xA0000000.
// The last occurrence keeps its operand. Changing a field's size means redoing the offsets after
// it.
const LayoutCase kCases[] = {
    {"GEN8 version 13",
     R"({"GEN8": {"debug_flags": 1, "version": 13, "file_name": "g.win", "last_instance_id": 100085,
        "window_width": 1024, "window_height": 768, "flags": ["vsync", "steam"], "steam_app_id": 77,
        "options": 4, "room_order": [3, 1]}})",
     {{"tag", 8, K::Tag, 0, "GEN8"},
      {"chunk size: 32 words + 2 rooms", 12, K::U32, 34 * 4},
      {"debug byte", 16, K::Byte, 1},
      {"version byte", 17, K::Byte, 13},
      {"file name", 20, K::Str, 0, "g.win"},
      {"config name absent", 24, K::U32, 0},
      {"last instance id", 28, K::U32, 100085},
      {"width (word 15)", 16 + 60, K::U32, 1024},
      {"height (word 16)", 16 + 64, K::U32, 768},
      {"flags (word 17)", 16 + 68, K::U32, 0x1002},
      {"options low (word 28)", 16 + 112, K::U32, 4},
      {"options high (word 29)", 16 + 116, K::U32, 0},
      {"steam id (word 30)", 16 + 120, K::U32, 77},
      {"room count (word 31)", 16 + 124, K::U32, 2},
      {"first room", 16 + 128, K::U32, 3},
      {"second room", 16 + 132, K::U32, 1}}},
    {"GEN8 version 8 puts the room order at word 25",
     R"({"GEN8": {"version": 8, "room_order": [0]}})",
     {{"chunk size", 12, K::U32, 27 * 4}, {"version", 17, K::Byte, 8}, {"room count", 16 + 100, K::U32, 1}}},
    {"GEN7 tag", R"({"GEN8": {"tag": "GEN7", "room_order": []}})", {{"tag", 8, K::Tag, 0, "GEN7"}}},
    {"OPTN",
     R"({"OPTN": {"new_audio": 1, "window_colour": 255, "words": {"28": 255},
        "constants": [{"name": "VersionMajor", "value": "3"}], "image": {"hex": "0a0b0c"}}})",
     {{"new audio (word 2)", 24, K::U32, 1},
      {"window colour (word 8)", 48, K::U32, 255},
      {"word 28", 16 + 112, K::U32, 255},
      {"constant count (word 35)", 16 + 140, K::U32, 1},
      {"constant name", 16 + 144, K::Str, 0, "VersionMajor"},
      {"constant value", 16 + 148, K::Str, 0, "3"},
      {"image offset (word 26) after the constants", 16 + 104, K::U32, 168},
      {"image bytes", 168, K::Byte, 0x0a},
      {"chunk size padded to 4", 12, K::U32, 168 + 4 - 16}}},
    {"EXTN",
     R"({"EXTN": [{"folder": "f", "name": "P", "files": [{"file_name": "a.dll", "final": "fin", "init": "ini",
        "kind": 1, "functions": [{"name": "fn", "id": 5, "call_kind": 12, "return_type": 1,
        "external_name": "Fn", "args": [1, 2]}]}]}]})",
     {{"package count", 16, K::U32, 1},
      {"package offset", 20, K::U32, 24},
      {"folder", 24, K::Str, 0, "f"},
      {"name", 28, K::Str, 0, "P"},
      {"file count", 32, K::U32, 1},
      {"file offset", 36, K::U32, 40},
      {"file name", 40, K::Str, 0, "a.dll"},
      {"final", 44, K::Str, 0, "fin"},
      {"init", 48, K::Str, 0, "ini"},
      {"kind", 52, K::U32, 1},
      {"function count", 56, K::U32, 1},
      {"function offset", 60, K::U32, 64},
      {"function name", 64, K::Str, 0, "fn"},
      {"id", 68, K::U32, 5},
      {"call kind", 72, K::U32, 12},
      {"return type", 76, K::U32, 1},
      {"external name", 80, K::Str, 0, "Fn"},
      {"argc", 84, K::U32, 2},
      {"arg 0", 88, K::U32, 1},
      {"arg 1", 92, K::U32, 2}}},
    {"SOND",
     R"({"SOND": [{"name": "s", "kind": 102, "extension": ".wav", "file_name": "s.ogg", "effects": 3,
        "volume": 0.5, "pan": -1, "preload": true, "audio_index": 7}]})",
     {{"name", 24, K::Str, 0, "s"},
      {"kind", 28, K::U32, 102},
      {"extension", 32, K::Str, 0, ".wav"},
      {"file name", 36, K::Str, 0, "s.ogg"},
      {"effects", 40, K::U32, 3},
      {"volume", 44, K::F32, 0, nullptr, 0.5f},
      {"pan", 48, K::F32, 0, nullptr, -1.0f},
      {"preload", 52, K::U32, 1},
      {"audio index", 56, K::U32, 7},
      {"STRG follows the 36-byte record", 60, K::Tag, 0, "STRG"}}},
    {"SPRT with a TPAG frame and a mask",
     R"({"SPRT": [{"name": "spr", "width": 10, "height": 2, "bbox_left": 1, "bbox_right": 8, "bbox_bottom": 1,
        "bbox_top": 0, "transparent": 1, "smooth": 0, "preload": 1, "bbox_mode": 2, "precise": 1,
        "xorigin": 5, "yorigin": -1, "frames": [0], "masks": [["#........#", ".########."]]}],
        "TPAG": [[0, 0, 10, 2, 0, 0, 10, 2, 10, 2, 0]]})",
     {{"name", 24, K::Str, 0, "spr"},
      {"width", 28, K::U32, 10},
      {"height", 32, K::U32, 2},
      {"bbox left", 36, K::U32, 1},
      {"bbox right (stored second)", 40, K::U32, 8},
      {"bbox bottom (stored third)", 44, K::U32, 1},
      {"bbox top (stored fourth)", 48, K::U32, 0},
      {"transparent", 52, K::U32, 1},
      {"preload", 60, K::U32, 1},
      {"bbox mode", 64, K::U32, 2},
      {"precise", 68, K::U32, 1},
      {"x origin", 72, K::U32, 5},
      {"y origin", 76, K::U32, 0xFFFFFFFF},
      {"frame count", 80, K::U32, 1},
      {"frame 0: the TPAG item's file offset", 84, K::U32, 112},
      {"mask count", 88, K::U32, 1},
      {"mask row 0 byte 0: leftmost pixel is the top bit", 92, K::Byte, 0x80},
      {"mask row 0 byte 1", 93, K::Byte, 0x40},
      {"mask row 1 starts on a fresh byte", 94, K::Byte, 0x7F},
      {"mask row 1 byte 1", 95, K::Byte, 0x80},
      {"SPRT size", 12, K::U32, 80},
      {"TPAG tag", 96, K::Tag, 0, "TPAG"},
      {"TPAG item width", 112 + 4, K::U16, 10}}},
    {"BGND",
     R"({"BGND": [{"name": "bg", "transparent": 1, "smooth": 1, "preload": 0, "tpag": null}]})",
     {{"name", 24, K::Str, 0, "bg"},
      {"transparent", 28, K::U32, 1},
      {"smooth", 32, K::U32, 1},
      {"preload", 36, K::U32, 0},
      {"no page item", 40, K::U32, 0}}},
    {"PATH",
     R"({"PATH": [{"name": "p", "kind": 1, "closed": true, "precision": 8, "points": [[1.5, -2, 100], [3, 4, 50]]}]})",
     {{"name", 24, K::Str, 0, "p"},
      {"kind", 28, K::U32, 1},
      {"closed", 32, K::U32, 1},
      {"precision", 36, K::U32, 8},
      {"point count", 40, K::U32, 2},
      {"x0", 44, K::F32, 0, nullptr, 1.5f},
      {"y0", 48, K::F32, 0, nullptr, -2.0f},
      {"speed0", 52, K::F32, 0, nullptr, 100.0f},
      {"x1", 56, K::F32, 0, nullptr, 3.0f}}},
    {"SCPT code index", R"({"SCPT": [{"name": "scr", "code": 71}]})",
     {{"name", 24, K::Str, 0, "scr"}, {"code index", 28, K::U32, 71}}},
    {"SCPT source text", R"({"SCPT": [{"name": "scr", "text": "x = 1;"}]})",
     {{"name", 24, K::Str, 0, "scr"}, {"text offset", 28, K::Str, 0, "x = 1;"}}},
    {"SHDR",
     R"({"SHDR": [{"name": "sh", "type": 1, "sources": [null, null, null, null, "VS", "PS"], "attributes": ["in_Position"]}]})",
     {{"name", 24, K::Str, 0, "sh"},
      {"type", 28, K::U32, 1},
      {"GLSL ES vertex absent", 32, K::U32, 0},
      {"HLSL9 vertex", 48, K::Str, 0, "VS"},
      {"HLSL9 pixel", 52, K::Str, 0, "PS"},
      {"last source absent", 60, K::U32, 0},
      {"attribute count", 64, K::U32, 1},
      {"attribute", 68, K::Str, 0, "in_Position"}}},
    {"FONT with its code-page table",
     R"({"FONT": {"fonts": [{"name": "fnt", "face": "Arial", "size": 24, "bold": 1, "italic": 0, "first": 32,
        "charset": 1, "antialias": 2, "last": 127, "tpag": null, "xscale": 2, "yscale": 1,
        "glyphs": [[65, 8, 9, 10, 11, 12, -3]]}]}})",
     {{"name", 24, K::Str, 0, "fnt"},
      {"face", 28, K::Str, 0, "Arial"},
      {"size", 32, K::U32, 24},
      {"bold", 36, K::U32, 1},
      {"range word", 44, K::U32, 32 | (1 << 16) | (3u << 24)},
      {"last", 48, K::U32, 127},
      {"x scale", 56, K::F32, 0, nullptr, 2.0f},
      {"glyph count", 64, K::U32, 1},
      {"glyph offset", 68, K::U32, 72},
      {"glyph char", 72, K::U16, 65},
      {"glyph x", 74, K::U16, 8},
      {"glyph h", 80, K::U16, 11},
      {"glyph shift", 82, K::U16, 12},
      {"glyph offset field", 84, K::U16, -3},
      {"code page entry 65", 88 + 130, K::U16, 65},
      {"code page entry 128 (euro)", 88 + 256, K::U16, 0x20AC},
      {"code page entry 255", 88 + 510, K::U16, 255},
      {"chunk ends with the table", 12, K::U32, 600 - 16}}},
    {"TMLN",
     R"({"TMLN": [{"name": "tl", "moments": [{"time": 30, "code": 9}]}]})",
     {{"name", 24, K::Str, 0, "tl"},
      {"moment count", 28, K::U32, 1},
      {"time", 32, K::U32, 30},
      {"action list offset", 36, K::U32, 40},
      {"action count", 40, K::U32, 1},
      {"action offset", 44, K::U32, 48},
      {"library", 48, K::U32, 1},
      {"action id", 52, K::U32, 603},
      {"action kind", 56, K::U32, 7},
      {"code index (word 8)", 48 + 32, K::U32, 9},
      {"target (word 10)", 48 + 40, K::U32, 0xFFFFFFFF},
      {"15 words", 12, K::U32, 48 + 60 - 16}}},
    {"OBJT format 13",
     R"({"OBJT": [{"name": "obj", "sprite": 4, "visible": 1, "solid": 1, "depth": -5, "persistent": 1,
        "parent": 2, "mask": -1, "events": {"create": [{"sub": 0, "code": 11}]}}]})",
     {{"name", 24, K::Str, 0, "obj"},
      {"sprite", 28, K::U32, 4},
      {"visible", 32, K::U32, 1},
      {"solid", 36, K::U32, 1},
      {"depth", 40, K::U32, static_cast<uint32_t>(-5)},
      {"persistent", 44, K::U32, 1},
      {"parent", 48, K::U32, 2},
      {"mask", 52, K::U32, 0xFFFFFFFF},
      {"physics off", 56, K::U32, 0},
      {"density", 68, K::F32, 0, nullptr, 0.5f},
      {"point count (word 16)", 88, K::U32, 0},
      {"friction (word 17)", 92, K::F32, 0, nullptr, 0.2f},
      {"awake (word 18)", 96, K::U32, 1},
      {"event kind count", 104, K::U32, 12},
      {"create list offset", 108, K::U32, 156},
      {"create count", 156, K::U32, 1},
      {"event offset", 160, K::U32, 164},
      {"sub-kind", 164, K::U32, 0},
      {"action count", 168, K::U32, 1},
      {"action offset", 172, K::U32, 176},
      {"code index", 176 + 32, K::U32, 11},
      {"destroy list after the action", 112, K::U32, 236},
      {"destroy list empty", 236, K::U32, 0}}},
    {"OBJT format 8 has no friction words",
     R"({"GEN8": {"version": 8, "room_order": []}, "OBJT": [{"name": "o", "physics": {"points": [[1, 2]]}}]})",
     {{"point count (word 16)", 136 + 64, K::U32, 1},
      {"point x right after word 16", 136 + 68, K::F32, 0, nullptr, 1.0f},
      {"event kind count after the point", 136 + 76, K::U32, 12}}},
    {"ROOM",
     R"({"ROOM": [{"name": "rm", "caption": "Cap", "width": 1024, "height": 768, "speed": 60, "persistent": 1,
        "colour": 123, "show_colour": 0, "code": 5, "views_enabled": 1, "physics": 1,
        "gravity_x": 1.5, "gravity_y": 9.8, "pixels_to_metres": 0.25,
        "instances": [{"x": -3, "y": 4, "object": 2, "id": 100001, "code": 7, "xscale": 2, "yscale": 3,
                       "colour": 4278190335, "rotation": 90}]}]})",
     {{"name", 24, K::Str, 0, "rm"},
      {"caption", 28, K::Str, 0, "Cap"},
      {"width", 32, K::U32, 1024},
      {"height", 36, K::U32, 768},
      {"speed", 40, K::U32, 60},
      {"persistent", 44, K::U32, 1},
      {"colour", 48, K::U32, 123},
      {"show colour", 52, K::U32, 0},
      {"creation code", 56, K::U32, 5},
      {"views enabled", 60, K::U32, 1},
      {"no backgrounds", 64, K::U32, 0},
      {"no views", 68, K::U32, 0},
      {"instance list after the record", 72, K::U32, 112},
      {"no tiles", 76, K::U32, 0},
      {"physics", 80, K::U32, 1},
      {"gravity x", 100, K::F32, 0, nullptr, 1.5f},
      {"gravity y", 104, K::F32, 0, nullptr, 9.8f},
      {"pixels to metres", 108, K::F32, 0, nullptr, 0.25f},
      {"instance count", 112, K::U32, 1},
      {"instance offset", 116, K::U32, 120},
      {"x", 120, K::U32, static_cast<uint32_t>(-3)},
      {"object", 128, K::U32, 2},
      {"id", 132, K::U32, 100001},
      {"instance code", 136, K::U32, 7},
      {"xscale", 140, K::F32, 0, nullptr, 2.0f},
      {"colour", 148, K::U32, 4278190335u},
      {"rotation", 152, K::F32, 0, nullptr, 90.0f}}},
    {"ROOM background, view and tile entries",
     R"({"ROOM": [{"name": "r", "backgrounds": [{"visible": 1, "index": 3, "stretch": 1}],
        "views": [{"visible": 1, "object": 4}], "tiles": [{"background": 2, "width": 16, "id": 10000001}]}]})",
     {{"background list", 64, K::U32, 112},
      {"bg count", 112, K::U32, 1},
      {"bg entry", 116, K::U32, 120},
      {"bg index (word 2)", 128, K::U32, 3},
      {"bg htiled default 1 (word 5)", 140, K::U32, 1},
      {"bg stretch (word 9)", 156, K::U32, 1},
      {"view list after 10 words", 68, K::U32, 160},
      {"view wview default", 168 + 12, K::U32, 640},
      {"view hborder (word 9)", 168 + 36, K::U32, 32},
      {"view object (word 13)", 168 + 52, K::U32, 4},
      {"tile list after 14 words", 76, K::U32, 224},
      {"tile background (word 2)", 232 + 8, K::U32, 2},
      {"tile width (word 5)", 232 + 20, K::U32, 16},
      {"tile id (word 8)", 232 + 32, K::U32, 10000001},
      {"tile xscale (word 9)", 232 + 36, K::F32, 0, nullptr, 1.0f}}},
    {"DAFL of size 0", R"({"DAFL": null})",
     {{"tag", 8, K::Tag, 0, "DAFL"}, {"size 0", 12, K::U32, 0}, {"FORM size", 4, K::U32, 8}}},
    {"TPAG items are 22 bytes, aligned to 4",
     R"({"TPAG": [[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11], [-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2]]})",
     {{"count", 16, K::U32, 2},
      {"first", 20, K::U32, 28},
      {"second aligned", 24, K::U32, 52},
      {"x", 28, K::U16, 1},
      {"xoffset", 36, K::U16, 5},
      {"crop_w", 40, K::U16, 7},
      {"width", 44, K::U16, 9},
      {"page", 48, K::U16, 11},
      {"negative x", 52, K::U16, -1}}},
    {"CODE with VARI and FUNC links",
     R"({"CODE": [{"name": "a", "bytecode": {"hex": "00000000 ffffffff 00000000 00000000"}},
                 {"name": "b", "bytecode": {"hex": "00000000 000000a0 00000000 00000000"}}],
        "VARI": [{"name": "v", "occurrences": [{"code": 1, "at": 0}, {"code": 0, "at": 0}]}],
        "FUNC": [{"name": "f", "occurrences": [{"code": 0, "at": 8}, {"code": 1, "at": 8}]}]})",
     {{"entry count", 16, K::U32, 2},
      {"entry 0", 20, K::U32, 28},
      {"entry 1", 24, K::U32, 52},
      {"entry 0 name", 28, K::Str, 0, "a"},
      {"entry 0 length", 32, K::U32, 16},
      {"entry 1 length", 56, K::U32, 16},
      {"CODE size", 12, K::U32, 60},
      {"VARI name", 84, K::Str, 0, "v"},
      {"VARI count", 88, K::U32, 2},
      {"VARI first occurrence: entry 1's first word", 92, K::U32, 60},
      {"VARI link: top bits kept, -24 in 29 bits", 64, K::U32, 0xA0000000u | 0x1FFFFFE8u},
      {"last occurrence operand unchanged", 40, K::U32, 0xFFFFFFFF},
      {"FUNC first", 112, K::U32, 44},
      {"FUNC link: +24", 48, K::U32, 24}}},
    {"STRG entries", R"({"STRG": ["ab", ""]})",
     {{"count", 16, K::U32, 2},
      {"entry 0 points at its length word", 20, K::U32, 28},
      {"entry 1 aligned", 24, K::U32, 36},
      {"length 2", 28, K::U32, 2},
      {"text", 32, K::Byte, 'a'},
      {"terminator", 34, K::Byte, 0},
      {"empty string length", 36, K::U32, 0},
      {"empty string terminator", 40, K::Byte, 0},
      {"size", 12, K::U32, 28}}},
    {"TXTR page image on a 128-byte boundary", R"({"TXTR": [{"flags": 1, "image": {"hex": "0102"}}]})",
     {{"count", 16, K::U32, 1},
      {"entry", 20, K::U32, 24},
      {"flags", 24, K::U32, 1},
      {"image offset", 28, K::U32, 128},
      {"image bytes", 128, K::Byte, 1},
      {"size", 12, K::U32, 116}}},
    {"AUDO entries", R"({"AUDO": [{"hex": "010203"}, {"base64": "BA=="}]})",
     {{"count", 16, K::U32, 2},
      {"entry 0", 20, K::U32, 28},
      {"length", 28, K::U32, 3},
      {"data", 32, K::Byte, 1},
      {"entry 1 aligned", 24, K::U32, 36},
      {"length 1", 36, K::U32, 1},
      {"data 1", 40, K::Byte, 4}}},
    {"extra chunk at the start, unpadded", R"({"extra_chunks": [{"tag": "HELP", "data": {"hex": "0102"}}], "DAFL": null})",
     {{"tag", 8, K::Tag, 0, "HELP"}, {"size", 12, K::U32, 2}, {"next chunk right after", 18, K::Tag, 0, "DAFL"}}},
};

// Only carries the parameter; the buffers are locals of the test body, so there is nothing to set
// up or release.
class LayoutTest : public testing::TestWithParam<LayoutCase> {};

// Checks from the outside in: the write must succeed, then the outer header must be right, and
// only then are single fields read. The writer's own error text is printed if it refuses a
// description, so a mistake in a table entry can be told from a wrong offset.
TEST_P(LayoutTest, FieldsLieWhereTheLayoutSays) {
  const LayoutCase& c = GetParam();
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(container::Container_WriteFromText(c.json, "", bytes, error)) << c.name << ": " << error;
  // The next two checks read bytes 0..7 directly, so a shorter result has to end the test here.
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "FORM") << c.name;
  // The size word leaves out the eight bytes of tag and size themselves. With a single empty DAFL
  // chunk the file is 16 bytes long and the word holds 8.
  EXPECT_EQ(U32At(bytes, 4), bytes.size() - 8) << c.name;
  RunChecks(c, bytes);
}

// The generator is needed because GoogleTest accepts only letters, digits and underscores in
// parameter names, and the case names contain spaces and punctuation. The number is the zero-based
// position in kCases, so an entry inserted in the middle renames the tests after it; the readable
// name is in the failure message.
INSTANTIATE_TEST_SUITE_P(Chunks, LayoutTest, testing::ValuesIn(kCases), [](const testing::TestParamInfo<LayoutCase>& i) {
  return "case" + std::to_string(i.index);
});

}  // namespace
