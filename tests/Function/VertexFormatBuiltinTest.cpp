// The vertex-format and vertex-buffer built-ins on the recording device:
// registration, element offsets and strides, the element limit, writing and
// growth, freeze, submit and their messages.
#include <cstring>
#include <vector>

#include "../Graphics/GraphicsTestUtil.h"
#include "BuiltinCall.h"
#include "Core/Function.h"
#include "Function/Function_VertexFormat.h"
#include "Graphics/Display.h"
#include "Graphics/RenderState.h"
#include "Graphics/Shader.h"
#include "Graphics/VertexFormat.h"
#include "Graphics/Draw.h"
#include "Graphics/GraphicsService.h"
#include "Graphics/Window.h"
#include "OffscreenGL.h"

namespace builtintest {
namespace {

// The fixture calls the vertex-format and vertex-buffer built-ins by name, as a script would, and
// checks the results against a device that records its draws. A test builds a format between
// vertex_format_begin and vertex_format_end, then fills a buffer between vertex_begin and
// vertex_end, then submits it. The format being built is shared state rather than an argument, so
// the order of calls matters. The helpers cover the common path: StandardFormat makes a 20-byte
// format, Vertex writes one full vertex of it, and NoError fails the test with the built-in's own
// message.
class VertexFormats : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    int32_t id;
    // Looking a name up first keeps a group of built-ins from being registered twice when an
    // earlier test has already added it.
    if (!Function_Find("vertex_format_begin", &id)) InitVertexFormatFunctions();
    if (!Function_Find("vertex_create_buffer", &id)) InitVertexBufferFunctions();
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 64, 48));
  }
  // Graphics is released while the host is still installed. The host pointer is cleared next
  // because host_ is a member and dies with the fixture, which would leave the display pointing at
  // a destroyed object.
  void TearDown() override {
    Graphics_Release();
    Display_SetHost(nullptr);
    BuiltinTest::TearDown();
  }
  // Position, colour, texture coordinate: 20 bytes.
  double StandardFormat() {
    // The order of the add calls fixes the layout: position takes bytes 0 to 7, colour 8 to 11 and
    // the texture coordinate 12 to 19. Vertex and the byte checks below depend on it.
    Call("vertex_format_begin", {});
    Call("vertex_format_add_position", {});
    Call("vertex_format_add_colour", {});
    Call("vertex_format_add_textcoord", {});
    return Call("vertex_format_end", {}).real;
  }
  // The arguments are taken by value so they can be moved into Call. A failure is reported with
  // EXPECT, so the test carries on after it.
  void NoError(const char* name, std::vector<GameValue> args) {
    const CallResult r = Call(name, std::move(args));
    EXPECT_FALSE(r.error) << name << ": " << r.message;
  }
  // Writes one whole vertex of the standard format, 20 bytes. On a format with other elements it
  // would either be refused or leave the vertex incomplete.
  void Vertex(double b, float x, float y, uint32_t argb, float u, float v) {
    NoError("vertex_position", {R(b), R(x), R(y)});
    NoError("vertex_argb", {R(b), R(argb)});
    NoError("vertex_texcoord", {R(b), R(u), R(v)});
  }
  RecordingHost host_;
};

// Ids must be consecutive within each table, so an entry registered out of place shows up at its
// own name. The first entry has no predecessor to compare with, and no order between the two
// tables is checked.
TEST_F(VertexFormats, RegisterInTheirOrderWithTheirCounts) {
  const std::pair<const char*, int32_t> formats[] = {
      {"vertex_format_begin", 0},      {"vertex_format_add_position", 0}, {"vertex_format_add_position_3d", 0},
      {"vertex_format_add_normal", 0}, {"vertex_format_add_colour", 0},   {"vertex_format_add_textcoord", 0},
      {"vertex_format_add_custom", 2}, {"vertex_format_end", 0}};
  const std::pair<const char*, int32_t> buffers[] = {
      {"vertex_create_buffer", 0}, {"vertex_create_buffer_ext", 1}, {"vertex_delete_buffer", 1},
      {"vertex_begin", 2},         {"vertex_end", 1},               {"vertex_position", 3},
      {"vertex_position_3d", 4},   {"vertex_colour", 3},            {"vertex_argb", 2},
      {"vertex_texcoord", 3},      {"vertex_normal", 4},            {"vertex_float1", 2},
      {"vertex_float2", 3},        {"vertex_float3", 4},            {"vertex_float4", 5},
      {"vertex_ubyte4", 5},        {"vertex_submit", 3},            {"vertex_freeze", 1}};
  // The arrays hold 8 and 18 entries and so have different types. Casting both to a pointer lets
  // one loop visit them, and comparing that pointer with formats recovers the length.
  for (const auto* table : {static_cast<const std::pair<const char*, int32_t>*>(formats),
                            static_cast<const std::pair<const char*, int32_t>*>(buffers)}) {
    const size_t n = table == formats ? std::size(formats) : std::size(buffers);
    int32_t previous = -1;
    for (size_t i = 0; i < n; ++i) {
      int32_t id = -1;
      ASSERT_TRUE(Function_Find(table[i].first, &id)) << table[i].first;
      if (previous >= 0) {
        EXPECT_EQ(id, previous + 1) << table[i].first;
      }
      EXPECT_EQ(Function_ArgCount(id), table[i].second) << table[i].first;
      previous = id;
    }
  }
}

TEST_F(VertexFormats, ElementsLieOneAfterAnother) {
  // The first format of the test gets id 0x1000000 and the next one 0x1000001. The exact ids hold
  // only if numbering starts afresh for each test.
  EXPECT_EQ(StandardFormat(), 0x1000000);
  const VertexFormat* f = VertexFormat_Get(0x1000000);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->count, 3);
  EXPECT_EQ(f->elements[0].offset, 0);
  EXPECT_EQ(f->elements[1].offset, 8);
  EXPECT_EQ(f->elements[2].offset, 12);
  EXPECT_EQ(f->stride, 20);
  EXPECT_EQ(f->mask, 7u);
  // Every type's size, and the declaration: usages 5 and 6 are both blend
  // weights but are counted apart; two texture coordinates count 0 and 1.
  NoError("vertex_format_begin", {});
  // Each pair is a type and a usage. The types take 4, 8, 12, 16, 4 and 4 bytes, so the running
  // sum gives offsets 0, 4, 12, 24, 40 and 44 and a stride of 48.
  const int kinds[][2] = {{1, 5}, {2, 6}, {3, 4}, {4, 4}, {5, 2}, {6, 14}};
  for (const auto& k : kinds) NoError("vertex_format_add_custom", {R(k[0]), R(k[1])});
  EXPECT_EQ(Call("vertex_format_end", {}).real, 0x1000001);
  const VertexFormat* g = VertexFormat_Get(0x1000001);
  ASSERT_NE(g, nullptr);
  const int offsets[] = {0, 4, 12, 24, 40, 44};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(g->elements[static_cast<size_t>(i)].offset, offsets[i]) << i;
  EXPECT_EQ(g->stride, 48);
  struct Decl {
    uint16_t offset;
    uint8_t type, usage, index;
  } const decl[] = {{0, kDeclFloat1, kDeclBlendWeight, 0}, {4, kDeclFloat2, kDeclBlendWeight, 0},
                    {12, kDeclFloat3, kDeclTexCoord, 0},   {24, kDeclFloat4, kDeclTexCoord, 1},
                    {40, kDeclD3DColor, kDeclColor, 0},    {44, kDeclUByte4, kDeclSample, 0}};
  // Six elements and one closing entry make seven. The closing entry is how Direct3D 9 finds the
  // end of a declaration, and it is checked on its own after the loop.
  ASSERT_EQ(g->declaration.size(), 7u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(g->declaration[i].stream, 0) << i;
    EXPECT_EQ(g->declaration[i].offset, decl[i].offset) << i;
    EXPECT_EQ(g->declaration[i].type, decl[i].type) << i;
    EXPECT_EQ(g->declaration[i].usage, decl[i].usage) << i;
    EXPECT_EQ(g->declaration[i].usage_index, decl[i].index) << i;
  }
  EXPECT_EQ(g->declaration[6].stream, 0xFF);
  EXPECT_EQ(g->declaration[6].type, kDeclUnused);
  // Only two formats exist, so the next id finds nothing. A small number such as 2 finds nothing
  // either: ids are not plain positions in the table.
  EXPECT_EQ(VertexFormat_Get(0x1000002), nullptr);
  EXPECT_EQ(VertexFormat_Get(2), nullptr);
}

// The 33rd element is refused with an error that does not abort the script. The format stays open
// and can still be ended with the 32 elements it has, giving a stride of 32 * 8 = 256 bytes.
TEST_F(VertexFormats, AFormatHoldsThirtyTwoElements) {
  NoError("vertex_format_begin", {});
  for (int i = 0; i < 32; ++i) NoError("vertex_format_add_position", {});
  const CallResult r = Call("vertex_format_add_position", {});
  EXPECT_TRUE(r.error);
  EXPECT_FALSE(r.fatal);
  EXPECT_EQ(r.message, "vertex_format_add_position(): Too many elements");
  const double id = Call("vertex_format_end", {}).real;
  ASSERT_NE(VertexFormat_Get(static_cast<int32_t>(id)), nullptr);
  EXPECT_EQ(VertexFormat_Get(static_cast<int32_t>(id))->stride, 32 * 8);
}

TEST_F(VertexFormats, FormatMisuseReportsWithoutAborting) {
  struct Case {
    const char* name;
    std::vector<GameValue> args;
    // Whether a format is opened before the call. It separates errors about a missing begin from
    // errors about the arguments themselves.
    bool begin_first;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"vertex_format_end", {}, false, "vertex_format_end(): Can't end format, you haven't started one yet."});
  cases.push_back({"vertex_format_begin", {}, true,
                   "vertex_format_begin(): Can't start a new format, still creating another one."});
  cases.push_back({"vertex_format_begin", {R(1)}, false, "vertex_format_begin(): Illegal argument count"});
  cases.push_back({"vertex_format_add_normal", {}, false, "vertex_format_add_normal(): haven't started a new format."});
  cases.push_back({"vertex_format_add_colour", {R(1)}, true, "vertex_format_add_colour(): Illegal argument count"});
  cases.push_back({"vertex_format_add_custom", {R(7), R(1)}, true, "vertex_format_add_custom(): illegal types"});
  cases.push_back({"vertex_format_add_custom", {R(1), R(15)}, true, "vertex_format_add_custom(): illegal usage"});
  cases.push_back({"vertex_format_add_custom", {R(0), R(1)}, true, "vertex_format_add_custom(): illegal types"});
  cases.push_back({"vertex_format_end", {R(0)}, true, "vertex_format_end(): Illegal argument count"});
  for (Case& c : cases) {
    // Starting from a reset state keeps a format left open by one case from changing the message
    // of the next.
    VertexFormat_Reset();
    if (c.begin_first) NoError("vertex_format_begin", {});
    const CallResult r = Call(c.name, std::move(c.args));
    EXPECT_TRUE(r.error) << c.message;
    EXPECT_FALSE(r.fatal) << c.message;
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.real, -1) << c.message;
    // A refused call must leave the open format as it was: still being built, with no element
    // added. That includes vertex_format_end with a wrong argument count, which must not close it.
    if (c.begin_first) {
      EXPECT_EQ(VertexFormat_Building()->count, 0) << c.message;
    }
  }
}

TEST_F(VertexFormats, WritingFillsElementsInOrder) {
  const double format = StandardFormat();
  const double b = Call("vertex_create_buffer", {}).real;
  NoError("vertex_begin", {R(b), R(format)});
  // The first vertex fills bytes 0 to 19. The second, written by the three calls after it, fills
  // 20 to 39, which leaves write_offset at 40.
  Vertex(b, 1.5f, -2, 0x80FF0000u, 0.25f, 1);
  NoError("vertex_position", {R(b), R(3), R(4)});
  NoError("vertex_colour", {R(b), R(0x0000FF), R(1)});  // red in the script's BGR order
  NoError("vertex_texcoord", {R(b), R(0), R(0.5)});
  NoError("vertex_end", {R(b)});
  const VertexBuffer* vb = VertexBuffer_Get(static_cast<int32_t>(b));
  ASSERT_NE(vb, nullptr);
  EXPECT_EQ(vb->vertex_count, 2);
  EXPECT_EQ(vb->write_offset, 40);
  EXPECT_EQ(vb->capacity, 32768);
  float f[2];
  uint32_t word = 0;
  // The store is raw bytes, so values are copied out with memcpy instead of being read through a
  // cast pointer, which would break the alignment and aliasing rules.
  std::memcpy(f, &vb->data[0], 8);
  std::memcpy(&word, &vb->data[8], 4);
  EXPECT_EQ(f[0], 1.5f);
  EXPECT_EQ(f[1], -2.0f);
  EXPECT_EQ(word, 0x80FF0000u);
  // The second vertex starts at byte 20 and its colour lies 8 bytes in, at 28. Script colour
  // 0x0000FF with alpha 1 must come out as 0xFFFF0000, with red and blue swapped and alpha in the
  // top byte.
  std::memcpy(&word, &vb->data[28], 4);
  EXPECT_EQ(word, 0xFFFF0000u);
  // The texture coordinate of the second vertex is at 20 + 12 = 32, so f[1] is its v value.
  std::memcpy(f, &vb->data[32], 8);
  EXPECT_EQ(f[1], 0.5f);
}

// Unlike format errors, writer errors are fatal to the script. Call still returns the result, so
// the test can go through them one after another.
TEST_F(VertexFormats, WriterMisuseAborts) {
  const double format = StandardFormat();
  NoError("vertex_format_begin", {});
  NoError("vertex_format_add_position", {});
  NoError("vertex_format_add_position", {});
  const double two_positions = Call("vertex_format_end", {}).real;
  const double b = Call("vertex_create_buffer", {}).real;
  struct Case {
    const char* name;
    std::vector<GameValue> args;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"vertex_position", {R(b), R(1)}, "VERTEX BUILDER: Illegal argument count"});
  cases.push_back({"vertex_position", {R(b), R(1), S("2")}, "VERTEX BUILDER: Illegal argument type"});
  // b is the only buffer made in this test, so b + 1 names none.
  cases.push_back({"vertex_position", {R(b + 1), R(1), R(2)}, "VERTEX BUILDER: Illegal vertex buffer specified."});
  // This case and the submit and freeze cases below need b to be fresh. No vertex_begin in the
  // table may succeed, or they would report something else.
  cases.push_back({"vertex_position", {R(b), R(1), R(2)}, "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"});
  cases.push_back({"vertex_begin", {R(b)}, "vertex_begin: Illegal argument count"});
  cases.push_back({"vertex_begin", {R(b), S("f")}, "vertex_begin: Illegal argument type"});
  cases.push_back({"vertex_begin", {R(77), R(format)}, "vertex_begin: Illegal vertex buffer specified."});
  // Format ids start at 0x1000000, so 3 is not one.
  cases.push_back({"vertex_begin", {R(b), R(3)}, "vertex_create_buffer: Illegal vertex format specified"});
  cases.push_back({"vertex_end", {}, "vertex_end: Illegal argument count"});
  cases.push_back({"vertex_end", {R(-1)}, "vertex_end: Illegal vertex buffer specified."});
  cases.push_back({"vertex_submit", {R(b), R(4)}, "vertex_submit: Illegal argument count"});
  cases.push_back({"vertex_submit", {R(b), R(4), R(-1)}, "vertex_submit: Must finish with vertex_end() before submitting."});
  // The id exists, but the buffer has not been finished with vertex_end. Freezing refuses it with
  // the same message as an unknown id.
  cases.push_back({"vertex_freeze", {R(b)}, "vertex_freeze: Illegal vertex buffer specified."});
  cases.push_back({"vertex_delete_buffer", {R(b + 5)}, "vertex_delete_buffer: Invalid vertex buffer specified"});
  cases.push_back({"vertex_create_buffer_ext", {S("x")}, "vertex_create_buffer: Illegal argument type"});
  for (Case& c : cases) {
    const CallResult r = Call(c.name, std::move(c.args));
    EXPECT_TRUE(r.error) << c.message;
    EXPECT_TRUE(r.fatal) << c.message;
    EXPECT_EQ(r.message, c.message);
  }
  // Within a vertex: a second position, a missing element, an early end.
  NoError("vertex_begin", {R(b), R(format)});
  // After this call 8 of the vertex's 20 bytes are written. The calls that follow are refused in
  // turn and must leave the vertex incomplete, so that vertex_end and vertex_submit are refused
  // too.
  NoError("vertex_position", {R(b), R(1), R(2)});
  CallResult r = Call("vertex_position", {R(b), R(1), R(2)});
  EXPECT_EQ(r.message, "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
  r = Call("vertex_normal", {R(b), R(1), R(2), R(3)});
  EXPECT_EQ(r.message, "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
  r = Call("vertex_end", {R(b)});
  EXPECT_EQ(r.message, "vertex_end: Must finish writing vertex before end.");
  r = Call("vertex_submit", {R(b), R(4), R(-1)});
  EXPECT_EQ(r.message, "vertex_submit: Must finish with vertex_end() before submitting.") << "the buffer stays unfinished";
  // Two position elements: the second call fills the second.
  NoError("vertex_begin", {R(b), R(two_positions)});
  NoError("vertex_position", {R(b), R(1), R(2)});
  NoError("vertex_position", {R(b), R(3), R(4)});
  NoError("vertex_end", {R(b)});
  EXPECT_EQ(VertexBuffer_Get(static_cast<int32_t>(b))->vertex_count, 1);
  // The buffer is finished now, so the check for vertex_end passes and the refusal comes from the
  // primitive check.
  r = Call("vertex_submit", {R(b), R(6), R(-1)});
  EXPECT_EQ(r.message, "vertex_submit: Primitive type error.");
}

TEST_F(VertexFormats, TheStoreGrowsByHalfItsSizeAndOneVertex) {
  const double format = StandardFormat();
  // A request for 10 bytes still yields a store of 256.
  const double b = Call("vertex_create_buffer_ext", {R(10)}).real;
  const VertexBuffer* vb = VertexBuffer_Get(static_cast<int32_t>(b));
  ASSERT_NE(vb, nullptr);
  EXPECT_EQ(vb->capacity, 256);
  NoError("vertex_begin", {R(b), R(format)});
  std::vector<int32_t> sizes = {vb->capacity};
  // A hundred vertices of 20 bytes need 2000. The first 12 fit in 256 bytes (240 used), and the
  // 13th forces the first growth.
  for (int i = 0; i < 100; ++i) {
    Vertex(b, static_cast<float>(i), 0, 0xFFFFFFFFu, 0, 0);
    if (vb->capacity != sizes.back()) sizes.push_back(vb->capacity);
  }
  // Each size is the old one plus half of it, rounded down, plus the 20-byte stride: 256 + 128 +
  // 20 = 404, and later 959 + 479 + 20 = 1458. The last size, 2207, holds all 2000 bytes.
  EXPECT_EQ(sizes, (std::vector<int32_t>{256, 404, 626, 959, 1458, 2207}));
  EXPECT_EQ(vb->data.size(), 2207u);
  EXPECT_EQ(vb->write_offset, 2000);
}

// Growing would need 1600000000 + 800000000 + 20 = 2400000020 bytes, more than a signed 32-bit
// integer can hold. The refusal must leave the buffer unchanged. Setting the fields by hand tests
// this without allocating any memory.
TEST_F(VertexFormats, GrowthThatWouldPassTheLargestSizeIsRefused) {
  VertexBuffer b;
  b.capacity = 1600000000;
  b.write_offset = 1600000000;
  EXPECT_FALSE(VertexBuffer_Grow(&b, 20));
  EXPECT_EQ(b.capacity, 1600000000);
  EXPECT_TRUE(b.data.empty());
  // 1599999980 + 20 is exactly the capacity, so the vertex fits and no growth is needed.
  b.write_offset = 1599999980;
  EXPECT_TRUE(VertexBuffer_Grow(&b, 20)) << "room for one more vertex already";
}

TEST_F(VertexFormats, SubmitDrawsThroughTheBatchAndFrozenBuffersFromTheirOwn) {
  const double format = StandardFormat();
  const double b = Call("vertex_create_buffer", {}).real;
  NoError("vertex_begin", {R(b), R(format)});
  Vertex(b, 0, 0, 0xFF00FF00u, 0, 0);
  Vertex(b, 10, 0, 0xFF00FF00u, 1, 0);
  Vertex(b, 0, 10, 0xFF00FF00u, 0, 1);
  NoError("vertex_end", {R(b)});
  // Copies the three vertices, 3 * 20 = 60 bytes, before freezing, so later draws are compared
  // with an independent copy. The store itself is larger than what was written, hence the explicit
  // end.
  std::vector<uint8_t> written(VertexBuffer_Get(static_cast<int32_t>(b))->data.begin(),
                               VertexBuffer_Get(static_cast<int32_t>(b))->data.begin() + 60);
  RecordingDevice* device = host_.device;
  device->draws.clear();
  NoError("vertex_submit", {R(b), R(4), R(-1)});
  // An unfrozen buffer goes into the batch, so the device sees no draw until the flush.
  Graphics_Flush();
  ASSERT_EQ(device->draws.size(), 1u);
  EXPECT_EQ(device->draws[0].kind, static_cast<uint32_t>(kPrimTriangleList));
  // The count is in primitives, not vertices: three vertices make one triangle.
  EXPECT_EQ(device->draws[0].count, 1u);
  EXPECT_EQ(device->draws[0].stride, 20u);
  EXPECT_EQ(device->draws[0].fvf, 0u);
  // Zero means no declaration, so handles start at 1 and the recorded list is indexed with one
  // less. Its four entries are the three elements and the closing one.
  ASSERT_NE(device->draws[0].declaration, 0u);
  EXPECT_EQ(device->declarations[device->draws[0].declaration - 1].size(), 4u);
  EXPECT_EQ(device->draws[0].vertices, written);
  // Frozen: no more writing, still drawn, from the same bytes.
  NoError("vertex_freeze", {R(b)});
  CallResult r = Call("vertex_begin", {R(b), R(format)});
  EXPECT_EQ(r.message, "vertex_begin: Illegal vertex buffer specified.");
  r = Call("vertex_freeze", {R(b)});
  EXPECT_EQ(r.message, "vertex_freeze: Illegal vertex buffer specified.");
  device->draws.clear();
  NoError("vertex_submit", {R(b), R(4), R(-1)});
  // There is no flush before this check: a frozen buffer is drawn straight away from its own
  // storage, without passing through the batch.
  ASSERT_EQ(device->draws.size(), 1u);
  EXPECT_EQ(device->draws[0].vertices, written);
  // A texture value that names nothing draws nothing.
  device->draws.clear();
  // The call itself succeeds. Passing -1 in the draws above means no texture, while an id that
  // matches nothing makes the submit skip its draw without an error.
  NoError("vertex_submit", {R(b), R(4), R(12345)});
  Graphics_Flush();
  EXPECT_TRUE(device->draws.empty());
}

// Deleting a buffer empties its slot, and the next creation takes that slot again instead of id 2.
TEST_F(VertexFormats, ADeletedBuffersIdIsHandedOutAgain) {
  const double a = Call("vertex_create_buffer", {}).real;
  const double b = Call("vertex_create_buffer", {}).real;
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  NoError("vertex_delete_buffer", {R(a)});
  EXPECT_EQ(VertexBuffer_Get(0), nullptr);
  EXPECT_EQ(Call("vertex_create_buffer", {}).real, 0);
  // The table doubles from 32 entries when full.
  for (int i = 2; i < 33; ++i) Call("vertex_create_buffer_ext", {R(1)});
  EXPECT_EQ(VertexBuffer_TableSize(), 64);
}

// ---- Drawn on the OpenGL device ------------------------------------------------------

constexpr int32_t kDrawW = 64, kDrawH = 48;

// This fixture draws on a real OpenGL device and reads pixels back, so it checks what reaches the
// screen and not just the calls made. SetUp opens the device, begins a frame and clears it. A test
// then submits buffers, flushes and looks at single pixels through At.
class VertexBufferDraw : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    int32_t id;
    if (!Function_Find("vertex_format_begin", &id)) InitVertexFormatFunctions();
    if (!Function_Find("vertex_create_buffer", &id)) InitVertexBufferFunctions();
    ASSERT_TRUE(gl_.Open(kDrawW, kDrawH));
    // Makes sure the pixels really come from the OpenGL device and not from another one.
    ASSERT_STREQ(HostDevice().Name(), "opengl");
    ASSERT_TRUE(Graphics_BeginFrame());
    Draw_ClearAlpha(0x000000, 1);
  }
  void TearDown() override {
    gl_.Close();
    BuiltinTest::TearDown();
  }
  // Red, green, blue of a pixel.
  std::array<int, 3> At(int x, int y) {
    const std::vector<uint8_t> s = Graphics_GrabScreen(kDrawW, kDrawH, 0, 0, kDrawW, kDrawH);
    const uint8_t* p = &s[(static_cast<size_t>(y) * kDrawW + x) * 4];
    return {p[2], p[1], p[0]};
  }
  OffscreenGL gl_;
};

// The same green square is drawn in four ways and must cover the same pixels each time. The shader
// case also uses the 3D format, because its vertex shader takes a normal as input.
TEST_F(VertexBufferDraw, BuffersOfUserFormatsDrawWhereTheirVerticesSay) {
  struct Case {
    const char* what;
    bool three_d;
    bool freeze;
    bool shader;
  } const cases[] = {{"2d", false, false, false},
                     {"3d with a normal", true, false, false},
                     {"frozen", false, true, false},
                     {"through a shader", true, false, true}};
  std::array<std::string, kShaderSources> sources;
  // The shader multiplies the colour by n.z. The vertices carry the normal (0, 0, 1), so the
  // square stays green only if the normal reaches the shader; a zero there would turn it black.
  sources[kSourceHlsl9Vertex] = R"(
float4x4 td_Matrices[5];
float4 main(float4 pos : POSITION, float3 n : NORMAL, inout float4 col : COLOR0) : POSITION {
  col.rgb = col.rgb * n.z;
  return mul(pos, td_Matrices[4]);
})";
  sources[kSourceHlsl9Pixel] = "float4 main(float4 col : COLOR0) : COLOR0 { return col; }";
  ShaderRecord* shader = Shader_Create("lit", 1, sources, {});
  ASSERT_TRUE(Shader_Compile(shader)) << shader->error;
  for (const Case& c : cases) {
    // Requesting null returns to the default drawing, so a case does not depend on the shader of
    // the one before it.
    Shader_Request(c.shader ? shader : nullptr);
    if (Shader_Pending()) Shader_Apply();
    Call("vertex_format_begin", {});
    Call(c.three_d ? "vertex_format_add_position_3d" : "vertex_format_add_position", {});
    if (c.three_d) Call("vertex_format_add_normal", {});
    Call("vertex_format_add_colour", {});
    const double format = Call("vertex_format_end", {}).real;
    const double b = Call("vertex_create_buffer", {}).real;
    Call("vertex_begin", {R(b), R(format)});
    // A strip covering x 10..19, y 5..14.
    const double corners[4][2] = {{10, 5}, {20, 5}, {10, 15}, {20, 15}};
    // The elements are written in the order they were added to the format, and a corner is
    // complete after its colour.
    for (const auto& p : corners) {
      if (c.three_d) {
        Call("vertex_position_3d", {R(b), R(p[0]), R(p[1]), R(0)});
        Call("vertex_normal", {R(b), R(0), R(0), R(1)});
      } else {
        Call("vertex_position", {R(b), R(p[0]), R(p[1])});
      }
      Call("vertex_colour", {R(b), R(0x00FF00), R(1)});
    }
    Call("vertex_end", {R(b)});
    // Freezing has to come after vertex_end, since an unfinished buffer is refused.
    if (c.freeze) Call("vertex_freeze", {R(b)});
    // Clears the square left by the previous case, which would otherwise let a case that draws
    // nothing pass.
    Draw_ClearAlpha(0x000000, 1);
    const CallResult r = Call("vertex_submit", {R(b), R(5), R(-1)});
    EXPECT_FALSE(r.error) << c.what << ": " << r.message;
    Graphics_Flush();
    // The square runs from 10 to 20 across and 5 to 15 down. Its left and top edges are covered
    // but its right and bottom edges are not, so (10, 5) and (19, 14) are green while x = 20, y =
    // 15 and x = 9 stay black.
    EXPECT_EQ(At(10, 5), (std::array<int, 3>{0, 255, 0})) << c.what;
    EXPECT_EQ(At(19, 14), (std::array<int, 3>{0, 255, 0})) << c.what;
    EXPECT_EQ(At(20, 10), (std::array<int, 3>{0, 0, 0})) << c.what;
    EXPECT_EQ(At(15, 15), (std::array<int, 3>{0, 0, 0})) << c.what;
    EXPECT_EQ(At(9, 10), (std::array<int, 3>{0, 0, 0})) << c.what;
  }
  // The built-in formats still draw after a user format.
  Shader_Request(nullptr);
  // The last case left its shader active, so the change back is applied here without asking
  // whether one is pending.
  Shader_Apply();
  Draw_ClearAlpha(0x000000, 1);
  Graphics_SetColour(0x0000FF);
  Draw_Rectangle(30, 5, 39, 14, false);
  Graphics_Flush();
  // The colour set was 0x0000FF in the script's blue-green-red order, so the pixel must read as
  // pure red. A declaration or shader left over from the user formats would be likely to show up
  // here.
  EXPECT_EQ(At(30, 5), (std::array<int, 3>{255, 0, 0}));
}

}  // namespace
}  // namespace builtintest
