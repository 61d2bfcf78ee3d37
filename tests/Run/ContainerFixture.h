// Small containers built byte by byte for the loader's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fixture {

// Writes a FORM container: chunks one after another, offsets counted from "F".
class Form {
 public:
  Form() { Bytes("FORM", 4), U32(0); }

  uint32_t Pos() const { return static_cast<uint32_t>(bytes_.size()); }
  void U32(uint32_t v) { Bytes(&v, 4); }
  void U16(uint16_t v) { Bytes(&v, 2); }
  void Bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  void Patch32(uint32_t at, uint32_t v) { std::memcpy(&bytes_[at], &v, 4); }
  uint32_t Get32(uint32_t at) const {
    uint32_t v;
    std::memcpy(&v, &bytes_[at], 4);
    return v;
  }
  void Align() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  // A string entry {length, bytes, 0}; returns the offset of its text.
  uint32_t String(const std::string& s) {
    Align();
    U32(static_cast<uint32_t>(s.size()));
    uint32_t text = Pos();
    Bytes(s.data(), s.size());
    bytes_.push_back(0);
    Align();
    return text;
  }
  // Starts a chunk; returns the offset of its data.
  uint32_t Begin(const char* tag) {
    Bytes(tag, 4);
    size_at_ = Pos();
    U32(0);
    return Pos();
  }
  void End() { Patch32(size_at_, Pos() - size_at_ - 4); }
  void Chunk(const char* tag, const std::vector<uint32_t>& words) {
    Begin(tag);
    for (uint32_t w : words) U32(w);
    End();
  }
  std::vector<uint8_t> Finish() {
    Patch32(4, Pos() - 8);
    return bytes_;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t size_at_ = 0;
};

// What the standard test container holds, with the offsets tests look at.
struct Good {
  std::vector<uint8_t> bytes;
  std::vector<std::string> chunk_order;
  uint32_t var_operands[2];  // operand words of the two occurrences of "score"
  uint32_t func_operand;     // operand word of the call of "test_builtin"
  uint32_t tpag_items[2];
};

constexpr uint32_t kVarTopBits = 0xA0000000u;  // no index, target in the word
constexpr uint32_t kPushV = 0xC005FFFFu;       // push.v self
constexpr uint32_t kCallI = 0xDA020001u;       // call.i with one argument
constexpr uint32_t kPushS = 0xC0060000u;       // push.s

// GEN8 version 13 (window 640x480, flags, steam id 480, rooms 2, 0, 1), OPTN
// left out, SPRT with an empty list, HELP, TPAG (two items on pages 1 and 7),
// CODE (two entries), VARI ("score" used once in each entry), FUNC
// ("test_builtin"), STRG, TXTR (two pages).
inline Good BuildGood(const char* second_code_name = "gml_code_b") {
  Good g;
  Form f;
  // GEN8 with its strings placed after the words.
  uint32_t gen = f.Begin("GEN8");
  std::vector<uint32_t> words(35, 0);
  words[0] = 0x0D00 | 1;  // version 13, debug byte 1
  words[3] = 100500;
  words[4] = 10000200;
  words[5] = 4242;
  words[6] = 6, words[7] = 7, words[8] = 8, words[9] = 9;
  words[15] = 640;
  words[16] = 480;
  words[17] = 0x08 | 0x20 | 0x2000;
  words[26] = 0x11111111, words[27] = 0x22222222;
  words[28] = 4, words[29] = 0x80000000u;
  words[30] = 480;
  words[31] = 3, words[32] = 2, words[33] = 0, words[34] = 1;
  for (uint32_t w : words) f.U32(w);
  uint32_t s_file = f.String("tiny.gmx");
  uint32_t s_conf = f.String("Default");
  uint32_t s_game = f.String("TinyGame");
  uint32_t s_disp = f.String("Tiny Game");
  f.Patch32(gen + 4, s_file);
  f.Patch32(gen + 8, s_conf);
  f.Patch32(gen + 40, s_game);
  f.Patch32(gen + 100, s_disp);
  f.End();

  f.Chunk("SPRT", {0});
  f.Chunk("HELP", {1, 2, 3});

  uint32_t tpag = f.Begin("TPAG");
  f.U32(2);
  uint32_t slots = f.Pos();
  f.U32(0), f.U32(0);
  for (int i = 0; i < 2; ++i) {
    g.tpag_items[i] = f.Pos();
    f.Patch32(slots + 4 * i, f.Pos());
    int16_t fields[11] = {1, 2, 3, 4, 0, 0, 3, 4, 3, 4, static_cast<int16_t>(i == 0 ? 1 : 7)};
    f.Bytes(fields, sizeof fields);
    f.Align();
  }
  (void)tpag;
  f.End();

  uint32_t code = f.Begin("CODE");
  f.U32(2);
  uint32_t cslots = f.Pos();
  f.U32(0), f.U32(0);
  uint32_t name_a_at = 0, name_b_at = 0;
  uint32_t occ[2] = {0, 0};
  // Entry a: push.v score; call.i test_builtin; push.s string 1.
  f.Patch32(cslots, f.Pos());
  name_a_at = f.Pos();
  f.U32(0);
  f.U32(6 * 4);
  occ[0] = f.Pos();
  f.U32(kPushV), f.U32(0);
  uint32_t call = f.Pos();
  f.U32(kCallI), f.U32(0);
  f.U32(kPushS), f.U32(1);
  // Entry b: push.v score.
  f.Patch32(cslots + 4, f.Pos());
  name_b_at = f.Pos();
  f.U32(0);
  f.U32(2 * 4);
  occ[1] = f.Pos();
  f.U32(kPushV), f.U32(kVarTopBits | 0x1FFFFFFFu);  // last occurrence: its link is never read
  f.Patch32(occ[0] + 4, kVarTopBits | ((occ[1] - occ[0]) & 0x1FFFFFFFu));
  f.Patch32(call + 4, 0xDEADBEEF);  // the only occurrence: no next link
  uint32_t s_a = f.String("gml_code_a");
  uint32_t s_b = f.String(second_code_name);
  f.Patch32(name_a_at, s_a);
  f.Patch32(name_b_at, s_b);
  (void)code;
  f.End();
  g.var_operands[0] = occ[0] + 4;
  g.var_operands[1] = occ[1] + 4;
  g.func_operand = call + 4;

  uint32_t vari = f.Begin("VARI");
  f.U32(0), f.U32(2), f.U32(occ[0]);
  f.End();
  uint32_t func = f.Begin("FUNC");
  f.U32(0), f.U32(1), f.U32(call);
  f.End();

  // STRG: the names above live in their chunks; the list holds two strings.
  uint32_t strg = f.Begin("STRG");
  f.U32(2);
  uint32_t sslots = f.Pos();
  f.U32(0), f.U32(0);
  uint32_t t0 = f.String("score");
  uint32_t t1 = f.String("test_builtin");
  f.Patch32(sslots, t0 - 4);
  f.Patch32(sslots + 4, t1 - 4);
  f.End();
  f.Patch32(vari, t0);
  f.Patch32(func, t1);
  (void)strg;

  uint32_t txtr = f.Begin("TXTR");
  f.U32(2);
  uint32_t pslots = f.Pos();
  f.U32(0), f.U32(0);
  uint32_t e0 = f.Pos();
  f.U32(0), f.U32(0);
  uint32_t e1 = f.Pos();
  f.U32(1), f.U32(0);
  f.Patch32(pslots, e0);
  f.Patch32(pslots + 4, e1);
  uint32_t img0 = f.Pos();
  f.Bytes("\x89PNG-page-zero--", 16);
  uint32_t img1 = f.Pos();
  f.Bytes("\x89PNG-page-one---", 16);
  f.Patch32(e0 + 4, img0);
  f.Patch32(e1 + 4, img1);
  (void)txtr;
  f.End();

  g.bytes = f.Finish();
  g.chunk_order = {"GEN8", "SPRT", "HELP", "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR"};
  return g;
}

}  // namespace fixture
