/*
 * Turns a JSON description into the bytes of a FORM container, and loads and saves such files.
 * Bytes are only ever appended to one buffer; a size or offset that is not known yet is written as
 * zero and patched once its target has a place. String and texture-page references wait in fixup
 * lists until the STRG and TPAG chunks are written, and the VARI and FUNC records write links back
 * into byte code that CODE has already placed. The chunk order therefore carries meaning: whatever
 * refers to a thing comes before or after it as the patching needs. Bad input ends the write by
 * exception, and the entry points turn that into a false result and an error text.
 */
#include "libcontainer/ContainerWriter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>
#include <iterator>
#include <set>
#include <unordered_map>

#include "libcontainer/ContainerCommon.h"
#include "libcontainer/ContainerLayout.h"

namespace container {
using namespace detail;

// The writer depends on this order. TPAG must follow SPRT, BGND and FONT, which queue references
// to its items; CODE must precede VARI and FUNC, which patch its bytes; STRG must follow the
// chunks that hold strings, so only TXTR and AUDO, which hold none, come after it. The same names
// serve as the permitted top-level keys and as the permitted "after" values of extra chunks.
const std::vector<std::string>& Container_ChunkOrder() {
  static const std::vector<std::string> order = {"GEN8", "OPTN", "EXTN", "SOND", "SPRT", "BGND", "PATH",
                                                 "SCPT", "SHDR", "FONT", "TMLN", "OBJT", "ROOM", "DAFL",
                                                 "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR", "AUDO"};
  return order;
}

namespace {

// Little-endian byte builder.
class Out {
 public:
  size_t Pos() const { return d_.size(); }
  void U8(uint8_t v) { d_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  // Low byte first: 0x11223344 is stored as 44 33 22 11.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; i++) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void Tag(const std::string& t) { d_.insert(d_.end(), t.begin(), t.end()); }
  void Bytes(const std::vector<uint8_t>& b) { d_.insert(d_.end(), b.begin(), b.end()); }
  // Pads with zeros to a multiple of a, counted from the start of the file and not of the chunk:
  // at size 10 with a = 4, two zeros bring it to 12. The alignment must not be zero, as it is used
  // as a divisor.
  void Align(size_t a) {
    while (d_.size() % a) d_.push_back(0);
  }
  // Overwrites four bytes that must already exist; the buffer never grows here. Callers pass a
  // position they noted when writing a placeholder word.
  void Patch32(size_t pos, uint32_t v) {
    for (int i = 0; i < 4; i++) d_[pos + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  // The top byte is widened to unsigned before the shift, because a byte of 0x80 or more promoted
  // to int would be shifted into the sign bit.
  uint32_t Get32(size_t pos) const {
    return d_[pos] | (d_[pos + 1] << 8) | (d_[pos + 2] << 16) | (static_cast<uint32_t>(d_[pos + 3]) << 24);
  }
  // The current position as a file offset.
  uint32_t Offset() const {
    // Offsets in the container are 32-bit words, so a position beyond that range must stop the
    // write and not wrap to a small, wrong offset.
    if (d_.size() > UINT32_MAX) Fail("the container would pass 4 GiB");
    return static_cast<uint32_t>(d_.size());
  }
  // Gives out the buffer itself, not a copy, so that Writer::Take can move it away.
  std::vector<uint8_t>& Data() { return d_; }

 private:
  std::vector<uint8_t> d_;
};

// Holds the state of one container while it is written: the output buffer, the interned strings,
// the pending fixups and the places of the code entries. That state is not reset between runs, so
// use one instance for one Write followed by one Take.
class Writer {
 public:
  explicit Writer(std::string baseDir) : baseDir_(std::move(baseDir)) {}
  void Write(const Node& root);
  // Moves the buffer out, which leaves the writer spent; call it once, after Write has returned.
  std::vector<uint8_t> Take() { return std::move(o_.Data()); }

 private:
  // References
  uint32_t Intern(const std::string& s);
  void StrRef(const Node& n);
  void StrField(const Node& obj, const char* key) { StrRef(obj.At(key)); }
  void TpagRef(const Node& n);
  void CodeField(const Node& obj, int32_t def);
  std::vector<uint8_t> Blob(const Node& n);
  template <class F>
  void List(const Node& arr, F item, bool allowNull = true);
  // Writes one 32-bit word, with def standing in for a missing key. Signed defaults such as -1 are
  // passed as their unsigned bit pattern, 0xFFFFFFFF.
  void Word(const Node& obj, const char* key, uint32_t def) { o_.U32(obj.Word(key, def)); }
  // Writes a float as its raw 32-bit pattern, so it takes one word like any other field.
  void F32(const Node& obj, const char* key, float def) { o_.U32(obj.F32Bits(key, def)); }

  // Chunks
  void Chunk(const std::string& tag, const Node& n);
  void Extras(const Node& root, const std::string& after);
  void Gen8(const Node& n);
  void Optn(const Node& n);
  void Extn(const Node& n);
  void Sond(const Node& n);
  void Sprt(const Node& n);
  void Bgnd(const Node& n);
  void Path(const Node& n);
  void Scpt(const Node& n);
  void Shdr(const Node& n);
  void Font(const Node& n);
  void Tmln(const Node& n);
  void Objt(const Node& n);
  void Room(const Node& n);
  void Dafl(const Node& n);
  void Tpag(const Node& n);
  void Code(const Node& n);
  void Links(const Node& n, bool isVari);
  void Strg();
  void Txtr(const Node& n);
  void Audo(const Node& n);

  // Records
  void Mask(const Node& m, int32_t width, int32_t height);
  void Actions(const Node& owner);
  void Action(const Node& a);
  void ObjectEvents(const Node& obj);

  Out o_;
  std::string baseDir_;
  // Set from GEN8 before any chunk is written. It decides how many words the general chunk has and
  // which physics fields objects carry.
  int version_ = kDefaultVersion;
  // Strings in the order of first use. The position here is the string's entry number in STRG, so
  // entries must not be moved or removed once handed out.
  std::vector<std::string> strings_;
  std::unordered_map<std::string, uint32_t> stringIndex_;
  // Pairs of the position of a placeholder word and the index of the string whose text offset
  // belongs there; Strg resolves them.
  std::vector<std::pair<size_t, uint32_t>> stringFixups_;
  // A placeholder word waiting for the offset of a texture-page item. The path of the JSON node is
  // kept so that a bad index, found much later, can still be reported at the place that gave it.
  struct TpagFixup {
    size_t pos;
    uint32_t index;
    std::string path;
  };
  std::vector<TpagFixup> tpagFixups_;
  // Set once the waiting references have been patched; one queued after that would stay zero.
  bool tpagDone_ = false;
  // Where the byte code of one entry lies in the output buffer. The start is the first byte of the
  // code itself, after the name and length words; present stays false for a null entry, which
  // occurrences may not name.
  struct CodeSpan {
    size_t start = 0;
    size_t length = 0;
    bool present = false;
  };
  std::vector<CodeSpan> code_;
  // Positions of operand words that already belong to a chain. VARI and FUNC share the set, so a
  // variable and a function cannot claim the same operand.
  std::set<size_t> linkedOperands_;
};

// Equal texts share one index: interning "a", "b", "a" gives 0, 1, 0 and stores two strings.
uint32_t Writer::Intern(const std::string& s) {
  auto it = stringIndex_.find(s);
  if (it != stringIndex_.end()) return it->second;
  uint32_t idx = static_cast<uint32_t>(strings_.size());
  strings_.push_back(s);
  stringIndex_.emplace(s, idx);
  return idx;
}

void Writer::StrRef(const Node& n) {
  // A null reference is a plain zero and gets no fixup, which keeps it distinct from an empty
  // string, whose text has a real offset.
  if (n.IsNull()) {
    o_.U32(0);
    return;
  }
  // The position is taken before the placeholder is written, so it names the placeholder's own
  // first byte.
  stringFixups_.emplace_back(o_.Pos(), Intern(n.AsString()));
  o_.U32(0);
}

void Writer::TpagRef(const Node& n) {
  if (n.IsNull()) {
    o_.U32(0);
    return;
  }
  if (tpagDone_) n.Error("texture-page items must be written after the records that use them");
  // The index cannot be checked here, because the number of items is not known until Tpag runs;
  // the range check happens there.
  tpagFixups_.push_back({o_.Pos(), n.AsWord(), n.path()});
  o_.U32(0);
}

// A code field: a code index, or {"text": ...} stored as the offset of a source text.
void Writer::CodeField(const Node& obj, int32_t def) {
  // A null "text" counts as absent and falls through to the code index. With neither key given the
  // default is written, for example 0xFFFFFFFF for a def of -1.
  if (obj.Has("text") && !obj.At("text").IsNull()) {
    if (obj.Has("code") && !obj.At("code").IsNull()) obj.Error("give either \"code\" or \"text\", not both");
    StrRef(obj.At("text"));
  } else {
    o_.U32(obj.Word("code", static_cast<uint32_t>(def)));
  }
}

// Reads the bytes of a blob from exactly one source. With two or none it refuses, so no form
// silently wins over another.
std::vector<uint8_t> Writer::Blob(const Node& n) {
  if (!n.IsObject()) n.Error("expected a blob ({\"file\"}, {\"hex\"} or {\"base64\"})");
  n.OnlyKeys({"file", "hex", "base64"});
  std::vector<uint8_t> out;
  // Each Has adds 0 or 1, so the sum is the number of forms present.
  int forms = n.Has("file") + n.Has("hex") + n.Has("base64");
  if (forms != 1) n.Error("a blob has exactly one of \"file\", \"hex\", \"base64\"");
  if (n.Has("hex")) {
    if (!Hex_Decode(n.At("hex").AsString(), out)) n.Error("bad hexadecimal data");
  } else if (n.Has("base64")) {
    if (!Base64_Decode(n.At("base64").AsString(), out)) n.Error("bad base64 data");
  } else {
    std::string name = n.At("file").AsString();
    // Relative names are taken from the base directory: "a.bin" with base "proj" becomes
    // "proj/a.bin". Names starting with a slash are used as they stand, and so is any name when
    // the base is empty.
    std::string path = (name.empty() || name[0] == '/' || baseDir_.empty()) ? name : baseDir_ + "/" + name;
    std::string err;
    if (!Container_LoadFile(path, out, err)) n.Error(err);
  }
  return out;
}

// A pointer list: the count, the offsets, then each record (4-byte aligned);
// a null item is a zero offset.
template <class F>
void Writer::List(const Node& arr, F item, bool allowNull) {
  // The slots are reserved before any record because records vary in length. With the count at 100
  // and three items, the slots take bytes 104 to 115 and the first record starts at 116. Lists can
  // nest, since the slot position is local and the item callback appends only at the end of the
  // buffer.
  size_t n = arr.Length();
  o_.U32(static_cast<uint32_t>(n));
  size_t slots = o_.Pos();
  for (size_t i = 0; i < n; i++) o_.U32(0);
  for (size_t i = 0; i < n; i++) {
    Node it = arr.At(i);
    if (it.IsNull()) {
      // Lists that forbid null do so with an error, as a zero offset would otherwise stand where a
      // record is expected.
      if (!allowNull) it.Error("an entry here cannot be null");
      continue;
    }
    // Align must come before the patch: the slot has to hold the record's start and not the
    // padding in front of it.
    o_.Align(kRecordAlign);
    o_.Patch32(slots + 4 * i, o_.Offset());
    item(it);
  }
}

// Checks the keys, fixes the version, interns the listed strings and then writes the chunks in
// order, with extra chunks between them. The total size can be filled in only at the end.
void Writer::Write(const Node& root) {
  if (!root.IsObject()) root.Error("the description must be a JSON object");
  {
    // Unknown top-level keys are refused: a misspelt chunk would silently vanish.
    std::set<std::string> allowed(Container_ChunkOrder().begin(), Container_ChunkOrder().end());
    allowed.insert({"code_texts", "extra_chunks"});
    json_object_object_foreach(root.json(), key, val) {
      (void)val;
      if (!allowed.count(key)) root.Error(std::string("unknown key \"") + key + "\"");
    }
  }
  // Read ahead of the chunk loop so that each chunk writer sees the same version, including when
  // GEN8 is missing and the default holds.
  if (root.Has("GEN8") && !root.At("GEN8").IsNull()) version_ = root.At("GEN8").Byte("version", kDefaultVersion);
  Node strg = root.At("STRG");
  // Interning the listed strings first gives them the lowest indices in their listed order;
  // strings met later in other chunks are appended behind them. A text listed twice takes one
  // entry.
  for (size_t i = 0; i < strg.Length(); i++) Intern(strg.At(i).AsString());

  o_.Tag("FORM");
  // Placeholder for the total size, patched at byte 4 when the last chunk is done.
  o_.U32(0);
  Extras(root, "");
  for (const std::string& tag : Container_ChunkOrder()) {
    bool present = root.Has(tag.c_str());
    // Strings used by earlier chunks force an STRG chunk even if the description has none, since
    // their references need something to point at. The test must wait until STRG's turn, when
    // those strings have been interned.
    if (tag == "STRG") present = present || !strings_.empty();
    if (present) Chunk(tag, root.At(tag.c_str()));
    Extras(root, tag);
  }
  // Tpag empties this list, so anything left means it did not run. That covers a TPAG given as
  // null, for which Chunk writes just the header. The first waiting reference is the one reported.
  if (!tpagFixups_.empty()) Fail(tpagFixups_[0].path + ": refers to a texture-page item but there is no TPAG chunk");
  // The size leaves out the tag and the size word themselves. A container with one empty chunk has
  // 16 bytes and stores 8. The call to Offset also makes a file beyond 32 bits fail here.
  o_.Patch32(4, static_cast<uint32_t>(o_.Offset() - 8));
}

// Called once with an empty name before the first chunk and once after each name of the fixed
// order, present or not. Every valid extra chunk thus matches one call and is written once; those
// with the same "after" keep their listed order.
void Writer::Extras(const Node& root, const std::string& after) {
  Node extras = root.At("extra_chunks");
  for (size_t i = 0; i < extras.Length(); i++) {
    Node e = extras.At(i);
    e.OnlyKeys({"tag", "after", "data"});
    std::string at = e.At("after").IsNull() ? "" : e.At("after").AsString();
    // Checked before the match below, so a misspelt "after" is reported on the first call;
    // otherwise the chunk would match no call and be dropped.
    if (!at.empty() && std::find(Container_ChunkOrder().begin(), Container_ChunkOrder().end(), at) ==
                           Container_ChunkOrder().end())
      e.At("after").Error("not a chunk of the fixed order");
    if (at != after) continue;
    std::string tag = e.At("tag").AsString();
    // A chunk header is read as a four-byte tag and a four-byte size, so a tag of another length
    // would shift everything behind it.
    if (tag.size() != 4) e.At("tag").Error("a chunk tag has four characters");
    std::vector<uint8_t> data;
    if (!e.At("data").IsNull()) data = Blob(e.At("data"));
    o_.Tag(tag);
    if (data.size() > UINT32_MAX) e.Error("chunk too large");
    o_.U32(static_cast<uint32_t>(data.size()));
    // Raw chunks are written exactly as given, unpadded, so that odd layouts can be made.
    o_.Bytes(data);
  }
}

// Writes tag, size placeholder and body, then patches the size. The body is chosen by the key in
// the description and not by the tag written, so a GEN8 entry with another accepted tag still goes
// through Gen8.
void Writer::Chunk(const std::string& tag, const Node& n) {
  std::string outTag = tag;
  if (tag == "GEN8" && n.IsObject() && n.Has("tag")) {
    outTag = n.At("tag").AsString();
    if (outTag != "GEN8" && outTag != "GEN7" && outTag != "GENL") n.At("tag").Error("must be GEN8, GEN7 or GENL");
  }
  o_.Tag(outTag);
  size_t sizePos = o_.Pos();
  o_.U32(0);
  // STRG is the exception: with a null node it still has a body when strings were interned,
  // because the fixups depend on it.
  if (n.IsNull() && (tag != "STRG" || strings_.empty())) return;  // a chunk of size 0
  size_t start = o_.Pos();
  if (tag == "GEN8") Gen8(n);
  else if (tag == "OPTN") Optn(n);
  else if (tag == "EXTN") Extn(n);
  else if (tag == "SOND") Sond(n);
  else if (tag == "SPRT") Sprt(n);
  else if (tag == "BGND") Bgnd(n);
  else if (tag == "PATH") Path(n);
  else if (tag == "SCPT") Scpt(n);
  else if (tag == "SHDR") Shdr(n);
  else if (tag == "FONT") Font(n);
  else if (tag == "TMLN") Tmln(n);
  else if (tag == "OBJT") Objt(n);
  else if (tag == "ROOM") Room(n);
  else if (tag == "DAFL") Dafl(n);
  else if (tag == "TPAG") Tpag(n);
  else if (tag == "CODE") Code(n);
  else if (tag == "VARI") Links(n, true);
  else if (tag == "FUNC") Links(n, false);
  else if (tag == "STRG") Strg();
  else if (tag == "TXTR") Txtr(n);
  else if (tag == "AUDO") Audo(n);
  // Padding comes before the size is patched, so it counts as part of the chunk. A body that
  // starts at 16 and ends at 26 is padded to 28 and gets size 12.
  o_.Align(kRecordAlign);
  o_.Patch32(sizePos, static_cast<uint32_t>(o_.Pos() - start));
}

// --- GEN8 ---

void Writer::Gen8(const Node& n) {
  n.OnlyKeys({"tag", "debug_flags", "version", "word0_high", "file_name", "config", "last_instance_id",
              "last_tile_id", "game_id", "words6_9", "game_name", "words11_14", "window_width",
              "window_height", "flags", "reserved18_23", "word24", "display_name", "value26", "options",
              "steam_app_id", "room_order"});
  // Index of the word where the room order begins in this version; header words from here on do
  // not exist in it.
  const int orderWord = Gen8_RoomOrderWord(version_);
  // One header word: a string reference if str is set, otherwise a plain value. The name is the
  // JSON key, kept for error messages.
  struct W {
    uint32_t value = 0;
    std::optional<Node> str;
    std::string name;
  };
  std::vector<W> words(31);
  auto setStr = [&](int w, const char* key) {
    words[w].str = n.At(key);
    words[w].name = key;
  };
  auto setWord = [&](int w, const char* key, uint32_t v) {
    words[w].value = v;
    words[w].name = key;
  };
  // Fills consecutive words from an array that may be shorter than its range; the remaining words
  // stay zero. A longer one is refused, as it would run into the next field.
  auto setArray = [&](int first, int count, const char* key) {
    Node a = n.At(key);
    if (a.Length() > static_cast<size_t>(count)) a.Error("at most " + std::to_string(count) + " words");
    for (size_t i = 0; i < a.Length(); i++) setWord(first + static_cast<int>(i), key, a.At(i).AsWord());
  };
  // Packs the flags in the low byte, the version in the next and word0_high in the upper half.
  // Flags 1, version 16 and high half 0 give 0x00001001.
  uint32_t w0 = n.Byte("debug_flags", 0) | (static_cast<uint32_t>(version_) << 8) |
                (static_cast<uint32_t>(n.Half("word0_high", 0)) << 16);
  setWord(0, "version", w0);
  setStr(1, "file_name");
  setStr(2, "config");
  setWord(3, "last_instance_id", n.Word("last_instance_id", 100000));
  setWord(4, "last_tile_id", n.Word("last_tile_id", 10000000));
  setWord(5, "game_id", n.Word("game_id", 0));
  setArray(6, 4, "words6_9");
  setStr(10, "game_name");
  setArray(11, 4, "words11_14");
  setWord(15, "window_width", n.Word("window_width", 0));
  setWord(16, "window_height", n.Word("window_height", 0));
  uint32_t flags = 0;
  Node f = n.At("flags");
  // Flags may be a list of names, whose bits are combined, or one ready-made word; a missing value
  // leaves 0.
  if (f.IsArray()) {
    for (size_t i = 0; i < f.Length(); i++) {
      std::string name = f.At(i).AsString();
      uint32_t bit = Gen8_FlagBit(name);
      if (!bit) f.At(i).Error("unknown flag \"" + name + "\"");
      flags |= bit;
    }
  } else if (!f.IsNull()) {
    flags = f.AsWord();
  }
  setWord(17, "flags", flags);
  setArray(18, 6, "reserved18_23");
  setWord(24, "word24", n.Word("word24", 0));
  setStr(25, "display_name");
  // 64-bit values take two words, low half first: 0x1122334455667788 puts 0x55667788 in word 26
  // and 0x11223344 in word 27.
  uint64_t v26 = n.U64("value26", 0), opts = n.U64("options", 0);
  setWord(26, "value26", static_cast<uint32_t>(v26));
  setWord(27, "value26", static_cast<uint32_t>(v26 >> 32));
  setWord(28, "options", static_cast<uint32_t>(opts));
  setWord(29, "options", static_cast<uint32_t>(opts >> 32));
  setWord(30, "steam_app_id", n.Word("steam_app_id", 0));

  for (int w = 0; w < 31; w++) {
    // For a string word, given means a non-null node; for a plain word it means a non-zero value.
    // A zero that has no place in the version is therefore dropped quietly, while real data raises
    // an error and is not lost.
    bool given = words[w].str ? !words[w].str->IsNull() : words[w].value != 0;
    if (w >= orderWord) {
      if (given)
        n.Error("\"" + words[w].name + "\" has no place in a format-version " + std::to_string(version_) +
                " general chunk");
      continue;
    }
    if (words[w].str) StrRef(*words[w].str);
    else o_.U32(words[w].value);
  }
  Node order = n.At("room_order");
  o_.U32(static_cast<uint32_t>(order.Length()));
  for (size_t i = 0; i < order.Length(); i++) o_.U32(order.At(i).AsWord());
}

// --- OPTN ---

void Writer::Optn(const Node& n) {
  // The permitted keys are built from the table of named words, so a new entry there is accepted
  // here without another change.
  std::vector<const char*> keys = {"words", "image", "constants"};
  for (const OptnNamedWord& nw : Optn_NamedWords()) keys.push_back(nw.key);
  {
    std::set<std::string> allowed(keys.begin(), keys.end());
    json_object_object_foreach(n.json(), key, val) {
      (void)val;
      if (!allowed.count(key)) n.Error(std::string("unknown key \"") + key + "\"");
    }
  }
  uint32_t words[kOptnWords] = {};
  Node w = n.At("words");
  // The words can be an array from index 0 or an object keyed by decimal index, which suits a few
  // scattered values. Words not mentioned stay zero.
  if (w.IsArray()) {
    if (w.Length() > kOptnWords) w.Error("at most 35 words");
    for (size_t i = 0; i < w.Length(); i++) words[i] = w.At(i).AsWord();
  } else if (w.IsObject()) {
    json_object_object_foreach(w.json(), key, val) {
      (void)val;
      char* end = nullptr;
      long idx = std::strtol(key, &end, 10);
      // The whole key must be a number in range: "12" passes, while "12x", "35" and the empty key
      // are refused. Without the range test the store below could leave the array.
      if (!end || *end || end == key || idx < 0 || idx >= static_cast<long>(kOptnWords))
        w.Error(std::string("\"") + key + "\" is not a word index 0..34");
      words[idx] = w.At(key).AsWord();
    }
  } else if (!w.IsNull()) {
    w.Error("expected an array or an object of word values");
  }
  // Named keys are applied after "words", so they win when both set the same word.
  for (const OptnNamedWord& nw : Optn_NamedWords())
    if (n.Has(nw.key)) words[nw.word] = n.Word(nw.key, 0);
  // This word is patched below with the image's place, so a value supplied by hand could only be
  // overwritten or point nowhere.
  if (words[kOptnImageWord] != 0) n.Error("word 26 is the image's offset: give \"image\" instead");
  size_t base = o_.Pos();
  for (uint32_t v : words) o_.U32(v);
  Node consts = n.At("constants");
  o_.U32(static_cast<uint32_t>(consts.Length()));
  for (size_t i = 0; i < consts.Length(); i++) {
    Node c = consts.At(i);
    c.OnlyKeys({"name", "value"});
    StrField(c, "name");
    StrField(c, "value");
  }
  // The image lies behind the constants, and its offset goes into the word reserved for it above.
  // With no image that word stays 0.
  if (!n.At("image").IsNull()) {
    std::vector<uint8_t> img = Blob(n.At("image"));
    o_.Align(kRecordAlign);
    o_.Patch32(base + 4 * kOptnImageWord, o_.Offset());
    o_.Bytes(img);
  }
}

// --- EXTN ---

void Writer::Extn(const Node& n) {
  // Three nested pointer lists: packages, their files and the files' functions. Null is permitted
  // for packages and files but not for functions.
  List(n, [&](const Node& pkg) {
    pkg.OnlyKeys({"folder", "name", "files"});
    StrField(pkg, "folder");
    StrField(pkg, "name");
    List(pkg.At("files"), [&](const Node& file) {
      file.OnlyKeys({"file_name", "final", "init", "kind", "functions"});
      StrField(file, "file_name");
      StrField(file, "final");
      StrField(file, "init");
      Word(file, "kind", 1);
      List(
          file.At("functions"),
          [&](const Node& fn) {
            fn.OnlyKeys({"name", "id", "call_kind", "return_type", "external_name", "args"});
            StrField(fn, "name");
            Word(fn, "id", 0);
            Word(fn, "call_kind", 12);
            Word(fn, "return_type", 2);
            StrField(fn, "external_name");
            Node args = fn.At("args");
            // Arguments are stored inline as a count and then the words, with no offsets, unlike
            // the lists around them.
            o_.U32(static_cast<uint32_t>(args.Length()));
            for (size_t i = 0; i < args.Length(); i++) o_.U32(args.At(i).AsWord());
          },
          false);
    });
  });
}

// --- SOND ---

void Writer::Sond(const Node& n) {
  // A null item keeps its slot, so the sounds after it keep their index.
  List(n, [&](const Node& s) {
    s.OnlyKeys({"name", "kind", "extension", "file_name", "effects", "volume", "pan", "preload", "audio_index"});
    StrField(s, "name");
    Word(s, "kind", 101);
    StrField(s, "extension");
    StrField(s, "file_name");
    Word(s, "effects", 0);
    F32(s, "volume", 1.0f);
    F32(s, "pan", 0.0f);
    Word(s, "preload", 0);
    Word(s, "audio_index", 0);
  });
}

// --- SPRT ---

void Writer::Mask(const Node& m, int32_t width, int32_t height) {
  // A row takes whole bytes, rounded up: a width of 10 needs 2 bytes, so a mask 3 rows high has 6.
  // Width and height must be positive here, as they are cast to unsigned; Sprt checks that before
  // calling.
  const size_t stride = (static_cast<size_t>(width) + 7) / 8;
  const size_t bytes = stride * static_cast<size_t>(height);
  if (m.IsArray()) {
    if (m.Length() != static_cast<size_t>(height)) m.Error("a mask has one row per pixel row (" + std::to_string(height) + ")");
    for (size_t r = 0; r < m.Length(); r++) {
      std::string row = m.At(r).AsString();
      if (row.size() != static_cast<size_t>(width)) m.At(r).Error("a row has one character per pixel (" + std::to_string(width) + ")");
      std::vector<uint8_t> packed(stride, 0);
      for (size_t x = 0; x < row.size(); x++) {
        char c = row[x];
        // The leftmost pixel is the highest bit of its byte. The row "#.#" becomes 0xA0, and the
        // pixel at x = 9 is bit 0x40 of byte 1. Unused bits at the end of a row stay zero.
        if (c == '1' || c == '#') packed[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        else if (c != '0' && c != '.') m.At(r).Error("mask rows hold only '#', '.', '1', '0'");
      }
      o_.Bytes(packed);
    }
  } else {
    std::vector<uint8_t> data = Blob(m);
    // The exact size is required because the file stores no mask length: the masks follow one
    // another without padding, and a wrong size would shift the ones behind.
    if (data.size() != bytes) m.Error("a packed mask of this sprite has " + std::to_string(bytes) + " bytes, not " + std::to_string(data.size()));
    o_.Bytes(data);
  }
}

void Writer::Sprt(const Node& n) {
  List(n, [&](const Node& s) {
    s.OnlyKeys({"name", "width", "height", "bbox_left", "bbox_right", "bbox_bottom", "bbox_top", "transparent",
                "smooth", "preload", "bbox_mode", "precise", "xorigin", "yorigin", "frames", "masks"});
    // Read before anything is written, since the box defaults and the mask sizes derive from them.
    // A width of 32 gives a default bbox_right of 31.
    int32_t width = s.I32("width", 1), height = s.I32("height", 1);
    StrField(s, "name");
    o_.U32(static_cast<uint32_t>(width));
    o_.U32(static_cast<uint32_t>(height));
    Word(s, "bbox_left", 0);
    Word(s, "bbox_right", static_cast<uint32_t>(width - 1));
    Word(s, "bbox_bottom", static_cast<uint32_t>(height - 1));
    Word(s, "bbox_top", 0);
    Word(s, "transparent", 0);
    Word(s, "smooth", 0);
    Word(s, "preload", 0);
    Word(s, "bbox_mode", 0);
    Word(s, "precise", 0);
    Word(s, "xorigin", 0);
    Word(s, "yorigin", 0);
    Node frames = s.At("frames");
    o_.U32(static_cast<uint32_t>(frames.Length()));
    // Frames are stored as direct offsets of texture-page items, filled in when Tpag runs.
    for (size_t i = 0; i < frames.Length(); i++) TpagRef(frames.At(i));
    Node masks = s.At("masks");
    o_.U32(static_cast<uint32_t>(masks.Length()));
    // The product is formed in 64 bits so that two large 32-bit sizes cannot overflow before the
    // comparison. The test applies only when there are masks; a sprite without them may have any
    // size.
    if (masks.Length() > 0 && (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > (int64_t{1} << 28)))
      s.Error("masks need a positive, sane width and height");
    for (size_t i = 0; i < masks.Length(); i++) Mask(masks.At(i), width, height);
  });
}

// --- BGND, PATH, SCPT, SHDR ---

void Writer::Bgnd(const Node& n) {
  List(n, [&](const Node& b) {
    b.OnlyKeys({"name", "transparent", "smooth", "preload", "tpag"});
    StrField(b, "name");
    Word(b, "transparent", 0);
    Word(b, "smooth", 0);
    Word(b, "preload", 0);
    // The reference waits as a zero until Tpag knows where the item lies, and stays zero for null.
    TpagRef(b.At("tpag"));
  });
}

void Writer::Path(const Node& n) {
  List(n, [&](const Node& p) {
    p.OnlyKeys({"name", "kind", "closed", "precision", "points"});
    StrField(p, "name");
    Word(p, "kind", 0);
    Word(p, "closed", 0);
    Word(p, "precision", 4);
    Node pts = p.At("points");
    o_.U32(static_cast<uint32_t>(pts.Length()));
    for (size_t i = 0; i < pts.Length(); i++) {
      Node pt = pts.At(i);
      // Points are stored inline without a length of their own, so each must be exactly three
      // floats, 12 bytes.
      if (pt.Length() != 3) pt.Error("a path point is [x, y, speed]");
      for (size_t k = 0; k < 3; k++) o_.U32(pt.At(k).AsF32Bits());
    }
  });
}

void Writer::Scpt(const Node& n) {
  List(n, [&](const Node& s) {
    s.OnlyKeys({"name", "code", "text"});
    // Refused outright because the default of 0 below is a valid code index: a script that names
    // nothing would quietly run entry 0.
    if (!s.Has("code") && !s.Has("text")) s.Error("a script needs \"code\" (a code index) or \"text\"");
    StrField(s, "name");
    CodeField(s, 0);
  });
}

void Writer::Shdr(const Node& n) {
  List(n, [&](const Node& s) {
    s.OnlyKeys({"name", "type", "sources", "attributes"});
    StrField(s, "name");
    Word(s, "type", 1);
    Node src = s.At("sources");
    if (src.Length() > kShaderSources) src.Error("at most 8 source texts");
    // The record has a fixed number of source slots, so missing sources are written as zero to
    // keep the attribute count at its place.
    for (size_t i = 0; i < kShaderSources; i++) {
      if (i < src.Length()) StrRef(src.At(i));
      else o_.U32(0);
    }
    Node attrs = s.At("attributes");
    o_.U32(static_cast<uint32_t>(attrs.Length()));
    for (size_t i = 0; i < attrs.Length(); i++) StrRef(attrs.At(i));
  });
}

// --- FONT ---

void Writer::Font(const Node& n) {
  // The description is either a bare array of fonts or an object that also names a code page.
  Node fonts = n.IsArray() ? n : n.At("fonts");
  if (!n.IsArray()) n.OnlyKeys({"fonts", "code_page"});
  List(fonts, [&](const Node& f) {
    f.OnlyKeys({"name", "face", "size", "bold", "italic", "first", "charset", "antialias", "last", "tpag",
                "xscale", "yscale", "glyphs"});
    StrField(f, "name");
    StrField(f, "face");
    Word(f, "size", 12);
    Word(f, "bold", 0);
    Word(f, "italic", 0);
    // Three values share one word: the first character in the low half, the charset in the third
    // byte and the antialiasing in the top byte. First 32 and charset 0 give 0x00000020; an
    // antialias level of 1 makes it 0x02000020.
    uint32_t range = f.Half("first", 32) | (static_cast<uint32_t>(f.Byte("charset", 0)) << 16);
    // The level is stored plus one, so a top byte of 0 means that none was given and level 0 is
    // stored as 1. Level 255 has no room, as 256 does not fit in the byte.
    if (!f.At("antialias").IsNull()) {
      uint8_t aa = f.Byte("antialias", 0);
      if (aa == 255) f.At("antialias").Error("the antialiasing level is at most 254");
      range |= static_cast<uint32_t>(aa + 1) << 24;
    }
    o_.U32(range);
    Word(f, "last", 127);
    TpagRef(f.At("tpag"));
    F32(f, "xscale", 1.0f);
    F32(f, "yscale", 1.0f);
    Node glyphs = f.At("glyphs");
    // A glyph is seven 16-bit values, 14 bytes, so List puts two bytes of padding before the next
    // one. The array form and the object form must keep the same field order.
    List(
        glyphs,
        [&](const Node& g) {
          static const char* names[7] = {"char", "x", "y", "w", "h", "shift", "offset"};
          if (g.IsArray()) {
            if (g.Length() != 7) g.Error("a glyph is [char, x, y, w, h, shift, offset]");
            for (size_t k = 0; k < 7; k++) o_.U16(g.At(k).AsHalf());
          } else {
            g.OnlyKeys({"char", "x", "y", "w", "h", "shift", "offset"});
            for (const char* k : names) o_.U16(g.Half(k, 0));
          }
        },
        false);
  });
  // The code-page table fills the chunk's last 512 bytes.
  o_.Align(kRecordAlign);
  // The bare array form has no key for a code page, so a null node stands in and selects the
  // default table.
  Node cp = n.IsArray() ? Node(nullptr, "FONT.code_page") : n.At("code_page");
  if (cp.IsNull() || (cp.IsString() && cp.AsString() == "windows-1252")) {
    const uint16_t* t = CodePage_Windows1252();
    for (int i = 0; i < 256; i++) o_.U16(t[i]);
  } else if (cp.IsString() && cp.AsString() == "identity") {
    for (int i = 0; i < 256; i++) o_.U16(static_cast<uint16_t>(i));
  } else if (cp.IsArray() && cp.Length() == 256) {
    for (size_t i = 0; i < 256; i++) o_.U16(cp.At(i).AsHalf());
  } else {
    cp.Error("the code page is \"windows-1252\", \"identity\" or 256 character codes");
  }
}

// --- actions, TMLN, OBJT ---

void Writer::Action(const Node& a) {
  // Builds the 15 words of one action. Words 0, 1, 2, 8 and 10 have keys of their own, and "words"
  // reaches just the others, so no word can be set from two places.
  a.OnlyKeys({"library", "id", "kind", "code", "text", "target", "words"});
  uint32_t w[kActionWords] = {};
  Node extra = a.At("words");
  if (extra.IsObject()) {
    json_object_object_foreach(extra.json(), key, val) {
      (void)val;
      int idx = Action_ExtraWordIndex(key);
      if (idx < 0) extra.Error(std::string("\"") + key + "\" is not one of the action's other words (3-7, 9, 11-14)");
      w[idx] = extra.At(key).AsWord();
    }
  } else if (!extra.IsNull()) {
    extra.Error("expected an object of word values");
  }
  w[0] = a.Word("library", 1);
  w[1] = a.Word("id", 603);
  w[2] = a.Word("kind", 7);
  w[8] = a.Word("code", static_cast<uint32_t>(-1));
  w[10] = a.Word("target", static_cast<uint32_t>(-1));
  for (uint32_t v : w) o_.U32(v);
  // The extra word exists only if the key does, which makes the record 64 bytes long and not 60. A
  // null text still adds the word, as zero.
  if (a.Has("text")) StrRef(a.At("text"));  // the event's source text, a 16th word
}

// The action list of an event or moment: {count, offsets} then the actions.
// {"code": n} or {"text": ...} alone stands for one plain code action.
void Writer::Actions(const Node& owner) {
  if (owner.Has("actions")) {
    if (owner.Has("code") || owner.Has("text")) owner.Error("give \"actions\" or a single \"code\"/\"text\", not both");
    List(owner.At("actions"), [&](const Node& a) { Action(a); }, false);
    return;
  }
  // The short form builds by hand what List would write for one action: with the count at 200, the
  // slot at 204 holds 208, where the action starts. No padding is needed, because both callers
  // reach this point on an aligned position with whole words written.
  o_.U32(1);
  size_t slot = o_.Pos();
  o_.U32(0);
  o_.Patch32(slot, o_.Offset());
  // The same defaults as in Action, with word 10, the target, at -1. Keep the two in step, or the
  // short form and an empty action would differ.
  uint32_t w[kActionWords] = {1, 603, 7, 0, 0, 0, 0, 0, 0, 0, static_cast<uint32_t>(-1), 0, 0, 0, 0};
  w[8] = owner.Word("code", static_cast<uint32_t>(-1));
  for (uint32_t v : w) o_.U32(v);
  if (owner.Has("text")) StrRef(owner.At("text"));
}

void Writer::Tmln(const Node& n) {
  List(n, [&](const Node& t) {
    t.OnlyKeys({"name", "moments"});
    StrField(t, "name");
    Node moments = t.At("moments");
    // The table holds pairs of time and offset, 8 bytes each, so List cannot write it.
    o_.U32(static_cast<uint32_t>(moments.Length()));
    size_t slots = o_.Pos();
    for (size_t k = 0; k < moments.Length(); k++) {
      o_.U32(moments.At(k).Word("time", 0));
      o_.U32(0);
    }
    for (size_t k = 0; k < moments.Length(); k++) {
      Node m = moments.At(k);
      m.OnlyKeys({"time", "actions", "code", "text"});
      o_.Align(kRecordAlign);
      // The offset is the second word of a pair: for moment 1 it lies 12 bytes after the start of
      // the table.
      o_.Patch32(slots + 8 * k + 4, o_.Offset());
      Actions(m);
    }
  });
}

// Sorts the three ways of giving events into one table before writing. In it, an empty optional
// means a list with no events, a null node means no list at all, and any other node is the list
// itself.
void Writer::ObjectEvents(const Node& obj) {
  // Each kind is either a list of events, an empty list, or no list (offset 0).
  Node ev = obj.At("events");
  std::vector<std::optional<Node>> kinds;
  if (ev.IsNull()) {
    kinds.assign(kEventKinds, std::nullopt);
  } else if (ev.IsArray()) {
    // In the array form the position is the kind, and the count written is the array's own length.
    // A null element gives offset 0 here.
    for (size_t k = 0; k < ev.Length(); k++) kinds.emplace_back(ev.At(k));
  } else if (ev.IsObject()) {
    json_object_object_foreach(ev.json(), key, val) {
      (void)val;
      if (Event_KindIndex(key) < 0) ev.Error(std::string("unknown event kind \"") + key + "\"");
    }
    for (int k = 0; k < kEventKinds; k++) {
      Node list = ev.At(Event_KindName(k));
      // In the object form a missing or null kind becomes an empty list, which has an offset and a
      // count of 0. This differs from a null in the array form.
      if (list.IsNull()) kinds.emplace_back(std::nullopt);
      else kinds.emplace_back(list);
    }
  } else {
    ev.Error("expected an array of event kinds or an object by kind name");
  }
  o_.U32(static_cast<uint32_t>(kinds.size()));
  size_t slots = o_.Pos();
  for (size_t k = 0; k < kinds.size(); k++) o_.U32(0);
  for (size_t k = 0; k < kinds.size(); k++) {
    if (kinds[k] && kinds[k]->IsNull()) continue;  // an explicit null: no list
    o_.Align(kRecordAlign);
    o_.Patch32(slots + 4 * k, o_.Offset());
    if (!kinds[k]) {
      o_.U32(0);  // an empty list
      continue;
    }
    List(*kinds[k], [&](const Node& e) {
      e.OnlyKeys({"sub", "actions", "code", "text"});
      o_.U32(e.Word("sub", 0));
      Actions(e);
    });
  }
}

void Writer::Objt(const Node& n) {
  List(n, [&](const Node& o) {
    o.OnlyKeys({"name", "sprite", "visible", "solid", "depth", "persistent", "parent", "mask", "physics", "events"});
    StrField(o, "name");
    Word(o, "sprite", static_cast<uint32_t>(-1));
    Word(o, "visible", 1);
    Word(o, "solid", 0);
    Word(o, "depth", 0);
    Word(o, "persistent", 0);
    Word(o, "parent", static_cast<uint32_t>(-100));
    Word(o, "mask", static_cast<uint32_t>(-1));
    Node ph = o.At("physics");
    // From this version on the physics fields are part of the record's layout and are written
    // whether or not the object describes any physics.
    if (version_ >= 6) {
      if (!ph.IsNull())
        ph.OnlyKeys({"enabled", "sensor", "shape", "density", "restitution", "group", "linear_damping",
                     "angular_damping", "friction", "awake", "kinematic", "points"});
      Word(ph, "enabled", 0);
      Word(ph, "sensor", 0);
      Word(ph, "shape", 0);
      F32(ph, "density", kPhysDensity);
      F32(ph, "restitution", kPhysRestitution);
      Word(ph, "group", 0);
      F32(ph, "linear_damping", kPhysLinearDamping);
      F32(ph, "angular_damping", kPhysAngularDamping);
      Node pts = ph.At("points");
      o_.U32(static_cast<uint32_t>(pts.Length()));
      // The three newer fields sit between the point count and the points, so the count has to be
      // written before this test and the points after it.
      if (version_ >= 9) {
        F32(ph, "friction", kPhysFriction);
        Word(ph, "awake", 1);
        Word(ph, "kinematic", 0);
      } else if (ph.Has("friction") || ph.Has("awake") || ph.Has("kinematic")) {
        ph.Error("friction, awake and kinematic need format version 9 or later");
      }
      for (size_t i = 0; i < pts.Length(); i++) {
        Node pt = pts.At(i);
        if (pt.Length() != 2) pt.Error("a shape point is [x, y]");
        o_.U32(pt.At(size_t{0}).AsF32Bits());
        o_.U32(pt.At(size_t{1}).AsF32Bits());
      }
    } else if (!ph.IsNull()) {
      // Raised as an error because an older record has no place for these values and they would
      // otherwise vanish.
      ph.Error("objects carry physics only from format version 6 on");
    }
    ObjectEvents(o);
  });
}

// --- ROOM ---

void Writer::Room(const Node& n) {
  List(n, [&](const Node& r) {
    r.OnlyKeys({"name", "caption", "width", "height", "speed", "persistent", "colour", "show_colour", "code", "text",
                "views_enabled", "backgrounds", "views", "instances", "tiles", "physics", "reserved",
                "gravity_x", "gravity_y", "pixels_to_metres"});
    // Start of the room record; the offsets of its four lists are patched relative to it.
    size_t base = o_.Pos();
    StrField(r, "name");
    StrField(r, "caption");
    Word(r, "width", 640);
    Word(r, "height", 480);
    Word(r, "speed", 30);
    Word(r, "persistent", 0);
    Word(r, "colour", 0xC0C0C0);
    Word(r, "show_colour", 1);
    CodeField(r, -1);
    Word(r, "views_enabled", 0);
    // Ten words come before, so these slots take bytes 40 to 55 of the record. The kRoom...At
    // constants must match that, and a field added above would need them moved.
    for (int i = 0; i < 4; i++) o_.U32(0);  // the four lists, patched below
    Word(r, "physics", 0);
    Node res = r.At("reserved");
    if (res.Length() > 4) res.Error("four reserved words");
    // The record has exactly four of these words; those not given are zero.
    for (size_t i = 0; i < 4; i++) o_.U32(i < res.Length() ? res.At(i).AsWord() : 0);
    F32(r, "gravity_x", 0.0f);
    F32(r, "gravity_y", 10.0f);
    F32(r, "pixels_to_metres", 0.1f);

    // Writes one of the room's lists behind its fixed part and points the slot at it. The
    // wordOffset is counted in bytes from base. A missing key leaves the slot 0, while an empty
    // array still gets an offset, to a count of 0.
    auto entryList = [&](const char* key, size_t wordOffset, auto entry) {
      Node list = r.At(key);
      if (list.IsNull()) return;
      o_.Align(kRecordAlign);
      o_.Patch32(base + wordOffset, o_.Offset());
      List(list, entry);
    };
    entryList("backgrounds", kRoomBackgroundsAt, [&](const Node& b) {
      b.OnlyKeys({"visible", "foreground", "index", "x", "y", "htiled", "vtiled", "hspeed", "vspeed", "stretch"});
      Word(b, "visible", 0);
      Word(b, "foreground", 0);
      Word(b, "index", static_cast<uint32_t>(-1));
      Word(b, "x", 0);
      Word(b, "y", 0);
      Word(b, "htiled", 1);
      Word(b, "vtiled", 1);
      Word(b, "hspeed", 0);
      Word(b, "vspeed", 0);
      Word(b, "stretch", 0);
    });
    entryList("views", kRoomViewsAt, [&](const Node& v) {
      v.OnlyKeys({"visible", "xview", "yview", "wview", "hview", "xport", "yport", "wport", "hport", "hborder",
                  "vborder", "hspeed", "vspeed", "object"});
      Word(v, "visible", 0);
      Word(v, "xview", 0);
      Word(v, "yview", 0);
      Word(v, "wview", 640);
      Word(v, "hview", 480);
      Word(v, "xport", 0);
      Word(v, "yport", 0);
      Word(v, "wport", 640);
      Word(v, "hport", 480);
      Word(v, "hborder", 32);
      Word(v, "vborder", 32);
      Word(v, "hspeed", static_cast<uint32_t>(-1));
      Word(v, "vspeed", static_cast<uint32_t>(-1));
      Word(v, "object", static_cast<uint32_t>(-1));
    });
    entryList("instances", kRoomInstancesAt, [&](const Node& in) {
      in.OnlyKeys({"x", "y", "object", "id", "code", "text", "xscale", "yscale", "colour", "rotation"});
      Word(in, "x", 0);
      Word(in, "y", 0);
      Word(in, "object", 0);
      Word(in, "id", 0);
      // An instance without code stores -1, unlike a script, for which Scpt demands a code index
      // or a text.
      CodeField(in, -1);
      F32(in, "xscale", 1.0f);
      F32(in, "yscale", 1.0f);
      Word(in, "colour", 0xFFFFFFFF);
      F32(in, "rotation", 0.0f);
    });
    entryList("tiles", kRoomTilesAt, [&](const Node& t) {
      t.OnlyKeys({"x", "y", "background", "left", "top", "width", "height", "depth", "id", "xscale", "yscale",
                  "colour"});
      Word(t, "x", 0);
      Word(t, "y", 0);
      Word(t, "background", 0);
      Word(t, "left", 0);
      Word(t, "top", 0);
      Word(t, "width", 0);
      Word(t, "height", 0);
      Word(t, "depth", 0);
      Word(t, "id", 0);
      F32(t, "xscale", 1.0f);
      F32(t, "yscale", 1.0f);
      Word(t, "colour", 0xFFFFFFFF);
    });
  });
}

// --- DAFL, TPAG, CODE, VARI/FUNC, STRG, TXTR, AUDO ---

void Writer::Dafl(const Node& n) {
  // Blobs are written bare, without a length word; only the list of offsets records where each one
  // starts.
  List(n, [&](const Node& b) { o_.Bytes(Blob(b)); });
}

void Writer::Tpag(const Node& n) {
  // Keeps each item's place by index, which the waiting references are matched against below.
  std::vector<uint32_t> offsets;
  size_t count = n.Length();
  o_.U32(static_cast<uint32_t>(count));
  size_t slots = o_.Pos();
  for (size_t i = 0; i < count; i++) o_.U32(0);
  for (size_t i = 0; i < count; i++) {
    Node e = n.At(i);
    o_.Align(kRecordAlign);
    offsets.push_back(o_.Offset());
    o_.Patch32(slots + 4 * i, offsets.back());
    if (e.IsArray()) {
      if (e.Length() != kTpagFields) e.Error("a texture-page item is [x, y, w, h, xoffset, yoffset, crop_w, crop_h, width, height, page]");
      for (size_t k = 0; k < kTpagFields; k++) o_.U16(e.At(k).AsHalf());
    } else {
      e.OnlyKeys({"x", "y", "w", "h", "xoffset", "yoffset", "crop_w", "crop_h", "width", "height", "page"});
      for (size_t k = 0; k < kTpagFields; k++) o_.U16(e.Half(Tpag_FieldName(k), 0));
    }
  }
  tpagDone_ = true;
  for (const TpagFixup& f : tpagFixups_) {
    // The indices were taken unchecked when the references were queued, so this is where one past
    // the end is caught.
    if (f.index >= offsets.size())
      Fail(f.path + ": texture-page item " + std::to_string(f.index) + " does not exist (there are " +
           std::to_string(offsets.size()) + ")");
    o_.Patch32(f.pos, offsets[f.index]);
  }
  // An empty list tells Write that each reference was resolved.
  tpagFixups_.clear();
}

void Writer::Code(const Node& n) {
  size_t count = n.Length();
  // Sized before the entries are written, so a null entry has a span too, marked as not present.
  // Links looks its occurrences up here.
  code_.assign(count, CodeSpan{});
  o_.U32(static_cast<uint32_t>(count));
  size_t slots = o_.Pos();
  for (size_t i = 0; i < count; i++) o_.U32(0);
  for (size_t i = 0; i < count; i++) {
    Node c = n.At(i);
    if (c.IsNull()) continue;
    c.OnlyKeys({"name", "bytecode"});
    o_.Align(kRecordAlign);
    o_.Patch32(slots + 4 * i, o_.Offset());
    StrField(c, "name");
    // An entry without byte code is allowed: it has length 0, and no occurrence can then lie in
    // it.
    std::vector<uint8_t> bc = c.At("bytecode").IsNull() ? std::vector<uint8_t>() : Blob(c.At("bytecode"));
    if (bc.size() > UINT32_MAX) c.Error("byte code too large");
    o_.U32(static_cast<uint32_t>(bc.size()));
    // Taken after the length word is written, so the start is the first byte of code and "at" in
    // an occurrence can simply be added to it.
    code_[i] = CodeSpan{o_.Pos(), bc.size(), true};
    o_.Bytes(bc);
  }
}

// VARI and FUNC: 12-byte records; each occurrence's operand word is linked to
// the next occurrence by its distance.
void Writer::Links(const Node& n, bool isVari) {
  // The records follow one another without a count or offsets. A record points at its first
  // occurrence, and each operand then holds the distance to the next. With occurrences at 1000,
  // 1016 and 1040, the record stores 1000, the operand at 1004 gets 16 and the one at 1020 gets
  // 24.
  for (size_t r = 0; r < n.Length(); r++) {
    Node rec = n.At(r);
    rec.OnlyKeys({"name", "occurrences"});
    StrField(rec, "name");
    Node occ = rec.At("occurrences");
    std::vector<size_t> pos;
    for (size_t k = 0; k < occ.Length(); k++) {
      Node o = occ.At(k);
      o.OnlyKeys({"code", "at"});
      uint32_t ci = o.Word("code", 0), at = o.Word("at", 0);
      if (ci >= code_.size() || !code_[ci].present) o.Error("code entry " + std::to_string(ci) + " does not exist");
      // The instruction word and its operand take 8 bytes from "at", so an entry of 8 bytes
      // permits only 0. The sum is formed in 64 bits, so an "at" near the 32-bit limit cannot wrap
      // and pass.
      if (static_cast<uint64_t>(at) + 8 > code_[ci].length) o.Error("the instruction and its operand lie outside the code entry");
      size_t p = code_[ci].start + at;
      // An operand can hold one link. A second claim, from this chunk or the other, would
      // overwrite the first and break its chain.
      if (!linkedOperands_.insert(p + 4).second) o.Error("this operand is already linked by another occurrence");
      pos.push_back(p);
    }
    o_.U32(static_cast<uint32_t>(pos.size()));
    o_.U32(pos.empty() ? 0 : static_cast<uint32_t>(pos[0]));
    // The last operand is not touched and keeps what the byte code held; the count in the record
    // tells where the chain ends.
    for (size_t k = 0; k + 1 < pos.size(); k++) {
      int64_t d = static_cast<int64_t>(pos[k + 1]) - static_cast<int64_t>(pos[k]);
      uint32_t old = o_.Get32(pos[k] + 4);
      if (isVari) {
        // A signed 29-bit field spans -2^28 to 2^28 - 1. Distances can be negative, as the
        // occurrences are linked in listed order and not sorted.
        if (d < -(int64_t{1} << 28) || d >= (int64_t{1} << 28)) occ.At(k).Error("the next occurrence is too far for a 29-bit link");
        // The top three bits of the operand are kept and the link fills the rest. An old value of
        // 0xA0000000 with a distance of -16 becomes 0xBFFFFFF0.
        o_.Patch32(pos[k] + 4, (old & 0xE0000000u) | (static_cast<uint32_t>(d) & 0x1FFFFFFFu));
      } else {
        // Function operands give the whole word to the distance, so nothing of the old value
        // remains.
        o_.Patch32(pos[k] + 4, static_cast<uint32_t>(static_cast<int32_t>(d)));
      }
    }
  }
}

// Writes each string as length, text and a zero byte that the length does not count. It must run
// after the last StrRef: a string interned later would have no entry and its reference would stay
// zero.
void Writer::Strg() {
  std::vector<uint32_t> textAt(strings_.size());
  o_.U32(static_cast<uint32_t>(strings_.size()));
  size_t slots = o_.Pos();
  for (size_t i = 0; i < strings_.size(); i++) o_.U32(0);
  for (size_t i = 0; i < strings_.size(); i++) {
    o_.Align(kRecordAlign);
    o_.Patch32(slots + 4 * i, o_.Offset());  // the list points at the length word
    o_.U32(static_cast<uint32_t>(strings_[i].size()));
    // References from other chunks point at the text, four bytes past the place the list names.
    // For "ab" at 200 the slot holds 200, references hold 204, the zero byte is at 206 and the
    // next entry starts at 208.
    textAt[i] = o_.Offset();
    o_.Bytes(std::vector<uint8_t>(strings_[i].begin(), strings_[i].end()));
    o_.U8(0);
  }
  for (auto& [pos, idx] : stringFixups_) o_.Patch32(pos, textAt[idx]);
  stringFixups_.clear();
}

void Writer::Txtr(const Node& n) {
  size_t count = n.Length();
  o_.U32(static_cast<uint32_t>(count));
  size_t slots = o_.Pos();
  for (size_t i = 0; i < count; i++) o_.U32(0);
  // Remembers where each entry stands, so the second pass can fill in its image offset.
  std::vector<size_t> entryAt(count, 0);
  // Two passes: the small entries first, side by side, then the images, each on its own alignment.
  // Writing an image straight after its entry would put the page padding between entries.
  for (size_t i = 0; i < count; i++) {
    Node e = n.At(i);
    if (e.IsNull()) continue;
    e.OnlyKeys({"flags", "image"});
    entryAt[i] = o_.Pos();
    o_.Patch32(slots + 4 * i, o_.Offset());
    Word(e, "flags", 0);
    o_.U32(0);
  }
  for (size_t i = 0; i < count; i++) {
    Node e = n.At(i);
    // An entry without an image keeps offset 0.
    if (e.IsNull() || e.At("image").IsNull()) continue;
    std::vector<uint8_t> img = Blob(e.At("image"));
    o_.Align(kPageAlign);
    o_.Patch32(entryAt[i] + 4, o_.Offset());
    o_.Bytes(img);
  }
}

void Writer::Audo(const Node& n) {
  List(n, [&](const Node& a) {
    std::vector<uint8_t> data = Blob(a);
    if (data.size() > UINT32_MAX) a.Error("audio entry too large");
    // The length precedes the data; the padding that List adds before the next entry is not
    // included in it.
    o_.U32(static_cast<uint32_t>(data.size()));
    o_.Bytes(data);
  });
}

// Gives the directory part of a path, split at the last forward slash: "a/b.json" gives "a",
// "b.json" gives "." and "/b.json" gives "/".
std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

// Entry point for an already parsed description. The caller keeps its reference to desc and
// releases it. On failure out is left as it was, because it is assigned only after the whole
// container has been built.
bool Container_WriteJson(json_object* desc, const std::string& baseDir, std::vector<uint8_t>& out,
                         std::string& error) {
  try {
    Writer w(baseDir);
    w.Write(Node(desc, ""));
    out = w.Take();
    return true;
  } catch (const Failure& f) {
    error = f.what();
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  }
  return false;
}

bool Container_WriteFromText(const std::string& jsonText, const std::string& baseDir, std::vector<uint8_t>& out,
                             std::string& error) {
  json_tokener* tok = json_tokener_new();
  if (!tok) {
    error = "out of memory";
    return false;
  }
  // The parser may stop before the end of the text, so its result alone does not show that the
  // whole input was one document; the offset test below settles that.
  json_object* root = json_tokener_parse_ex(tok, jsonText.c_str(), static_cast<int>(jsonText.size()));
  json_tokener_error jerr = json_tokener_get_error(tok);
  if (root == nullptr || jerr != json_tokener_success || tok->char_offset != static_cast<int>(jsonText.size())) {
    if (jerr == json_tokener_success && root) {
      // Trailing text after the document: allow only white space.
      bool onlySpace = true;
      // A final newline, for example, leaves the parser short of the end; that is accepted, while
      // any other character is an error.
      for (size_t i = static_cast<size_t>(tok->char_offset); i < jsonText.size(); i++)
        if (!std::isspace(static_cast<unsigned char>(jsonText[i]))) onlySpace = false;
      if (onlySpace) goto parsed;
    }
    // The message is built before the tokener is freed, as it reads the position from it.
    error = std::string("description is not valid JSON: ") +
            (jerr == json_tokener_success ? "text after the document" : json_tokener_error_desc(jerr)) +
            " (near byte " + std::to_string(tok->char_offset) + ")";
    if (root) json_object_put(root);
    json_tokener_free(tok);
    return false;
  }
parsed:
  // The parsed tree does not depend on the tokener, which can go now; the tree itself must live
  // until the writer has finished with it.
  json_tokener_free(tok);
  bool ok = Container_WriteJson(root, baseDir, out, error);
  json_object_put(root);
  return ok;
}

// Blob file names in the description are taken relative to the description's own directory. A load
// error already names the file, so the path is added only to errors from the later steps.
bool Container_WriteFromFile(const std::string& descPath, std::vector<uint8_t>& out, std::string& error) {
  std::vector<uint8_t> text;
  if (!Container_LoadFile(descPath, text, error)) return false;
  std::string s(text.begin(), text.end());
  if (!Container_WriteFromText(s, DirOf(descPath), out, error)) {
    error = descPath + ": " + error;
    return false;
  }
  return true;
}

bool Container_SaveFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  // Opening truncates, so an existing file loses its old contents even if the write then fails.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) {
    error = "cannot open \"" + path + "\" for writing";
    return false;
  }
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check because buffered data may reach the disk only now, and a full disk
  // would otherwise go unnoticed.
  f.close();
  if (!f) {
    error = "cannot write \"" + path + "\"";
    return false;
  }
  return true;
}

bool Container_LoadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  // Only regular files that 32-bit offsets can span: a device or a pipe could
  // be read without end.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // If the status cannot be read, this check and the next are skipped and the open below reports
  // the problem.
  if (!ec && status.type() != std::filesystem::file_type::regular) {
    error = "\"" + path + "\" is not a regular file";
    return false;
  }
  // On failure file_size returns the largest value, which would look like a huge file; the second
  // test of ec, made after the call, rules that out.
  if (!ec && std::filesystem::file_size(path, ec) > UINT32_MAX && !ec) {
    error = "\"" + path + "\" is larger than 4 GB";
    return false;
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot open \"" + path + "\"";
    return false;
  }
  // Replaces whatever bytes held before; an empty file gives an empty vector and counts as
  // success.
  bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  if (f.bad()) {
    error = "cannot read \"" + path + "\"";
    return false;
  }
  return true;
}

}  // namespace container
