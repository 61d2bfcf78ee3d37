// Reading a ROOM record from the container into an owned RoomRecord. Every
// offset, list and string is checked against the container before it is read.
#include <string>

#include "Core/Code.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"

namespace {

constexpr uint32_t kRecordWordsOld = 14;  // up to the tile list (format version below 6)
constexpr uint32_t kRecordWords = 22;     // with physics and gravity
constexpr uint32_t kBackgroundWords = 10;
constexpr uint32_t kViewWords = 14;
constexpr uint32_t kInstanceWords = 9;
constexpr uint32_t kTileWords = 12;

struct Reader {
  const ContainerView& view;
  std::string* error;

  bool Fail(const std::string& text) {
    *error = text;
    return false;
  }
  // The words of an entry at offset; false when they do not all lie inside.
  bool Words(uint32_t offset, uint32_t count, int32_t* out) {
    // The count is widened to 64 bits before it is multiplied, so the byte length cannot wrap. The
    // whole range is checked once here, which is why the results of the single reads below are not
    // looked at.
    if (!view.Contains(offset, uint64_t{count} * 4)) return false;
    for (uint32_t i = 0; i < count; ++i) view.ReadI32(uint64_t{offset} + i * 4ull, &out[i]);
    return true;
  }
  // The word holds a float's bit pattern, not a number to convert: 0x3F800000 gives 1.0f. Copying
  // the bytes avoids reading an integer through a float pointer.
  float Float(int32_t word) {
    float f;
    static_assert(sizeof f == sizeof word);
    __builtin_memcpy(&f, &word, sizeof f);
    return f;
  }
  // A pointer list; offset 0 is an empty list.
  bool List(uint32_t offset, const char* what, std::vector<uint32_t>* out) {
    // RoomRecord_Read passes the same vector for its four lists, so a zero offset must not leave
    // the previous list's entries in it.
    out->clear();
    if (offset == 0) return true;
    if (!view.ReadPointerList(offset, out)) return Fail(std::string("the ") + what + " list lies outside the container");
    return true;
  }
};

// A code word: a code index, or (text games) the offset of the code's text.
bool ReadCodeText(Reader& r, int32_t word, std::string* text) {
  text->clear();
  // Both 0 and -1 stand for no code: the text stays empty and the read succeeds.
  if (word == 0 || word == -1) return true;
  return r.view.ReadStringCopy(static_cast<uint32_t>(word), text);
}

}  // namespace

// The body runs before the members are destroyed, so the codes go while the texts they point into
// still exist. Entries without a code hold null, which delete ignores.
RoomRecord::~RoomRecord() {
  delete code;
  for (RoomInstanceEntry& e : instances) delete e.code;
  for (CCode* c : retired) delete c;
}

// Fills the record step by step and stops at the first misfit, leaving in it whatever was read so
// far; the caller must then drop it, as Room_Load does. The lists are appended to, so the record
// passed in must be new.
bool RoomRecord_Read(const ContainerView& view, uint32_t offset, int32_t version, bool text_code,
                     RoomRecord* out, std::string* error) {
  Reader r{view, error};
  const uint32_t words = version >= 6 ? kRecordWords : kRecordWordsOld;
  // Sized for the longer layout; a version below 6 fills only words 0 to 13, so words from 14 on
  // are used only under the version test.
  int32_t w[kRecordWords] = {};
  if (!r.Words(offset, words, w)) return r.Fail("the record lies outside the container");
  if (!view.ReadStringCopy(static_cast<uint32_t>(w[0]), &out->name))
    return r.Fail("the name lies outside the container");
  out->has_caption = w[1] != 0;
  if (!view.ReadStringCopy(static_cast<uint32_t>(w[1]), &out->caption))
    return r.Fail("the caption lies outside the container");
  out->width = w[2];
  out->height = w[3];
  out->speed = w[4];
  out->persistent = w[5];
  out->colour = static_cast<uint32_t>(w[6]);
  out->show_colour = w[7];
  out->code_word = w[8];
  out->flags = w[9];
  if (version >= 6) {
    out->physics = w[14];
    out->gravity_x = r.Float(w[19]);
    out->gravity_y = r.Float(w[20]);
    out->pixels_to_metres = r.Float(w[21]);
  }
  // Only a text game's word is an offset; in other games it is a code index and must not be
  // followed into the container.
  if (text_code && !ReadCodeText(r, out->code_word, &out->code_text))
    return r.Fail("the creation code text lies outside the container");

  std::vector<uint32_t> list;
  if (!r.List(static_cast<uint32_t>(w[10]), "background", &list)) return false;
  for (uint32_t entry : list) {
    RoomBackgroundEntry b;
    int32_t e[kBackgroundWords];
    // A zero entry still adds a default background, so later ones keep their slot: offsets {0,
    // 500} put the entry at 500 in slot 1. Views below work the same way.
    if (entry != 0) {
      if (!r.Words(entry, kBackgroundWords, e)) return r.Fail("a background entry lies outside the container");
      b = {e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9]};
    }
    out->backgrounds.push_back(b);
  }
  if (!r.List(static_cast<uint32_t>(w[11]), "view", &list)) return false;
  for (uint32_t entry : list) {
    RoomViewEntry v;
    int32_t e[kViewWords];
    if (entry != 0) {
      if (!r.Words(entry, kViewWords, e)) return r.Fail("a view entry lies outside the container");
      v = {e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12], e[13]};
    }
    out->views.push_back(v);
  }
  if (!r.List(static_cast<uint32_t>(w[12]), "instance", &list)) return false;
  for (uint32_t entry : list) {
    if (entry == 0) continue;  // an empty slot makes no instance
    int32_t e[kInstanceWords];
    if (!r.Words(entry, kInstanceWords, e)) return r.Fail("an instance entry lies outside the container");
    RoomInstanceEntry i;
    i.x = e[0];
    i.y = e[1];
    i.object_index = e[2];
    i.id = e[3];
    i.code_word = e[4];
    i.xscale = r.Float(e[5]);
    i.yscale = r.Float(e[6]);
    i.colour = static_cast<uint32_t>(e[7]);
    i.rotation = r.Float(e[8]);
    std::string text;
    if (text_code && !ReadCodeText(r, i.code_word, &text))
      return r.Fail("an instance's creation code text lies outside the container");
    out->instances.push_back(i);
    // A text is added for each kept instance, empty or not, so instances[k] and instance_texts[k]
    // belong together even after skipped slots.
    out->instance_texts.push_back(std::make_unique<std::string>(std::move(text)));
  }
  if (!r.List(static_cast<uint32_t>(w[13]), "tile", &list)) return false;
  for (uint32_t entry : list) {
    if (entry == 0) continue;
    int32_t e[kTileWords];
    if (!r.Words(entry, kTileWords, e)) return r.Fail("a tile entry lies outside the container");
    RoomTileEntry t;
    t.x = e[0];
    t.y = e[1];
    t.background = e[2];
    t.left = e[3];
    t.top = e[4];
    t.width = e[5];
    t.height = e[6];
    t.depth = e[7];
    t.id = e[8];
    t.xscale = r.Float(e[9]);
    t.yscale = r.Float(e[10]);
    t.colour = static_cast<uint32_t>(e[11]);
    out->tiles.push_back(t);
  }

  // The code objects, made once the texts no longer move.
  if (text_code) {
    // Nothing from here on returns false, so a refused record holds no codes. An empty text leaves
    // the pointer null.
    if (!out->code_text.empty()) out->code = new CCode(out->code_text.c_str(), false);
    for (size_t k = 0; k < out->instances.size(); ++k)
      if (!out->instance_texts[k]->empty())
        out->instances[k].code = new CCode(out->instance_texts[k]->c_str(), false);
  } else {
    // Index 0 is a real code here, unlike word 0 in a text game; only negative words mean none.
    if (out->code_word >= 0) out->code = new CCode(out->code_word, false);
    for (RoomInstanceEntry& i : out->instances)
      if (i.code_word >= 0) i.code = new CCode(i.code_word, false);
  }
  return true;
}
