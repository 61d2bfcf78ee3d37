/*
 * Calls the buffer built-ins by name, as a script would, and checks both the results they return
 * and the bytes they leave in the buffer. Bytes are seen by saving the buffer into the save area
 * and reading the file back, so many of the checks also rest on buffer_save. Where the expected
 * data would be tedious to work out by hand, a small Python program computes it from the saved
 * file. The last test instead makes thousands of seeded random calls and checks the size and
 * position of the buffer object after each one.
 */
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "FileBuiltinArea.h"
#include "Buffer/Buffer.h"
#include "BuiltinCall.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_File.h"

namespace builtintest {
namespace {

class BufferBuiltins : public FileBuiltinArea {
 protected:
  // The program goes through a shell, so it is quoted whole: its own quotes and line breaks must
  // reach Python unchanged. What comes back is compared as text, so the expected strings must
  // follow Python's print format, with the spaces in lists and the final newline.
  std::string Python(const std::string& program) {
    return testutil::RunCommand("/usr/bin/python3 -c " + testutil::ShellQuote(program));
  }
  // The buffer's bytes, through buffer_save.
  std::string Bytes(double b) {
    // The save covers the whole buffer and does not depend on the position: a wrap buffer standing
    // at 2 still gives all its 10 bytes. Every call overwrites the same file.
    Call("buffer_save", {R(b), S("dump.bin")});
    return testutil::ReadFile(save_ + "dump.bin");
  }
};

// Both the sequence and the argument counts are compared, so a new built-in has to be entered here
// at the place where it is registered.
TEST_F(BufferBuiltins, RegisterInTheirOrderWithTheirCounts) {
  ExpectRegisteredInOrder({
      {"buffer_create", 3}, {"buffer_delete", 1}, {"buffer_write", 3}, {"buffer_read", 2},
      {"buffer_poke", 4}, {"buffer_peek", 3}, {"buffer_seek", 3}, {"buffer_save", 2},
      {"buffer_save_ext", 4}, {"buffer_load", 1}, {"buffer_load_ext", 3}, {"buffer_copy", 5},
      {"buffer_fill", 5}, {"buffer_get_size", 1}, {"buffer_tell", 1}, {"buffer_resize", 2},
      {"buffer_md5", 3}, {"buffer_sha1", 3}, {"buffer_base64_encode", 3}, {"buffer_base64_decode", 1},
      {"buffer_base64_decode_ext", 3}, {"buffer_sizeof", 1}, {"buffer_get_surface", 5},
      {"buffer_set_surface", 5}});
}

// Typed writes at every alignment land where the alignment rule says; python's
// struct reads them back from the saved file at offsets it works out itself.
TEST_F(BufferBuiltins, TypedWritesLandAtTheAlignedOffsets) {
  // With alignment 1 the ten fields pack into 30 bytes. With 64 the last one starts at 576 and
  // ends at 580, so 1024 bytes are enough for every row.
  const int aligns[] = {1, 2, 4, 8, 16, 64};
  std::string want;
  for (int align : aligns) {
    double b = Real("buffer_create", {R(1024), R(0), R(align)});
    // Several values do not fit their type on purpose: 300 in one unsigned byte comes back as 44,
    // -1 in an unsigned short as 65535, and 2.7 as type 10 is stored as 1. The order must match
    // the format list in the Python program below.
    struct W {
      int type;
      GameValue value;
    } writes[] = {{1, R(300)},  {4, R(-2)},  {5, R(3e9)},    {8, R(1.5)},   {9, R(-2.25)},
                  {2, R(-3)},   {10, R(2.7)}, {11, S("hi")}, {3, R(-1)},    {6, R(-7)}};
    for (W& w : writes) EXPECT_EQ(Real("buffer_write", {R(b), R(w.type), w.value}), 0) << align;
    Call("buffer_save", {R(b), S("typed" + std::to_string(align) + ".bin")});
    // The end position has to be taken before the seek below moves it. At alignment 4 it is 44:
    // the text starts at 32 and ends with its zero byte at 35, the short takes 36 to 38 and the
    // last integer 40 to 44.
    want += "[44, -2, 3000000000, 1.5, -2.25, -3, 1, 'hi', 65535, -7] " +
            std::to_string(static_cast<int>(Real("buffer_tell", {R(b)}))) + "\n";
    // Reading from the start applies the same alignment rule as writing, so the second read finds
    // its short at the aligned offset and not right behind the first byte.
    Call("buffer_seek", {R(b), R(0), R(0)});
    EXPECT_EQ(Real("buffer_read", {R(b), R(1)}), 44);
    EXPECT_EQ(Real("buffer_read", {R(b), R(4)}), -2);
    EXPECT_EQ(Real("buffer_read", {R(b), R(5)}), 3e9);
    Call("buffer_delete", {R(b)});
  }
  // The position is rounded up to a multiple of the alignment before each field, and the text is
  // taken up to its zero byte, which also counts in the position. The final position is printed so
  // that it can be compared with buffer_tell.
  std::string out = Python(
      "import struct\n"
      "for a in [1, 2, 4, 8, 16, 64]:\n"
      "    d = open('" + save_ + "typed%d.bin' % a, 'rb').read()\n"
      "    p = 0\n"
      "    vals = []\n"
      "    for f in ['<B', '<h', '<I', '<f', '<d', '<b', '<B', 's', '<H', '<i']:\n"
      "        p = (p + a - 1) // a * a\n"
      "        if f == 's':\n"
      "            e = d.index(b'\\0', p)\n"
      "            vals.append(d[p:e].decode()); p = e + 1\n"
      "        else:\n"
      "            vals.append(struct.unpack_from(f, d, p)[0]); p += struct.calcsize(f)\n"
      "    print(vals, p)\n");
  EXPECT_EQ(out, want);
}

TEST_F(BufferBuiltins, WrapAndGrowExamples) {
  double w = Real("buffer_create", {R(10), R(2), R(4)});
  // Twelve bytes go into ten. The third value starts at 8, puts 0d 0c at the end and carries on
  // with 0b 0a over the first two bytes, which leaves the position at 2.
  for (double v : {0x01020304, 0x05060708, 0x0A0B0C0D}) Call("buffer_write", {R(w), R(5), R(v)});
  EXPECT_EQ(Real("buffer_tell", {R(w)}), 2);
  EXPECT_EQ(Bytes(w), std::string("\x0b\x0a\x02\x01\x08\x07\x06\x05\x0d\x0c", 10));
  // Alignment goes on across the wrap: twelve bytes written is a multiple of 4, so no padding is
  // added although offset 2 itself is not aligned.
  Call("buffer_write", {R(w), R(5), R(0x11121314)});  // the phase is 2: starts at 2
  EXPECT_EQ(Bytes(w).substr(2, 4), "\x14\x13\x12\x11");

  // Four single bytes into a grow buffer of four already leave it at 8. One four-byte write that
  // fills the same space leaves it at 4, and the next one doubles it.
  double g = Real("buffer_create", {R(4), R(1), R(1)});
  for (int i = 0; i < 4; ++i) Call("buffer_write", {R(g), R(1), R(i)});
  EXPECT_EQ(Real("buffer_get_size", {R(g)}), 8);
  double g2 = Real("buffer_create", {R(4), R(1), R(1)});
  Call("buffer_write", {R(g2), R(5), R(1)});
  EXPECT_EQ(Real("buffer_get_size", {R(g2)}), 4);
  Call("buffer_write", {R(g2), R(5), R(1)});
  EXPECT_EQ(Real("buffer_get_size", {R(g2)}), 8);

  // In a fixed buffer of 8 the byte lands at 0 and the integer is pushed to 4, which fills it. A
  // further write gives -2 and a read at the end gives -3, both as plain results without growing
  // the buffer.
  double f = Real("buffer_create", {R(8), R(0), R(4)});
  Call("buffer_write", {R(f), R(1), R(1)});
  Call("buffer_write", {R(f), R(6), R(-1)});
  EXPECT_EQ(Real("buffer_tell", {R(f)}), 8);
  EXPECT_EQ(Real("buffer_write", {R(f), R(1), R(1)}), -2);
  Call("buffer_seek", {R(f), R(0), R(8)});
  EXPECT_EQ(Real("buffer_read", {R(f), R(6)}), -3);
}

TEST_F(BufferBuiltins, DigestsAndBase64OfRegionsMatchPython) {
  // A fixed seed keeps the data the same in each run. Both buffers get the same bytes, so the one
  // saved file serves as d for the fixed and the wrap rows.
  std::mt19937 rng(7);
  double b = Real("buffer_create", {R(100), R(0), R(1)});
  double w = Real("buffer_create", {R(100), R(2), R(1)});
  for (int i = 0; i < 100; ++i) {
    double v = static_cast<double>(rng() & 0xFF);
    Call("buffer_poke", {R(b), R(i), R(1), R(v)});
    Call("buffer_poke", {R(w), R(i), R(1), R(v)});
  }
  Call("buffer_save", {R(b), S("data.bin")});
  // A fixed buffer clips the region: size -1 runs to the end, offset -5 becomes 0 with the size
  // kept, and offset 200 becomes the last byte, 99. A wrap buffer goes round instead: -3 starts at
  // 97, and 250 bytes from 5 pass over the 100 bytes more than twice, hence d*4.
  struct Case {
    bool wrap;
    double offset, size;
    const char* slice;  // the bytes in python, d being the buffer's bytes
  } cases[] = {
      {false, 0, -1, "d"},           {false, 10, 20, "d[10:30]"},       {false, 90, 50, "d[90:100]"},
      {false, -5, 10, "d[0:10]"},    {false, 200, 5, "d[99:100]"},      {false, 0, 0, "b''"},
      {true, 95, 20, "(d+d)[95:115]"}, {true, -3, 5, "(d+d)[97:102]"},  {true, 5, 250, "(d*4)[5:255]"},
  };
  std::string ours, program = "import hashlib, base64\nd = open('" + save_ + "data.bin', 'rb').read()\n";
  for (const Case& c : cases) {
    double buffer = c.wrap ? w : b;
    // The expected lines and the Python program grow together in one loop, so both sides must add
    // the same lines in the same order, including the base64 line that the wrap rows leave out.
    ours += Text("buffer_md5", {R(buffer), R(c.offset), R(c.size)}) + " " +
            Text("buffer_sha1", {R(buffer), R(c.offset), R(c.size)}) + "\n";
    program += std::string("x = ") + c.slice + "\nprint(hashlib.md5(x).hexdigest(), hashlib.sha1(x).hexdigest())\n";
    if (!c.wrap) {
      ours += Text("buffer_base64_encode", {R(buffer), R(c.offset), R(c.size)}) + "\n";
      program += "print(base64.b64encode(x).decode())\n";
    }
  }
  EXPECT_EQ(ours, Python(program));
}

TEST_F(BufferBuiltins, Base64DecodesIntoNewAndExistingBuffers) {
  double n = Real("buffer_base64_decode", {S("AQID")});
  EXPECT_EQ(Bytes(n), "\x01\x02\x03");
  double e = Real("buffer_create", {R(8), R(0), R(1)});
  // The arguments are offset 0, type 1, value 9 and size 8, giving a background of nines on which
  // any stray write would show.
  Call("buffer_fill", {R(e), R(0), R(1), R(9), R(8)});
  Call("buffer_base64_decode_ext", {R(e), S("AQI="), R(3)});
  // Only the decoded bytes change; the data after them stays.
  EXPECT_EQ(Bytes(e), std::string("\x09\x09\x09\x01\x02\x09\x09\x09", 8));
  // Text that is not base64 yields -1 in place of a buffer id, with the same message a failed file
  // load gives.
  CallResult bad = Call("buffer_base64_decode", {S("!!")});
  EXPECT_EQ(bad.real, -1);
  EXPECT_EQ(bad.message, "Cannot load buffer file");
}

TEST_F(BufferBuiltins, SaveAndLoadThroughTheSaveArea) {
  double b = Real("buffer_create", {R(4), R(0), R(1)});
  for (int i = 0; i < 4; ++i) Call("buffer_poke", {R(b), R(i), R(1), R(65 + i)});
  // Offset 1 and size 2 of "ABCD" give "BC". The save also has to make the folder "sub".
  Call("buffer_save_ext", {R(b), S("sub/part.bin"), R(1), R(2)});
  EXPECT_EQ(testutil::ReadFile(save_ + "sub/part.bin"), "BC");
  Put(program_ + "prog.bin", "xyz");
  double l = Real("buffer_load", {S("prog.bin")});
  EXPECT_EQ(Bytes(l), "xyz");
  EXPECT_EQ(Real("buffer_get_size", {R(l)}), 3);
  // Loading at offset 2 into a fixed buffer of four has room for two bytes, so the third, "z", is
  // dropped and the buffer keeps its size.
  Call("buffer_load_ext", {R(b), S("prog.bin"), R(2)});
  EXPECT_EQ(Bytes(b), "ABxy");
  // Web addresses and a path that climbs out of the folders end exactly like a missing file: -1
  // and the same message.
  for (const char* name : {"missing.bin", "http://example.com/x", "https://x", "../../etc/passwd"}) {
    CallResult r = Call("buffer_load", {S(name)});
    EXPECT_EQ(r.real, -1) << name;
    EXPECT_EQ(r.message, "Cannot load buffer file") << name;
  }
}

// The result differs by built-in, 0 for some and -1 for others, so each row states its own.
// Scripts may test for either, which is why the number is checked along with the message.
TEST_F(BufferBuiltins, ArgumentErrorsReportAndChangeNothing) {
  struct Case {
    const char* name;
    std::vector<GameValue> args;
    const char* message;
    double result;
  };
  // The rows below name this buffer's id, and its size and position are checked after them, so it
  // has to exist before the table is filled.
  double b = Real("buffer_create", {R(16), R(0), R(1)});
  std::vector<Case> cases;
  cases.push_back({"buffer_create", {R(0), R(0), R(1)}, "buffer_create: Illegal size", -1});
  cases.push_back({"buffer_create", {R(16), R(0), R(2048)}, "buffer_create: Illegal alignment size", -1});
  cases.push_back({"buffer_create", {R(16), R(0), R(0)}, "buffer_create: Illegal alignment size", -1});
  cases.push_back({"buffer_create", {R(16), S("0"), R(1)}, "buffer_create: Illegal argument type", -1});
  cases.push_back({"buffer_create", {R(16), R(0)}, "buffer_create: Illegal argument count", -1});
  // The value and the buffer type must agree in both directions: a real is refused for the text
  // type 11, and a text for the numeric type 1.
  cases.push_back({"buffer_write", {R(b), R(11), R(5)}, "Wrong tdl type for buffer type", -1});
  cases.push_back({"buffer_write", {R(b), R(1), S("x")}, "Wrong tdl type for buffer type", -1});
  cases.push_back({"buffer_copy", {R(b), R(0), R(4), R(b), R(8)}, "Source and Destination buffers can't be the same", 0});
  cases.push_back({"buffer_copy", {R(b), R(0), R(4), R(99), R(8)}, "Illegal Source Buffer Index", 0});
  cases.push_back({"buffer_get_size", {R(99)}, "Illegal Buffer Index", -1});
  cases.push_back({"buffer_tell", {R(-1)}, "Illegal Buffer Index", -1});
  cases.push_back({"buffer_base64_encode", {R(99), R(0), R(1)}, "Illegal Buffer Index", -1});
  cases.push_back({"buffer_read", {R(b), S("1")}, "Illegal argument type", 0});
  cases.push_back({"buffer_seek", {R(b), R(0)}, "Illegal argument count", -1});
  cases.push_back({"buffer_poke", {R(b), R(0), R(1), S("x")}, "Illegal argument type", 0});
  cases.push_back({"buffer_save", {R(b), R(1)}, "Illegal argument type", 0});
  cases.push_back({"buffer_get_surface", {R(0), R(0), R(0), R(0), R(0)}, "Error in buffer_get_surface(): Not yet implemented.", -1});
  for (Case& c : cases) {
    CallResult r = Call(c.name, c.args);
    EXPECT_EQ(r.message, c.message) << c.name;
    EXPECT_EQ(r.real, c.result) << c.name;
  }
  // All the failed calls together must have left the buffer as it was made, 16 bytes with the
  // position at 0.
  EXPECT_EQ(Real("buffer_get_size", {R(b)}), 16);
  EXPECT_EQ(Real("buffer_tell", {R(b)}), 0);
  // A digest that fails still returns a string, the empty one, so a script that joins it to other
  // text keeps working with a string.
  CallResult md5 = Call("buffer_md5", {R(99), R(0), R(1)});
  EXPECT_EQ(md5.message, "Illegal Buffer Index");
  EXPECT_EQ(md5.kind, VALUE_STRING);
  EXPECT_EQ(md5.text, "");
  // The text type has no fixed size and gives 0. Type 9, the double, gives 8.
  EXPECT_EQ(Real("buffer_sizeof", {R(11)}), 0);
  EXPECT_EQ(Real("buffer_sizeof", {R(9)}), 8);
  // A kind number outside the known ones is accepted without a report, unlike a bad size or
  // alignment.
  EXPECT_FALSE(Call("buffer_create", {R(16), R(7), R(1)}).error);
  // The second buffer is made while the first still lives, so its id is higher. After the delete,
  // the freed lower id is handed out before any new one.
  double second = Real("buffer_create", {R(1), R(0), R(1)});
  Call("buffer_delete", {R(b)});
  EXPECT_EQ(Real("buffer_create", {R(1), R(0), R(1)}), b);
  EXPECT_GT(second, b);
  EXPECT_FALSE(Call("buffer_delete", {R(1000)}).error);
}

// Random calls with extreme offsets and sizes: nothing may read or write outside
// a buffer (the sanitizers watch), and sizes stay what the calls allow.
TEST_F(BufferBuiltins, RandomCallsWithExtremeArgumentsStayInside) {
  // The seed is fixed, so a failing step comes back with the same calls on the next run.
  std::mt19937 rng(12345);
  // Values next to zero, next to the sizes and alignments in use and on both sides of the 32-bit
  // limits, with fractions, NaN and infinity, aim at every conversion from double to an offset or
  // a count.
  const double extremes[] = {0, 1, 2, 3, 7, -1, -2, 15, 16, 17, 1023, 1024, 4096, -4096, 2147483647.0,
                             -2147483648.0, 2147483648.0, 1e12, -1e12, 0.5, -0.5, NAN, INFINITY};
  auto pick = [&]() { return extremes[rng() % (sizeof extremes / sizeof extremes[0])]; };
  // Gives -8 to 55, which straddles both ends of the buffers made below, whose sizes start at 1 to
  // 40 bytes.
  auto small = [&]() { return static_cast<double>(rng() % 64) - 8; };
  auto any = [&]() { return (rng() & 1) ? pick() : small(); };
  // Twelve buffers, four kinds by three alignments. No call below deletes one, so every id stays
  // good for the whole run.
  std::vector<double> ids;
  for (int kind = 0; kind < 4; ++kind)
    for (double align : {1.0, 4.0, 1024.0}) ids.push_back(Real("buffer_create", {R(1 + rng() % 40), R(kind), R(align)}));
  const char* names[] = {"buffer_write", "buffer_read", "buffer_peek", "buffer_poke", "buffer_seek",
                         "buffer_fill",  "buffer_copy", "buffer_resize", "buffer_md5", "buffer_sha1",
                         "buffer_base64_encode", "buffer_base64_decode_ext", "buffer_save_ext",
                         "buffer_load_ext", "buffer_get_size", "buffer_tell"};
  Put(save_ + "in.bin", std::string(300, 'z'));
  for (int step = 0; step < 4000; ++step) {
    double b = ids[rng() % ids.size()];
    const char* name = names[rng() % (sizeof names / sizeof names[0])];
    // The range 0 to 12 reaches one number past the text type 11, so unknown types are tried as
    // well.
    double type = static_cast<double>(rng() % 13);
    std::string n(name);
    if (n == "buffer_write") {
      Call(name, {R(b), R(type), type == 11 ? S(std::string(rng() % 70, 'q')) : R(any())});
    } else if (n == "buffer_read") {
      Call(name, {R(b), R(type)});
    } else if (n == "buffer_peek") {
      Call(name, {R(b), R(any()), R(type)});
    } else if (n == "buffer_poke") {
      Call(name, {R(b), R(any()), R(type), R(any())});
    } else if (n == "buffer_seek") {
      Call(name, {R(b), R(rng() % 4), R(any())});
    } else if (n == "buffer_fill") {
      Call(name, {R(b), R(any()), R(type), R(any()), R(any())});
    } else if (n == "buffer_copy") {
      Call(name, {R(b), R(any()), R(any()), R(ids[rng() % ids.size()]), R(any())});
    } else if (n == "buffer_resize") {
      // The size is held to between -2 and 297, because a resize to an extreme would break the
      // size limit checked after each step.
      Call(name, {R(b), R(static_cast<double>(rng() % 300) - 2)});
    } else if (n == "buffer_md5" || n == "buffer_sha1" || n == "buffer_base64_encode") {
      // Digests of a wrap buffer read as many bytes as asked: keep the count small.
      Call(name, {R(b), R(any()), R(small() * 7)});
    } else if (n == "buffer_base64_decode_ext") {
      // Up to 39 letters before the padding makes many texts of the wrong length, so failing
      // decodes are mixed in with good ones.
      Call(name, {R(b), S(std::string(rng() % 40, 'A') + "=="), R(any())});
    } else if (n == "buffer_save_ext") {
      Call(name, {R(b), S("out.bin"), R(any()), R(any())});
    } else if (n == "buffer_load_ext") {
      Call(name, {R(b), S("in.bin"), R(any())});
    } else {
      Call(name, {R(b)});
    }
    // The object is looked at directly, so the check does not depend on the built-ins being
    // tested.
    IBuffer* buffer = Buffer_Get(static_cast<int32_t>(b));
    ASSERT_NE(buffer, nullptr);
    ASSERT_GE(buffer->size, 0);
    ASSERT_LE(buffer->size, 1 << 20) << name;
    ASSERT_GE(buffer->position, 0);
    // Aligning may carry the position past the end, but by no more than one alignment. The sum is
    // made in 64 bits so that it cannot overflow.
    ASSERT_LE(buffer->position, int64_t{buffer->size} + buffer->alignment) << name;
  }
}

}  // namespace
}  // namespace builtintest
