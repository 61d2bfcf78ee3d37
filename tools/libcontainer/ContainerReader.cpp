/*
 * Turns the bytes of a FORM container into a json-c description. Container_Read wraps the bytes in
 * an In, which checks each access against the size, and hands it to a Reader. Reader::Read first
 * splits the file into chunks, sorts them into known and extra ones, and collects what records
 * refer to across chunks; only then does it convert chunk by chunk in the fixed order. File
 * offsets become indexes, texts or blobs on the way. Bad input throws a Failure that the public
 * functions turn into an error text, and containers still under construction are tracked so that
 * they can be released then.
 */
#include "libcontainer/ContainerReader.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "libcontainer/ContainerCommon.h"
#include "libcontainer/ContainerLayout.h"
#include "libcontainer/ContainerWriter.h"

namespace container {
using namespace detail;

namespace {

// Bounds-checked little-endian view of the container; every failure names
// the record being read.
class In {
 public:
  // Keeps the pointer only, so the bytes must outlive this object and its copies, the one inside
  // Reader included.
  In(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  size_t Size() const { return n_; }
  const uint8_t* Data() const { return d_; }
  // Const, with ctx_ mutable, so that const readers such as DetectCodeTexts can still name the
  // record they are in.
  void SetContext(std::string ctx) const { ctx_ = std::move(ctx); }
  const std::string& Context() const { return ctx_; }
  [[noreturn]] void Error(const std::string& text) const { Fail(ctx_.empty() ? text : ctx_ + ": " + text); }

  // Compares len with the room left instead of adding it to off, so huge values cannot wrap. With
  // 100 bytes, offset 96 and length 8 fail because 8 is more than 4; offset 100 with length 0
  // passes.
  void Need(uint64_t off, uint64_t len) const {
    if (off > n_ || len > n_ - off)
      Error("bytes " + std::to_string(off) + ".." + std::to_string(off + len) + " lie outside the file (" +
            std::to_string(n_) + " bytes)");
  }
  uint16_t U16(uint64_t off) const {
    Need(off, 2);
    return static_cast<uint16_t>(d_[off] | (d_[off + 1] << 8));
  }
  // The top byte is widened to unsigned before its shift, since 0x80 shifted by 24 does not fit a
  // signed int.
  uint32_t U32(uint64_t off) const {
    Need(off, 4);
    return d_[off] | (d_[off + 1] << 8) | (d_[off + 2] << 16) | (static_cast<uint32_t>(d_[off + 3]) << 24);
  }
  int32_t I32(uint64_t off) const { return static_cast<int32_t>(U32(off)); }
  std::vector<uint8_t> Bytes(uint64_t off, uint64_t len) const {
    Need(off, len);
    return std::vector<uint8_t>(d_ + off, d_ + off + len);
  }
  // A string reference: the text's offset, its length word before it, a zero after it.
  std::string Str(uint32_t off) const {
    // Below 4 the subtraction on the next line would wrap around.
    if (off < 4) Error("string offset " + std::to_string(off) + " has no room for its length word");
    uint32_t len = U32(off - 4);
    // Adds 1 for the terminating zero in 64 bits, so a length of 0xFFFFFFFF cannot wrap to 0. A
    // text "abc" at 100 has its length 3 at 96 and its zero at 103.
    Need(off, static_cast<uint64_t>(len) + 1);
    if (d_[off + len] != 0) Error("string at " + std::to_string(off) + " lacks its terminating zero");
    return std::string(reinterpret_cast<const char*>(d_ + off), len);
  }
  // Offset 0 stands for no string and becomes JSON null, which keeps it apart from an empty
  // string.
  json_object* StrJson(uint32_t off) const { return off == 0 ? nullptr : J_Str(Str(off)); }
  // A pointer list: count, then that many offsets.
  std::vector<uint32_t> List(uint64_t off) const {
    uint32_t count = U32(off);
    // Checking the whole table before the vector is made stops a bogus count from causing a huge
    // allocation.
    Need(off + 4, static_cast<uint64_t>(count) * 4);
    std::vector<uint32_t> out(count);
    for (uint32_t i = 0; i < count; i++) out[i] = U32(off + 4 + 4ull * i);
    return out;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  mutable std::string ctx_;
};

bool IsKnownTag(const std::string& tag) {
  const auto& order = Container_ChunkOrder();
  return std::find(order.begin(), order.end(), tag) != order.end();
}

// An unknown tag gives the size of the order list, so callers test IsKnownTag first.
int OrderIndex(const std::string& tag) {
  const auto& order = Container_ChunkOrder();
  return static_cast<int>(std::find(order.begin(), order.end(), tag) - order.begin());
}

// Walks the chunks from byte 8 to the end of the file. Each has an 8-byte header of tag and size,
// and the next header follows its data directly: a chunk at 8 with 20 bytes has its data at 16 and
// its successor at 36.
std::vector<ChunkInfo> ListChunks(const In& in) {
  if (in.Size() < 8) in.Error("not a container: " + std::to_string(in.Size()) + " bytes, shorter than the FORM header");
  if (std::memcmp(in.Data(), "FORM", 4) != 0) in.Error("not a container: it does not start with \"FORM\"");
  uint32_t formSize = in.U32(4);
  // The header size leaves out its own 8 bytes, so a 1000-byte file must say 992. The first test
  // in this function keeps the subtraction from wrapping.
  if (formSize != in.Size() - 8)
    in.Error("the FORM size " + std::to_string(formSize) + " does not match the file (" +
             std::to_string(in.Size() - 8) + " expected: the file's size less 8)");
  std::vector<ChunkInfo> chunks;
  size_t pos = 8;
  while (pos < in.Size()) {
    if (in.Size() - pos < 8)
      in.Error("chunk header at " + std::to_string(pos) + " is cut short (" + std::to_string(in.Size() - pos) + " bytes left)");
    ChunkInfo c;
    c.tag.assign(reinterpret_cast<const char*>(in.Data() + pos), 4);
    c.size = in.U32(pos + 4);
    c.offset = static_cast<uint32_t>(pos + 8);
    // The header was found complete above, so c.offset is at most the file size and the
    // subtraction holds. Passing this test also guarantees that pos lands at or before the end.
    if (c.size > in.Size() - c.offset)
      in.Error("chunk \"" + c.tag + "\" at " + std::to_string(pos) + " claims " + std::to_string(c.size) +
               " bytes but only " + std::to_string(in.Size() - c.offset) + " remain");
    chunks.push_back(c);
    pos = c.offset + static_cast<size_t>(c.size);
  }
  return chunks;
}

// Holds the state of one conversion. known_, version_, codeTexts_, tpagIndex_, code_ and
// stringTexts_ are filled by Locate and Prepass and then used by the chunk methods, so those two
// have to run before any call to Chunk.
class Reader {
 public:
  Reader(const In& in, const ReadOptions& opt) : in_(in), opt_(opt) {}
  json_object* Read(std::vector<ChunkInfo>& chunks);

 private:
  void Ctx(const std::string& s) { in_.SetContext(s); }
  void Locate(const std::vector<ChunkInfo>& chunks, json_object* root);
  void Prepass();
  bool DetectCodeTexts() const;
  json_object* Chunk(const ChunkInfo& c);
  json_object* Gen8(const ChunkInfo& c);
  json_object* Optn(const ChunkInfo& c);
  json_object* Extn(const ChunkInfo& c);
  json_object* Sond(const ChunkInfo& c);
  json_object* Sprt(const ChunkInfo& c);
  json_object* Bgnd(const ChunkInfo& c);
  json_object* Path(const ChunkInfo& c);
  json_object* Scpt(const ChunkInfo& c);
  json_object* Shdr(const ChunkInfo& c);
  json_object* Font(const ChunkInfo& c);
  json_object* Tmln(const ChunkInfo& c);
  json_object* Objt(const ChunkInfo& c);
  json_object* Room(const ChunkInfo& c);
  json_object* Dafl(const ChunkInfo& c);
  json_object* Tpag(const ChunkInfo& c);
  json_object* Code(const ChunkInfo& c);
  json_object* Links(const ChunkInfo& c, bool isVari);
  json_object* Strg(const ChunkInfo& c);
  json_object* Txtr(const ChunkInfo& c);
  json_object* Audo(const ChunkInfo& c);

  json_object* TpagRef(uint32_t off) const;
  void CodeField(json_object* o, uint32_t word) const;
  json_object* Actions(uint32_t off, json_object* owner);
  json_object* Mask(uint64_t off, int32_t width, int32_t height);
  template <class F>
  json_object* List(uint64_t off, const std::string& name, F item);

  // Containers being filled, not yet given to a parent: freed when reading fails.
  json_object* Hold(json_object* o) {
    pending_.push_back(o);
    return o;
  }
  // Stops tracking o just before it gets a parent or is returned. The search runs from the back
  // because the newest container is normally the one finished first; std::next(it).base() is the
  // forward iterator to the element that it points at.
  json_object* Give(json_object* o) {
    auto it = std::find(pending_.rbegin(), pending_.rend(), o);
    if (it != pending_.rend()) pending_.erase(std::next(it).base());
    return o;
  }
  void DropPending() {
    for (json_object* o : pending_) json_object_put(o);
    pending_.clear();
  }

  // An entry here must not have a parent yet. A child that is attached right after its creation
  // needs no entry, since releasing the parent releases it too.
  std::vector<json_object*> pending_;
  In in_;
  ReadOptions opt_;
  // Keyed by the tag of the fixed order, so GEN7 and GENL are found under GEN8; the stored
  // ChunkInfo keeps the tag as it is in the file.
  std::map<std::string, ChunkInfo> known_;
  int version_ = kDefaultVersion;
  bool codeTexts_ = false;
  std::map<uint32_t, uint32_t> tpagIndex_;  // item offset -> index
  // start is the file offset of the first byte-code byte, just after the two header words of the
  // entry.
  struct CodeSpan {
    uint32_t start, length;
  };
  std::vector<std::optional<CodeSpan>> code_;
  std::set<uint32_t> stringTexts_;  // text offsets of the STRG entries
};

// Converts a pointer list by calling item with each record's offset and its name for error texts,
// such as "SPRT[3]". item returns a new reference that is no longer held, and the array takes it
// over. Nested lists call this again from inside item with a longer name.
template <class F>
json_object* Reader::List(uint64_t off, const std::string& name, F item) {
  Ctx(name);
  std::vector<uint32_t> offs = in_.List(off);
  json_object* arr = Hold(json_object_new_array());
  for (size_t i = 0; i < offs.size(); i++) {
    // An empty slot becomes JSON null, so the records after it keep their index.
    if (offs[i] == 0) {
      json_object_array_add(arr, nullptr);
      continue;
    }
    std::string ctx = name + "[" + std::to_string(i) + "]";
    Ctx(ctx);
    json_object* v = item(offs[i], ctx);
    json_object_array_add(arr, v);
  }
  return Give(arr);
}

// Replaces a file offset by the index of the item in TPAG, found through the map made in Prepass.
// An offset that is not the start of a listed item is an error, since it has no index to describe
// it with.
json_object* Reader::TpagRef(uint32_t off) const {
  if (off == 0) return nullptr;
  auto it = tpagIndex_.find(off);
  if (it == tpagIndex_.end()) in_.Error("offset " + std::to_string(off) + " is not a texture-page item of TPAG");
  return J_Int(it->second);
}

// The same word is either a string offset or a code entry number, depending on the whole
// container. The number is written as signed, so 0xFFFFFFFF appears as -1.
void Reader::CodeField(json_object* o, uint32_t word) const {
  if (codeTexts_) json_object_object_add(o, "text", in_.StrJson(word));
  else json_object_object_add(o, "code", J_Int(static_cast<int32_t>(word)));
}

// Fills known_ and puts chunks with unknown tags into "extra_chunks", each with its raw bytes and
// the known chunk it followed, so that its place in the file is not lost.
void Reader::Locate(const std::vector<ChunkInfo>& chunks, json_object* root) {
  int last = -1;
  std::string after;
  json_object* extras = nullptr;
  for (const ChunkInfo& c : chunks) {
    std::string tag = (c.tag == "GEN7" || c.tag == "GENL") ? "GEN8" : c.tag;
    if (!IsKnownTag(tag)) {
      if (!extras) extras = json_object_new_array();
      json_object* e = json_object_new_object();
      json_object_object_add(e, "tag", J_Str(c.tag));
      // null means that the extra chunk stood before the first known one.
      json_object_object_add(e, "after", after.empty() ? nullptr : J_Str(after));
      json_object_object_add(e, "data", c.size ? J_Blob(in_.Data() + c.offset, c.size) : nullptr);
      json_object_array_add(extras, e);
      continue;
    }
    int idx = OrderIndex(tag);
    // Known chunks must come in strictly rising order. An equal index means a repeated chunk,
    // which also covers GEN7 next to GEN8, as both map to the same place.
    if (idx <= last) in_.Error("chunk \"" + c.tag + "\" at " + std::to_string(c.offset - 8) + " is repeated or out of the fixed order");
    last = idx;
    after = tag;
    known_[tag] = c;
  }
  if (extras) json_object_object_add(root, "extra_chunks", extras);
}

// What the records of later chunks refer to: the format version, the
// texture-page items, the code entries and the strings.
void Reader::Prepass() {
  // The version is the second byte of the first word: 0x00000D01 gives version 13, with 1 left as
  // the debug flags. Without a general chunk the default version stays in force.
  if (known_.count("GEN8") && known_["GEN8"].size >= 4) version_ = (in_.U32(known_["GEN8"].offset) >> 8) & 0xFF;
  if (known_.count("TPAG") && known_["TPAG"].size) {
    Ctx("TPAG");
    std::vector<uint32_t> offs = in_.List(known_["TPAG"].offset);
    for (size_t i = 0; i < offs.size(); i++)
      if (offs[i] && !tpagIndex_.count(offs[i])) tpagIndex_[offs[i]] = static_cast<uint32_t>(i);
  }
  if (known_.count("CODE") && known_["CODE"].size) {
    // From here on the context is set by hand, because Prepass reads the tables directly and not
    // through Reader::List.
    Ctx("CODE");
    std::vector<uint32_t> offs = in_.List(known_["CODE"].offset);
    for (size_t i = 0; i < offs.size(); i++) {
      if (!offs[i]) {
        // The empty entry keeps code_ in step with the CODE list, so a position in this vector is
        // the code number used in descriptions.
        code_.emplace_back(std::nullopt);
        continue;
      }
      Ctx("CODE[" + std::to_string(i) + "]");
      // An entry is a name offset, a length word and then the code itself, so the length is at +4
      // and the code at +8. The range is checked here, which lets Links read inside a span later
      // on.
      uint32_t len = in_.U32(offs[i] + 4ull);
      in_.Need(offs[i] + 8ull, len);
      code_.emplace_back(CodeSpan{offs[i] + 8, len});
    }
  }
  if (known_.count("STRG") && known_["STRG"].size) {
    Ctx("STRG");
    // The list points at the length word of each string, while references elsewhere point at the
    // text 4 bytes further on; the set holds the second kind.
    for (uint32_t off : in_.List(known_["STRG"].offset))
      if (off) stringTexts_.insert(off + 4);
  }
  // A negative option asks for detection, 1 forces texts and other values force code numbers. This
  // has to come last, because DetectCodeTexts uses code_ and stringTexts_ filled above.
  codeTexts_ = opt_.codeTexts < 0 ? DetectCodeTexts() : opt_.codeTexts == 1;
}

// Code fields hold texts only in a container without byte code, and only
// when every such field is 0 or the offset of a string's text.
bool Reader::DetectCodeTexts() const {
  // Even a list made up of empty slots counts as byte code here, since code_ has an entry for each
  // slot.
  if (!code_.empty()) return false;
  std::vector<uint32_t> fields;
  auto it = known_.find("SCPT");
  if (it != known_.end() && it->second.size) {
    in_.SetContext("SCPT");
    std::vector<uint32_t> offs = in_.List(it->second.offset);
    for (size_t i = 0; i < offs.size(); i++) {
      in_.SetContext("SCPT[" + std::to_string(i) + "]");
      if (offs[i]) fields.push_back(in_.U32(offs[i] + 4ull));
    }
  }
  it = known_.find("ROOM");
  if (it != known_.end() && it->second.size) {
    in_.SetContext("ROOM");
    std::vector<uint32_t> offs = in_.List(it->second.offset);
    for (size_t i = 0; i < offs.size(); i++) {
      uint32_t off = offs[i];
      in_.SetContext("ROOM[" + std::to_string(i) + "]");
      if (!off) continue;
      // +32 is the room's own code field, and +16 below is word 4 of an instance, the same fields
      // that Room passes to CodeField.
      fields.push_back(in_.U32(off + 32ull));
      uint32_t inst = in_.U32(off + static_cast<uint64_t>(kRoomInstancesAt));
      if (inst)
        for (uint32_t e : in_.List(inst))
          if (e) fields.push_back(in_.U32(e + 16ull));
    }
  }
  // Stays false when each field is 0, so a container without code of either kind is described with
  // code numbers.
  bool any = false;
  for (uint32_t f : fields) {
    if (f == 0) continue;
    if (!stringTexts_.count(f)) return false;
    any = true;
  }
  return any;
}

// Returns a new reference to the finished description. On failure the tracked containers and the
// root are released before the exception goes on, so the caller gets nothing to free.
json_object* Reader::Read(std::vector<ChunkInfo>& chunks) {
  chunks = ListChunks(in_);
  json_object* root = json_object_new_object();
  try {
    Locate(chunks, root);
    Prepass();
    if (codeTexts_) json_object_object_add(root, "code_texts", J_Bool(true));
    // Goes by the fixed order and not by known_, whose map would put the tags in alphabetical
    // order.
    for (const std::string& tag : Container_ChunkOrder()) {
      auto it = known_.find(tag);
      if (it == known_.end()) continue;
      // An empty chunk is written as null, which differs from an absent key: the chunk exists but
      // has no content.
      json_object* v = it->second.size == 0 ? nullptr : Chunk(it->second);
      // The description uses the GEN8 key for all three spellings, so a different tag is stored
      // inside the object. With a size of 0 there is no object to put it in.
      if (tag == "GEN8" && it->second.tag != "GEN8") {
        if (!v) in_.Error("a " + it->second.tag + " chunk of size 0 cannot be described");
        json_object_object_add(v, "tag", J_Str(it->second.tag));
      }
      json_object_object_add(root, tag.c_str(), v);
    }
  } catch (...) {
    // A held container has no parent yet, so releasing it cannot free something that root or
    // another held container frees as well.
    DropPending();
    json_object_put(root);
    throw;
  }
  return root;
}

// Sets the chunk's tag as context for methods that do not name a record at once. The last return
// takes all remaining tags as AUDO, so a tag added to the chunk order needs its own line here.
json_object* Reader::Chunk(const ChunkInfo& c) {
  std::string tag = (c.tag == "GEN7" || c.tag == "GENL") ? "GEN8" : c.tag;
  Ctx(tag);
  if (tag == "GEN8") return Gen8(c);
  if (tag == "OPTN") return Optn(c);
  if (tag == "EXTN") return Extn(c);
  if (tag == "SOND") return Sond(c);
  if (tag == "SPRT") return Sprt(c);
  if (tag == "BGND") return Bgnd(c);
  if (tag == "PATH") return Path(c);
  if (tag == "SCPT") return Scpt(c);
  if (tag == "SHDR") return Shdr(c);
  if (tag == "FONT") return Font(c);
  if (tag == "TMLN") return Tmln(c);
  if (tag == "OBJT") return Objt(c);
  if (tag == "ROOM") return Room(c);
  if (tag == "DAFL") return Dafl(c);
  if (tag == "TPAG") return Tpag(c);
  if (tag == "CODE") return Code(c);
  if (tag == "VARI") return Links(c, true);
  if (tag == "FUNC") return Links(c, false);
  if (tag == "STRG") return Strg(c);
  if (tag == "TXTR") return Txtr(c);
  return Audo(c);
}

// --- GEN8, OPTN ---

json_object* Reader::Gen8(const ChunkInfo& c) {
  const int orderWord = Gen8_RoomOrderWord(version_);
  // The count word itself must be inside the chunk. For version 13 it is word 31, so at least 32
  // words or 128 bytes are needed.
  if (c.size < static_cast<uint32_t>(orderWord + 1) * 4)
    in_.Error("a format-version " + std::to_string(version_) + " general chunk needs at least " +
              std::to_string((orderWord + 1) * 4) + " bytes, it has " + std::to_string(c.size));
  auto w = [&](int i) { return in_.U32(c.offset + 4ull * i); };
  json_object* o = Hold(json_object_new_object());
  auto add = [&](const char* k, json_object* v) { json_object_object_add(o, k, v); };
  // A word belongs to the header only if it is before the room count, so this one test decides
  // which fields a version has.
  auto has = [&](int word) { return word < orderWord; };
  auto array = [&](const char* k, int first, int count) {
    if (!has(first)) return;
    json_object* a = json_object_new_array();
    add(k, a);
    // The run stops at the room count too: with orderWord 9 the array "words6_9" holds words 6, 7
    // and 8 only.
    for (int i = first; i < first + count && has(i); i++) json_object_array_add(a, J_Int(static_cast<int32_t>(w(i))));
  };
  uint32_t w0 = w(0);
  add("debug_flags", J_Int(w0 & 0xFF));
  add("version", J_Int(version_));
  // Bits 16 to 31 are written only when set, so that they are not lost in the split of word 0.
  if (w0 >> 16) add("word0_high", J_Int(w0 >> 16));
  add("file_name", in_.StrJson(w(1)));
  add("config", in_.StrJson(w(2)));
  add("last_instance_id", J_Int(static_cast<int32_t>(w(3))));
  add("last_tile_id", J_Int(static_cast<int32_t>(w(4))));
  add("game_id", J_Int(w(5)));
  array("words6_9", 6, 4);
  if (has(10)) add("game_name", in_.StrJson(w(10)));
  array("words11_14", 11, 4);
  if (has(15)) add("window_width", J_Int(static_cast<int32_t>(w(15))));
  if (has(16)) add("window_height", J_Int(static_cast<int32_t>(w(16))));
  if (has(17)) add("flags", J_Int(w(17)));
  array("reserved18_23", 18, 6);
  if (has(24)) add("word24", J_Int(static_cast<int32_t>(w(24))));
  if (has(25)) add("display_name", in_.StrJson(w(25)));
  // A 64-bit value stored as two words, the low one first. The version steps add both words
  // together, so testing the first is enough.
  if (has(26)) add("value26", J_U64(w(26) | static_cast<uint64_t>(w(27)) << 32));
  if (has(28)) add("options", J_U64(w(28) | static_cast<uint64_t>(w(29)) << 32));
  if (has(30)) add("steam_app_id", J_Int(static_cast<int32_t>(w(30))));
  uint32_t count = w(orderWord);
  // Limits the count by the words left in the chunk before looping. A version 13 chunk of 140
  // bytes has 12 bytes after its first 128, so it can list three rooms.
  if (count > (c.size - 4ull * (orderWord + 1)) / 4) in_.Error("the room order's count " + std::to_string(count) + " runs past the chunk");
  json_object* order = json_object_new_array();
  add("room_order", order);
  for (uint32_t i = 0; i < count; i++) json_object_array_add(order, J_Int(static_cast<int32_t>(w(orderWord + 1 + static_cast<int>(i)))));
  return Give(o);
}

json_object* Reader::Optn(const ChunkInfo& c) {
  // 35 option words and the count of constants must be present before any of them is read.
  if (c.size < (kOptnWords + 1) * 4) in_.Error("the options record needs 36 words");
  auto w = [&](size_t i) { return in_.U32(c.offset + 4ull * i); };
  json_object* o = Hold(json_object_new_object());
  std::set<size_t> named;
  for (const OptnNamedWord& nw : Optn_NamedWords()) {
    json_object_object_add(o, nw.key, J_Int(static_cast<int32_t>(w(nw.word))));
    named.insert(nw.word);
  }
  json_object* words = json_object_new_object();
  // Words without a name are listed under their number only when nonzero. The image word is kept
  // out because it is a file offset, and the image bytes stand in its place further down.
  for (size_t i = 0; i < kOptnWords; i++)
    if (!named.count(i) && i != kOptnImageWord && w(i) != 0)
      json_object_object_add(words, std::to_string(i).c_str(), J_Int(static_cast<int32_t>(w(i))));
  if (json_object_object_length(words)) json_object_object_add(o, "words", words);
  else json_object_put(words);
  uint32_t n = w(kOptnWords);
  // Constants are pairs of string offsets behind the 36 fixed words: number 2 starts at 144 + 16 =
  // 160 bytes into the chunk. The check covers all pairs before the loop builds objects.
  in_.Need(c.offset + 4ull * (kOptnWords + 1), 8ull * n);
  json_object* consts = json_object_new_array();
  json_object_object_add(o, "constants", consts);
  for (uint32_t i = 0; i < n; i++) {
    uint64_t at = c.offset + 4ull * (kOptnWords + 1) + 8ull * i;
    json_object* k = json_object_new_object();
    json_object_array_add(consts, k);
    json_object_object_add(k, "name", in_.StrJson(in_.U32(at)));
    json_object_object_add(k, "value", in_.StrJson(in_.U32(at + 4)));
  }
  uint32_t img = w(kOptnImageWord);
  // Offset 0 means there is no image, and the key is then left out.
  if (img) {
    in_.Need(img, 1);
    // A PNG tells its own length, so it may lie anywhere in the file. Other data has no known end
    // and is taken up to the end of this chunk, which requires it to start inside the chunk.
    size_t len = Png_Length(in_.Data() + img, in_.Size() - img);
    uint64_t end = static_cast<uint64_t>(c.offset) + c.size;
    if (!len) {
      if (img < c.offset || img >= end) in_.Error("the image at " + std::to_string(img) + " is not a PNG and lies outside the chunk");
      len = static_cast<size_t>(end - img);
    }
    json_object_object_add(o, "image", J_Blob(in_.Data() + img, len));
  }
  return Give(o);
}

// --- EXTN, SOND ---

json_object* Reader::Extn(const ChunkInfo& c) {
  // Three nested lists: a package has files and a file has functions. Each inner list starts
  // inside its parent record, so List gets the address of the count itself (off + 8, f + 16) and
  // not an offset read from there.
  return List(c.offset, "EXTN", [&](uint32_t off, const std::string& ctx) {
    json_object* p = Hold(json_object_new_object());
    json_object_object_add(p, "folder", in_.StrJson(in_.U32(off)));
    json_object_object_add(p, "name", in_.StrJson(in_.U32(off + 4ull)));
    json_object_object_add(p, "files", List(off + 8ull, ctx + ".files", [&](uint32_t f, const std::string& fctx) {
      json_object* o = Hold(json_object_new_object());
      json_object_object_add(o, "file_name", in_.StrJson(in_.U32(f)));
      json_object_object_add(o, "final", in_.StrJson(in_.U32(f + 4ull)));
      json_object_object_add(o, "init", in_.StrJson(in_.U32(f + 8ull)));
      json_object_object_add(o, "kind", J_Int(static_cast<int32_t>(in_.U32(f + 12ull))));
      json_object_object_add(o, "functions", List(f + 16ull, fctx + ".functions", [&](uint32_t fn, const std::string&) {
        json_object* x = Hold(json_object_new_object());
        json_object_object_add(x, "name", in_.StrJson(in_.U32(fn)));
        json_object_object_add(x, "id", J_Int(static_cast<int32_t>(in_.U32(fn + 4ull))));
        json_object_object_add(x, "call_kind", J_Int(static_cast<int32_t>(in_.U32(fn + 8ull))));
        json_object_object_add(x, "return_type", J_Int(static_cast<int32_t>(in_.U32(fn + 12ull))));
        json_object_object_add(x, "external_name", in_.StrJson(in_.U32(fn + 16ull)));
        // The argument types follow the six fixed words of the function, so their count is at +20
        // and the first of them at +24.
        uint32_t argc = in_.U32(fn + 20ull);
        in_.Need(fn + 24ull, 4ull * argc);
        json_object* args = json_object_new_array();
        json_object_object_add(x, "args", args);
        for (uint32_t a = 0; a < argc; a++) json_object_array_add(args, J_Int(static_cast<int32_t>(in_.U32(fn + 24ull + 4ull * a))));
        return Give(x);
      }));
      return Give(o);
    }));
    return Give(p);
  });
}

json_object* Reader::Sond(const ChunkInfo& c) {
  return List(c.offset, "SOND", [&](uint32_t off, const std::string&) {
    // The record has nine words, and this one check covers them all; an error then reports the
    // record's full range.
    in_.Need(off, 36);
    json_object* o = Hold(json_object_new_object());
    json_object_object_add(o, "name", in_.StrJson(in_.U32(off)));
    json_object_object_add(o, "kind", J_Int(static_cast<int32_t>(in_.U32(off + 4ull))));
    json_object_object_add(o, "extension", in_.StrJson(in_.U32(off + 8ull)));
    json_object_object_add(o, "file_name", in_.StrJson(in_.U32(off + 12ull)));
    json_object_object_add(o, "effects", J_Int(static_cast<int32_t>(in_.U32(off + 16ull))));
    json_object_object_add(o, "volume", J_Float(in_.U32(off + 20ull)));
    json_object_object_add(o, "pan", J_Float(in_.U32(off + 24ull)));
    json_object_object_add(o, "preload", J_Word(in_.U32(off + 28ull)));
    json_object_object_add(o, "audio_index", J_Int(static_cast<int32_t>(in_.U32(off + 32ull))));
    return Give(o);
  });
}

// --- SPRT, BGND, PATH, SCPT, SHDR ---

json_object* Reader::Mask(uint64_t off, int32_t width, int32_t height) {
  // Rows are padded to whole bytes, and the leftmost pixel is the top bit. A width of 10 gives a
  // stride of 2, and x = 9 is tested in the second byte with 0x80 >> 1 = 0x40. The caller has made
  // sure that both sizes are positive.
  const uint64_t stride = (static_cast<uint64_t>(width) + 7) / 8;
  const uint64_t bytes = stride * static_cast<uint64_t>(height);
  in_.Need(off, bytes);
  // Masks up to 64 by 64 are written as readable rows of # and dots; a larger side switches to
  // base64. Padding bits show up only in the base64 form.
  if (width > 64 || height > 64) return J_Blob(in_.Data() + off, bytes);
  json_object* rows = json_object_new_array();
  for (int32_t y = 0; y < height; y++) {
    std::string row(static_cast<size_t>(width), '.');
    for (int32_t x = 0; x < width; x++)
      if (in_.Data()[off + stride * y + x / 8] & (0x80 >> (x % 8))) row[x] = '#';
    json_object_array_add(rows, J_Str(row));
  }
  return rows;
}

json_object* Reader::Sprt(const ChunkInfo& c) {
  return List(c.offset, "SPRT", [&](uint32_t off, const std::string&) {
    // The smallest record is 64 bytes: 14 fixed words, a frame count of 0 and a mask count of 0.
    in_.Need(off, 64);
    json_object* o = Hold(json_object_new_object());
    auto i32 = [&](uint64_t at) { return J_Int(in_.I32(off + at)); };
    int32_t width = in_.I32(off + 4ull), height = in_.I32(off + 8ull);
    json_object_object_add(o, "name", in_.StrJson(in_.U32(off)));
    json_object_object_add(o, "width", i32(4));
    json_object_object_add(o, "height", i32(8));
    json_object_object_add(o, "bbox_left", i32(12));
    json_object_object_add(o, "bbox_right", i32(16));
    json_object_object_add(o, "bbox_bottom", i32(20));
    json_object_object_add(o, "bbox_top", i32(24));
    json_object_object_add(o, "transparent", J_Word(in_.U32(off + 28ull)));
    json_object_object_add(o, "smooth", J_Word(in_.U32(off + 32ull)));
    json_object_object_add(o, "preload", J_Word(in_.U32(off + 36ull)));
    json_object_object_add(o, "bbox_mode", i32(40));
    json_object_object_add(o, "precise", J_Word(in_.U32(off + 44ull)));
    json_object_object_add(o, "xorigin", i32(48));
    json_object_object_add(o, "yorigin", i32(52));
    uint32_t n = in_.U32(off + 56ull);
    // The extra 4 bytes are the mask count, which comes directly after the frames. With two frames
    // it is at +68 and the first mask at +72.
    in_.Need(off + 60ull, 4ull * n + 4);
    json_object* frames = json_object_new_array();
    json_object_object_add(o, "frames", frames);
    for (uint32_t i = 0; i < n; i++) json_object_array_add(frames, TpagRef(in_.U32(off + 60ull + 4ull * i)));
    uint64_t at = off + 60ull + 4ull * n;
    uint32_t m = in_.U32(at);
    at += 4;
    json_object* masks = json_object_new_array();
    json_object_object_add(o, "masks", masks);
    // Must come before the mask size is computed, because a negative width turned into an unsigned
    // number would give a meaningless stride.
    if (m > 0 && (width <= 0 || height <= 0)) in_.Error("masks of a sprite without a positive size");
    uint64_t maskBytes = (static_cast<uint64_t>(width) + 7) / 8 * static_cast<uint64_t>(std::max(height, 0));
    // Masks carry no length of their own: each takes the same number of bytes, found from the
    // sprite's size. With m at 0 this asks for nothing, whatever the size says.
    in_.Need(at, maskBytes * m);
    for (uint32_t i = 0; i < m; i++) json_object_array_add(masks, Mask(at + maskBytes * i, width, height));
    return Give(o);
  });
}

json_object* Reader::Bgnd(const ChunkInfo& c) {
  return List(c.offset, "BGND", [&](uint32_t off, const std::string&) {
    in_.Need(off, 20);
    json_object* o = Hold(json_object_new_object());
    json_object_object_add(o, "name", in_.StrJson(in_.U32(off)));
    json_object_object_add(o, "transparent", J_Word(in_.U32(off + 4ull)));
    json_object_object_add(o, "smooth", J_Word(in_.U32(off + 8ull)));
    json_object_object_add(o, "preload", J_Word(in_.U32(off + 12ull)));
    // A background stores the offset of its texture-page item; the description gets the index, or
    // null for offset 0.
    json_object_object_add(o, "tpag", TpagRef(in_.U32(off + 16ull)));
    return Give(o);
  });
}

json_object* Reader::Path(const ChunkInfo& c) {
  return List(c.offset, "PATH", [&](uint32_t off, const std::string&) {
    in_.Need(off, 20);
    json_object* o = Hold(json_object_new_object());
    json_object_object_add(o, "name", in_.StrJson(in_.U32(off)));
    json_object_object_add(o, "kind", J_Int(in_.I32(off + 4ull)));
    json_object_object_add(o, "closed", J_Word(in_.U32(off + 8ull)));
    json_object_object_add(o, "precision", J_Int(in_.I32(off + 12ull)));
    uint32_t m = in_.U32(off + 16ull);
    // A point is three floats, 12 bytes, and the points follow the five fixed words without an
    // offset table.
    in_.Need(off + 20ull, 12ull * m);
    json_object* pts = json_object_new_array();
    json_object_object_add(o, "points", pts);
    for (uint32_t i = 0; i < m; i++) {
      json_object* p = json_object_new_array();
      json_object_array_add(pts, p);
      for (int k = 0; k < 3; k++) json_object_array_add(p, J_Float(in_.U32(off + 20ull + 12ull * i + 4ull * k)));
    }
    return Give(o);
  });
}

json_object* Reader::Scpt(const ChunkInfo& c) {
  return List(c.offset, "SCPT", [&](uint32_t off, const std::string&) {
    json_object* o = Hold(json_object_new_object());
    json_object_object_add(o, "name", in_.StrJson(in_.U32(off)));
    // Prepass has to have settled codeTexts_ by now, since it decides whether this word is read as
    // a string offset.
    CodeField(o, in_.U32(off + 4ull));
    return Give(o);
  });
}

json_object* Reader::Shdr(const ChunkInfo& c) {
  return List(c.offset, "SHDR", [&](uint32_t off, const std::string&) {
    in_.Need(off, 44);
    json_object* o = Hold(json_object_new_object());
    json_object_object_add(o, "name", in_.StrJson(in_.U32(off)));
    json_object_object_add(o, "type", J_Int(in_.I32(off + 4ull)));
    json_object* src = json_object_new_array();
    json_object_object_add(o, "sources", src);
    // The eight source offsets fill +8 to +39, which puts the attribute count at +40. Missing
    // sources become null, so the array has eight places in all cases.
    for (size_t i = 0; i < kShaderSources; i++) json_object_array_add(src, in_.StrJson(in_.U32(off + 8ull + 4 * i)));
    uint32_t n = in_.U32(off + 40ull);
    in_.Need(off + 44ull, 4ull * n);
    json_object* attrs = json_object_new_array();
    json_object_object_add(o, "attributes", attrs);
    for (uint32_t i = 0; i < n; i++) json_object_array_add(attrs, in_.StrJson(in_.U32(off + 44ull + 4ull * i)));
    return Give(o);
  });
}

// --- FONT ---

json_object* Reader::Font(const ChunkInfo& c) {
  // The chunk holds a pointer list at its start and a table of 256 half words at its very end. The
  // minimum is therefore the table plus the list's count word.
  if (c.size < kCodePageBytes + 4) in_.Error("the font chunk is too small for its 512-byte code-page table");
  json_object* o = Hold(json_object_new_object());
  json_object_object_add(o, "fonts", List(c.offset, "FONT", [&](uint32_t off, const std::string& ctx) {
    in_.Need(off, 44);
    json_object* f = Hold(json_object_new_object());
    json_object_object_add(f, "name", in_.StrJson(in_.U32(off)));
    json_object_object_add(f, "face", in_.StrJson(in_.U32(off + 4ull)));
    json_object_object_add(f, "size", J_Int(in_.I32(off + 8ull)));
    json_object_object_add(f, "bold", J_Word(in_.U32(off + 12ull)));
    json_object_object_add(f, "italic", J_Word(in_.U32(off + 16ull)));
    // One word packs three values: the low half is the first character, the next byte the charset
    // and the top byte the antialias level plus 1. 0x02010020 gives first 32, charset 1 and
    // antialias 1.
    uint32_t range = in_.U32(off + 20ull);
    json_object_object_add(f, "first", J_Int(range & 0xFFFF));
    json_object_object_add(f, "charset", J_Int((range >> 16) & 0xFF));
    // A top byte of 0 leaves the key out, because subtracting 1 would otherwise wrap; a stored 1
    // is written as level 0.
    if (range >> 24) json_object_object_add(f, "antialias", J_Int((range >> 24) - 1));
    json_object_object_add(f, "last", J_Int(in_.I32(off + 24ull)));
    json_object_object_add(f, "tpag", TpagRef(in_.U32(off + 28ull)));
    json_object_object_add(f, "xscale", J_Float(in_.U32(off + 32ull)));
    json_object_object_add(f, "yscale", J_Float(in_.U32(off + 36ull)));
    json_object_object_add(f, "glyphs", List(off + 40ull, ctx + ".glyphs", [&](uint32_t g, const std::string&) {
      in_.Need(g, 14);
      json_object* a = Hold(json_object_new_array());
      for (int k = 0; k < 7; k++) {
        uint16_t v = in_.U16(g + 2ull * k);
        // Values 0 to 4 are unsigned and the last two signed, so 0xFFFF is 65535 in the first five
        // places but -1 in the sixth and seventh.
        json_object_array_add(a, J_Int(k >= 5 ? static_cast<int16_t>(v) : v));
      }
      return Give(a);
    }));
    return Give(f);
  }));
  // Counted back from the end of the chunk, so the table is found without knowing where the font
  // records stop. The size test at the top keeps this inside the chunk.
  const uint64_t table = static_cast<uint64_t>(c.offset) + c.size - kCodePageBytes;
  bool cp1252 = true, identity = true;
  const uint16_t* w = CodePage_Windows1252();
  json_object* arr = json_object_new_array();
  json_object_object_add(o, "code_page", arr);
  for (int i = 0; i < 256; i++) {
    uint16_t v = in_.U16(table + 2ull * i);
    cp1252 = cp1252 && v == w[i];
    identity = identity && v == i;
    json_object_array_add(arr, J_Int(v));
  }
  // Adding under the existing key replaces the full array and releases it. The two known tables
  // differ at byte 0x80, so at most one flag is still true; any other table stays written out in
  // full.
  if (cp1252 || identity) json_object_object_add(o, "code_page", J_Str(cp1252 ? "windows-1252" : "identity"));
  return Give(o);
}

// --- actions, TMLN, OBJT ---

// Reads an action list into owner: a single plain code action becomes "code"
// (and "text"), anything else "actions".
json_object* Reader::Actions(uint32_t off, json_object* owner) {
  std::string ctx = in_.Context();
  std::vector<uint32_t> offs = in_.List(off);
  // With code texts each action record has a sixteenth word, the offset of its text, so it takes
  // 64 bytes and not 60. A wrong codeTexts_ would therefore also move this check and the text
  // read.
  const uint64_t recordBytes = 4ull * (kActionWords + (codeTexts_ ? 1 : 0));
  struct A {
    uint32_t w[kActionWords + 1];
  };
  std::vector<A> actions;
  for (uint32_t a : offs) {
    // Not written as null as in other lists, because the short "code" form and the action objects
    // have no way to show an empty slot.
    if (a == 0) in_.Error("an action offset is 0");
    in_.Need(a, recordBytes);
    A x{};
    for (int k = 0; k < kActionWords + (codeTexts_ ? 1 : 0); k++) x.w[k] = in_.U32(a + 4ull * k);
    actions.push_back(x);
  }
  // True only if the short form loses nothing: library 1, id 603, kind 7, target -1 and no extra
  // word set. Word 8, the code number, may have any value since the short form stores it.
  auto plain = [&](const A& x) {
    if (x.w[0] != 1 || x.w[1] != 603 || x.w[2] != 7 || x.w[10] != 0xFFFFFFFFu) return false;
    for (int k = 0; k < kActionWords; k++)
      if (Action_IsExtraWord(k) && x.w[k]) return false;
    return true;
  };
  if (actions.size() == 1 && plain(actions[0])) {
    // With texts the code number is normally -1 and then says nothing, so it is written only when
    // it differs. Without texts it is written in all cases.
    if (!codeTexts_ || actions[0].w[8] != 0xFFFFFFFFu) json_object_object_add(owner, "code", J_Int(static_cast<int32_t>(actions[0].w[8])));
    if (codeTexts_) json_object_object_add(owner, "text", in_.StrJson(actions[0].w[kActionWords]));
    return owner;
  }
  json_object* list = json_object_new_array();
  json_object_object_add(owner, "actions", list);
  for (const A& x : actions) {
    json_object* a = json_object_new_object();
    json_object_array_add(list, a);
    json_object_object_add(a, "library", J_Int(static_cast<int32_t>(x.w[0])));
    json_object_object_add(a, "id", J_Int(static_cast<int32_t>(x.w[1])));
    json_object_object_add(a, "kind", J_Int(static_cast<int32_t>(x.w[2])));
    json_object_object_add(a, "code", J_Int(static_cast<int32_t>(x.w[8])));
    json_object_object_add(a, "target", J_Int(static_cast<int32_t>(x.w[10])));
    json_object* words = json_object_new_object();
    for (int k = 0; k < kActionWords; k++)
      if (Action_IsExtraWord(k) && x.w[k]) json_object_object_add(words, std::to_string(k).c_str(), J_Int(static_cast<int32_t>(x.w[k])));
    // An empty object never got a parent, so it has to be released here.
    if (json_object_object_length(words)) json_object_object_add(a, "words", words);
    else json_object_put(words);
    if (codeTexts_) json_object_object_add(a, "text", in_.StrJson(x.w[kActionWords]));
  }
  Ctx(ctx);
  return owner;
}

json_object* Reader::Tmln(const ChunkInfo& c) {
  return List(c.offset, "TMLN", [&](uint32_t off, const std::string& ctx) {
    json_object* o = Hold(json_object_new_object());
    json_object_object_add(o, "name", in_.StrJson(in_.U32(off)));
    uint32_t n = in_.U32(off + 4ull);
    // The moments are pairs of time and list offset from +8 on: moment 2 has its time at +24 and
    // its list offset at +28.
    in_.Need(off + 8ull, 8ull * n);
    json_object* moments = json_object_new_array();
    json_object_object_add(o, "moments", moments);
    for (uint32_t k = 0; k < n; k++) {
      Ctx(ctx + ".moments[" + std::to_string(k) + "]");
      json_object* m = json_object_new_object();
      json_object_array_add(moments, m);
      json_object_object_add(m, "time", J_Int(in_.I32(off + 8ull + 8ull * k)));
      uint32_t list = in_.U32(off + 12ull + 8ull * k);
      // A list with a count of 0 is allowed and gives an empty "actions" array; only a missing
      // list is refused.
      if (!list) in_.Error("a moment without an action list");
      Actions(list, m);
    }
    return Give(o);
  });
}

// The record changes length with the version and the number of physics points, so next carries the
// word index of the event list through the method. For version 13 with four points it goes from 20
// to 28, and the events start at off + 112.
json_object* Reader::Objt(const ChunkInfo& c) {
  return List(c.offset, "OBJT", [&](uint32_t off, const std::string& ctx) {
    json_object* o = Hold(json_object_new_object());
    // Counts in words from the start of the record, and each read is bounds-checked by U32.
    auto word = [&](uint64_t w) { return in_.U32(off + 4 * w); };
    json_object_object_add(o, "name", in_.StrJson(word(0)));
    json_object_object_add(o, "sprite", J_Int(static_cast<int32_t>(word(1))));
    json_object_object_add(o, "visible", J_Word(word(2)));
    json_object_object_add(o, "solid", J_Word(word(3)));
    json_object_object_add(o, "depth", J_Int(static_cast<int32_t>(word(4))));
    json_object_object_add(o, "persistent", J_Word(word(5)));
    json_object_object_add(o, "parent", J_Int(static_cast<int32_t>(word(6))));
    json_object_object_add(o, "mask", J_Int(static_cast<int32_t>(word(7))));
    uint64_t next = 8;
    if (version_ >= 6) {
      uint32_t p = word(16);
      // Words 17 to 19 exist from version 9 on; in versions 6 to 8 the points start directly after
      // their count in word 16.
      next = version_ >= 9 ? 20 : 17;
      in_.Need(off + 4 * next, 8ull * p);
      auto f = [&](float v) {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        return b;
      };
      // Compares bit patterns and not float values, so only an exact match with the defaults lets
      // the block be left out. Even a -0 in a field whose default is 0 would keep the block.
      bool dflt = word(8) == 0 && word(9) == 0 && word(10) == 0 && word(11) == f(kPhysDensity) &&
                  word(12) == f(kPhysRestitution) && word(13) == 0 && word(14) == f(kPhysLinearDamping) &&
                  word(15) == f(kPhysAngularDamping) && p == 0;
      if (version_ >= 9) dflt = dflt && word(17) == f(kPhysFriction) && word(18) == 1 && word(19) == 0;
      if (!dflt) {
        json_object* ph = json_object_new_object();
        json_object_object_add(o, "physics", ph);
        json_object_object_add(ph, "enabled", J_Word(word(8)));
        json_object_object_add(ph, "sensor", J_Word(word(9)));
        json_object_object_add(ph, "shape", J_Int(static_cast<int32_t>(word(10))));
        json_object_object_add(ph, "density", J_Float(word(11)));
        json_object_object_add(ph, "restitution", J_Float(word(12)));
        json_object_object_add(ph, "group", J_Int(static_cast<int32_t>(word(13))));
        json_object_object_add(ph, "linear_damping", J_Float(word(14)));
        json_object_object_add(ph, "angular_damping", J_Float(word(15)));
        if (version_ >= 9) {
          json_object_object_add(ph, "friction", J_Float(word(17)));
          json_object_object_add(ph, "awake", J_Word(word(18)));
          json_object_object_add(ph, "kinematic", J_Word(word(19)));
        }
        json_object* pts = json_object_new_array();
        json_object_object_add(ph, "points", pts);
        for (uint32_t i = 0; i < p; i++) {
          json_object* pt = json_object_new_array();
          json_object_array_add(pts, pt);
          json_object_array_add(pt, J_Float(word(next + 2 * i)));
          json_object_array_add(pt, J_Float(word(next + 2 * i + 1)));
        }
      }
      // Runs even when the block was left out of the description, as the event list comes after it
      // in the record either way.
      next += 2ull * p;
    }
    std::vector<uint32_t> kinds = in_.List(off + 4 * next);
    // The form with names needs exactly twelve lists, none of them missing. Any other shape is
    // written as an array, where the number of lists and the missing ones can still be seen.
    bool named = kinds.size() == static_cast<size_t>(kEventKinds) &&
                 std::find(kinds.begin(), kinds.end(), 0u) == kinds.end();
    json_object* events = named ? json_object_new_object() : json_object_new_array();
    json_object_object_add(o, "events", events);
    for (size_t k = 0; k < kinds.size(); k++) {
      std::string kctx = ctx + ".events." + (named ? Event_KindName(static_cast<int>(k)) : std::to_string(k));
      // Happens in the array form only, since named is false as soon as one offset is 0; events is
      // therefore an array here.
      if (!kinds[k]) {
        json_object_array_add(events, nullptr);
        continue;
      }
      json_object* list = List(kinds[k], kctx, [&](uint32_t e, const std::string&) {
        json_object* ev = Hold(json_object_new_object());
        json_object_object_add(ev, "sub", J_Int(static_cast<int32_t>(in_.U32(e))));
        // An event is its sub number followed directly by its action list, so the list's count is
        // at e + 4 and no offset is read. The event object itself becomes the owner that Actions
        // fills.
        return Give(Actions(e + 4, ev));
      });
      if (named) {
        // Empty kinds are dropped from the form with names, where an absent key already says that
        // the list is empty. The unused array has no parent and is released.
        if (json_object_array_length(list)) json_object_object_add(events, Event_KindName(static_cast<int>(k)), list);
        else json_object_put(list);
      } else {
        json_object_array_add(events, list);
      }
    }
    return Give(o);
  });
}

// --- ROOM ---

json_object* Reader::Room(const ChunkInfo& c) {
  return List(c.offset, "ROOM", [&](uint32_t off, const std::string& ctx) {
    // Covers the whole fixed record, the offsets of its four lists included; the lists themselves
    // are checked as they are read.
    in_.Need(off, kRoomRecordBytes);
    json_object* o = Hold(json_object_new_object());
    auto add = [&](const char* k, json_object* v) { json_object_object_add(o, k, v); };
    auto i32 = [&](uint64_t at) { return J_Int(in_.I32(off + at)); };
    add("name", in_.StrJson(in_.U32(off)));
    add("caption", in_.StrJson(in_.U32(off + 4ull)));
    add("width", i32(8));
    add("height", i32(12));
    add("speed", i32(16));
    add("persistent", J_Word(in_.U32(off + 20ull)));
    add("colour", J_Int(in_.U32(off + 24ull)));
    add("show_colour", J_Word(in_.U32(off + 28ull)));
    CodeField(o, in_.U32(off + 32ull));
    add("views_enabled", J_Word(in_.U32(off + 36ull)));
    add("physics", J_Word(in_.U32(off + 56ull)));
    json_object* res = json_object_new_array();
    add("reserved", res);
    for (int i = 0; i < 4; i++) json_object_array_add(res, J_Int(in_.I32(off + 60ull + 4 * i)));
    add("gravity_x", J_Float(in_.U32(off + 76ull)));
    add("gravity_y", J_Float(in_.U32(off + 80ull)));
    add("pixels_to_metres", J_Float(in_.U32(off + 84ull)));
    // Reads one of the four lists, whose entries are plain runs of words. names gives the key for
    // each word, floats the word numbers that hold floats, and codeWord the one that goes through
    // CodeField. names must have at least as many items as words.
    auto entries = [&](const char* key, size_t at, size_t words, const std::vector<const char*>& names,
                       const std::set<size_t>& floats, size_t codeWord) {
      uint32_t list = in_.U32(off + at);
      // Without a list the key is left out, while a list with no entries gives an empty array, so
      // the two cases stay distinct.
      if (!list) return;
      add(key, List(list, ctx + "." + key, [&](uint32_t e, const std::string&) {
        in_.Need(e, 4ull * words);
        json_object* x = Hold(json_object_new_object());
        for (size_t k = 0; k < words; k++) {
          uint32_t v = in_.U32(e + 4ull * k);
          // The code word is tested first, so its name in the table is not used: CodeField picks
          // "code" or "text" itself. Colours stay unsigned, 0xFFFFFFFF being 4294967295, where
          // other integers would show -1.
          if (k == codeWord) CodeField(x, v);
          else if (floats.count(k)) json_object_object_add(x, names[k], J_Float(v));
          else if (std::string(names[k]) == "colour") json_object_object_add(x, names[k], J_Int(v));
          else json_object_object_add(x, names[k], J_Int(static_cast<int32_t>(v)));
        }
        return Give(x);
      }));
    };
    // No word number reaches SIZE_MAX, so lists without a code field never match codeWord.
    const size_t none = SIZE_MAX;
    entries("backgrounds", kRoomBackgroundsAt, 10,
            {"visible", "foreground", "index", "x", "y", "htiled", "vtiled", "hspeed", "vspeed", "stretch"}, {}, none);
    entries("views", kRoomViewsAt, 14,
            {"visible", "xview", "yview", "wview", "hview", "xport", "yport", "wport", "hport", "hborder", "vborder",
             "hspeed", "vspeed", "object"},
            {}, none);
    entries("instances", kRoomInstancesAt, 9,
            {"x", "y", "object", "id", "code", "xscale", "yscale", "colour", "rotation"}, {5, 6, 8}, 4);
    entries("tiles", kRoomTilesAt, 12,
            {"x", "y", "background", "left", "top", "width", "height", "depth", "id", "xscale", "yscale", "colour"},
            {9, 10}, none);
    return Give(o);
  });
}

// --- DAFL, TPAG, CODE, VARI/FUNC, STRG, TXTR, AUDO ---

// Blobs of a pointer list end where the next one starts, or at the chunk's end.
std::vector<uint64_t> EndsOf(const std::vector<uint32_t>& offs, uint64_t chunkEnd) {
  // Sorts a copy so that the result stays in the order of offs, one end per entry.
  std::vector<uint32_t> sorted(offs);
  std::sort(sorted.begin(), sorted.end());
  std::vector<uint64_t> ends;
  for (uint32_t o : offs) {
    // upper_bound looks for a strictly larger offset, so entries sharing a blob get the same end
    // and not a length of 0. With offsets 100, 160, 100 and a chunk end of 200 the ends are 160,
    // 200, 160.
    auto it = std::upper_bound(sorted.begin(), sorted.end(), o);
    ends.push_back(it == sorted.end() ? chunkEnd : std::min<uint64_t>(*it, chunkEnd));
  }
  return ends;
}

json_object* Reader::Dafl(const ChunkInfo& c) {
  // Read without Reader::List, because an entry has no length of its own and its end depends on
  // the other offsets.
  std::vector<uint32_t> offs = in_.List(c.offset);
  const uint64_t end = static_cast<uint64_t>(c.offset) + c.size;
  std::vector<uint64_t> ends = EndsOf(offs, end);
  json_object* arr = Hold(json_object_new_array());
  for (size_t i = 0; i < offs.size(); i++) {
    if (!offs[i]) {
      json_object_array_add(arr, nullptr);
      continue;
    }
    Ctx("DAFL[" + std::to_string(i) + "]");
    // Also protects the length below: an offset past the chunk's end would be larger than its end
    // and the subtraction would wrap.
    if (offs[i] < c.offset || offs[i] > end) in_.Error("entry offset " + std::to_string(offs[i]) + " lies outside the chunk");
    json_object_array_add(arr, J_Blob(in_.Data() + offs[i], ends[i] - offs[i]));
  }
  return Give(arr);
}

json_object* Reader::Tpag(const ChunkInfo& c) {
  std::vector<uint32_t> offs = in_.List(c.offset);
  json_object* arr = Hold(json_object_new_array());
  for (size_t i = 0; i < offs.size(); i++) {
    Ctx("TPAG[" + std::to_string(i) + "]");
    // An item is named by its index, and other records cannot refer to offset 0, which TpagRef
    // reads as no item; an empty slot is therefore refused.
    if (!offs[i]) in_.Error("a texture-page item offset is 0");
    in_.Need(offs[i], 2 * kTpagFields);
    json_object* e = json_object_new_array();
    // The eleven half words are signed, so 0xFFFF is written as -1.
    for (size_t k = 0; k < kTpagFields; k++) json_object_array_add(e, J_Int(static_cast<int16_t>(in_.U16(offs[i] + 2 * k))));
    json_object_array_add(arr, e);
  }
  return Give(arr);
}

json_object* Reader::Code(const ChunkInfo& c) {
  return List(c.offset, "CODE", [&](uint32_t off, const std::string&) {
    json_object* o = Hold(json_object_new_object());
    json_object_object_add(o, "name", in_.StrJson(in_.U32(off)));
    uint32_t len = in_.U32(off + 4ull);
    // Has to pass before the blob is made, since J_Blob reads through the raw pointer without a
    // check.
    in_.Need(off + 8ull, len);
    json_object_object_add(o, "bytecode", J_Blob(in_.Data() + off + 8, len));
    return Give(o);
  });
}

// Follows the chains that link the uses of a variable or function. A record holds a name, a count
// and the file position of the first use; each use stores the distance to the next one in its
// operand, 4 bytes after its start. The description lists each use as a code number and a byte
// offset inside that code.
json_object* Reader::Links(const ChunkInfo& c, bool isVari) {
  const char* tag = isVari ? "VARI" : "FUNC";
  if (c.size % 12 != 0) in_.Error(std::string("the ") + tag + " chunk's size " + std::to_string(c.size) + " is not a multiple of 12");
  uint64_t totalCode = 0;
  for (const auto& s : code_)
    if (s) totalCode += s->length;
  json_object* arr = Hold(json_object_new_array());
  for (uint32_t r = 0; r < c.size / 12; r++) {
    Ctx(std::string(tag) + "[" + std::to_string(r) + "]");
    uint64_t at = c.offset + 12ull * r;
    json_object* o = json_object_new_object();
    json_object_array_add(arr, o);
    json_object_object_add(o, "name", in_.StrJson(in_.U32(at)));
    uint32_t count = in_.U32(at + 4);
    int64_t pos = in_.U32(at + 8);
    // Each use takes at least 8 bytes of code, so 40 bytes of code allow five at most. The test
    // limits the walk before it starts.
    if (count > totalCode / 8) in_.Error(std::to_string(count) + " occurrences cannot fit in the code entries");
    json_object* occ = json_object_new_array();
    json_object_object_add(o, "occurrences", occ);
    std::set<int64_t> seen;
    for (uint32_t k = 0; k < count; k++) {
      // Looks for the entry that holds all 8 bytes of the use. Prepass has checked the spans
      // against the file, so the operand can be read afterwards.
      int found = -1;
      for (size_t ci = 0; ci < code_.size(); ci++)
        if (code_[ci] && pos >= code_[ci]->start && pos + 8 <= static_cast<int64_t>(code_[ci]->start) + code_[ci]->length) {
          found = static_cast<int>(ci);
          break;
        }
      if (found < 0) in_.Error("occurrence " + std::to_string(k) + " at " + std::to_string(pos) + " lies outside every code entry");
      // A chain that returns to an earlier position would list the same use again until the count
      // ran out.
      if (!seen.insert(pos).second) in_.Error("the occurrence chain loops back to " + std::to_string(pos));
      json_object* x = json_object_new_object();
      json_object_object_add(x, "code", J_Int(found));
      json_object_object_add(x, "at", J_Int(pos - code_[found]->start));
      json_object_array_add(occ, x);
      // The last operand is not followed, since no use comes after it; its value is ignored.
      if (k + 1 == count) break;
      uint32_t operand = in_.U32(static_cast<uint64_t>(pos) + 4);
      // For variables only the low 29 bits are the distance. Shifting left by 3 drops the top
      // three bits, and shifting back as signed restores the sign: 0xA0000010 gives 16 and
      // 0x1FFFFFF0 gives -16. Function operands use all 32 bits.
      int64_t d = isVari ? static_cast<int32_t>(operand << 3) >> 3 : static_cast<int32_t>(operand);
      // pos has 64 bits, so a jump back past the start of the file turns negative and fails the
      // search instead of wrapping.
      pos += d;
    }
  }
  return Give(arr);
}

json_object* Reader::Strg(const ChunkInfo& c) {
  std::vector<uint32_t> offs = in_.List(c.offset);
  json_object* arr = Hold(json_object_new_array());
  for (size_t i = 0; i < offs.size(); i++) {
    Ctx("STRG[" + std::to_string(i) + "]");
    // Str wants the offset of the text, 4 past the length word that the list points at; this keeps
    // the addition from wrapping.
    if (offs[i] > UINT32_MAX - 4) in_.Error("string entry offset out of range");
    json_object_array_add(arr, J_Str(in_.Str(offs[i] + 4)));
  }
  return Give(arr);
}

json_object* Reader::Txtr(const ChunkInfo& c) {
  std::vector<uint32_t> offs = in_.List(c.offset);
  const uint64_t end = static_cast<uint64_t>(c.offset) + c.size;
  // All image offsets are gathered before any record is converted, because the end of an image
  // that is not a PNG depends on where the next one starts.
  std::vector<uint32_t> images;
  for (size_t i = 0; i < offs.size(); i++) {
    Ctx("TXTR[" + std::to_string(i) + "]");
    if (offs[i]) images.push_back(in_.U32(offs[i] + 4ull));
  }
  json_object* arr = Hold(json_object_new_array());
  for (size_t i = 0; i < offs.size(); i++) {
    Ctx("TXTR[" + std::to_string(i) + "]");
    if (!offs[i]) {
      json_object_array_add(arr, nullptr);
      continue;
    }
    json_object* o = Hold(json_object_new_object());
    json_object_object_add(o, "flags", J_Int(static_cast<int32_t>(in_.U32(offs[i]))));
    uint32_t img = in_.U32(offs[i] + 4ull);
    json_object* blob = nullptr;
    if (img) {
      // A length of 0 still requires img to be at or before the end of the file, which keeps the
      // subtraction on the next line from wrapping.
      in_.Need(img, 0);
      size_t len = Png_Length(in_.Data() + img, in_.Size() - img);
      if (!len) {
        // img may equal the chunk's end, which gives an empty blob; beyond it the length below
        // would wrap.
        if (img < c.offset || img > end) in_.Error("the image at " + std::to_string(img) + " is not a PNG and lies outside the chunk");
        std::vector<uint64_t> ends = EndsOf(images, end);
        uint64_t stop = end;
        // images has no place for empty slots, so its indexes differ from those of offs, and the
        // end is looked up by value. Equal offsets have equal ends, so it does not matter which
        // match is used.
        for (size_t k = 0; k < images.size(); k++)
          if (images[k] == img) stop = ends[k];
        len = static_cast<size_t>(stop - img);
      }
      blob = J_Blob(in_.Data() + img, len);
    }
    json_object_object_add(o, "image", blob);
    json_object_array_add(arr, Give(o));
  }
  return Give(arr);
}

json_object* Reader::Audo(const ChunkInfo& c) {
  return List(c.offset, "AUDO", [&](uint32_t off, const std::string&) {
    // The bytes follow their length word directly, so unlike DAFL no end has to be worked out from
    // the neighbours.
    uint32_t len = in_.U32(off);
    in_.Need(off + 4ull, len);
    return J_Blob(in_.Data() + off + 4, len);
  });
}

}  // namespace

// Checks only the FORM header and the chunk headers, so it can succeed on a container whose
// records Container_Read refuses. chunks is replaced only on success.
bool Container_ListChunks(const uint8_t* data, size_t size, std::vector<ChunkInfo>& chunks, std::string& error) {
  try {
    chunks = ListChunks(In(data, size));
    return true;
  } catch (const Failure& f) {
    error = f.what();
  }
  return false;
}

// On success the caller owns the reference in desc and must release it with json_object_put; on
// failure it is null and error has the reason. chunks may be null and is set only on success.
bool Container_Read(const uint8_t* data, size_t size, const ReadOptions& options, json_object** desc,
                    std::vector<ChunkInfo>* chunks, std::string& error) {
  *desc = nullptr;
  try {
    Reader r(In(data, size), options);
    std::vector<ChunkInfo> list;
    *desc = r.Read(list);
    if (chunks) *chunks = std::move(list);
    return true;
  } catch (const Failure& f) {
    error = f.what();
  } catch (const std::bad_alloc&) {
    // Running out of memory is reported like bad input, since a container with many records can
    // lead to a large description.
    error = "out of memory";
  }
  return false;
}

bool Container_ReadToText(const uint8_t* data, size_t size, std::string& jsonText, std::string& error) {
  json_object* desc = nullptr;
  // The default options are used, and on failure there is no description to release.
  if (!Container_Read(data, size, ReadOptions{}, &desc, nullptr, error)) return false;
  // The returned text belongs to desc, so it is copied into jsonText before desc is released.
  jsonText = json_object_to_json_string_ext(desc, JSON_C_TO_STRING_PRETTY | JSON_C_TO_STRING_SPACED |
                                                      JSON_C_TO_STRING_NOSLASHESCAPE);
  jsonText += "\n";
  json_object_put(desc);
  return true;
}

}  // namespace container
