// formdump: prints a data container's chunks and records for people, or with
// --json the description that rebuilds the same container (formwrite).
//   formdump [--json] [--code-texts|--code-indices] FILE
#include <json-c/json.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "libcontainer/ContainerReader.h"
#include "libcontainer/ContainerWriter.h"
#include "libtoolhelp/ToolHelp.h"

namespace {

// A copy of the value with blobs shown by their size.
json_object* Abbreviate(json_object* v) {
  // json-c represents a JSON null as a null pointer, so null passes through here and is printed as
  // "null" by PrintValue.
  if (v == nullptr) return nullptr;
  if (json_object_is_type(v, json_type_object)) {
    json_object* b64 = nullptr;
    // An object whose only member is "base64" counts as a blob; with any second member it is
    // copied like other objects.
    if (json_object_object_length(v) == 1 && json_object_object_get_ex(v, "base64", &b64)) {
      size_t chars = static_cast<size_t>(json_object_get_string_len(b64));
      std::string s = json_object_get_string(b64);
      // Each four base64 characters carry three bytes, less one for each closing '='. "QUI=" has 4
      // characters and one '=', so 4 / 4 * 3 - 1 gives "<2 bytes>". The size tests keep an empty
      // or one-character text from being read before its start.
      size_t pad = (!s.empty() && s.back() == '=') + (s.size() > 1 && s[s.size() - 2] == '=');
      return json_object_new_string(("<" + std::to_string(chars / 4 * 3 - pad) + " bytes>").c_str());
    }
    json_object* out = json_object_new_object();
    // Adding hands the reference over to the new object, so the copy is not released here.
    json_object_object_foreach(v, key, val) json_object_object_add(out, key, Abbreviate(val));
    return out;
  }
  if (json_object_is_type(v, json_type_array)) {
    json_object* out = json_object_new_array();
    for (size_t i = 0; i < json_object_array_length(v); i++)
      json_object_array_add(out, Abbreviate(json_object_array_get_idx(v, i)));
    return out;
  }
  // Other values are shared, not copied. The extra reference lets the caller release the result
  // the same way in every branch without touching the description.
  return json_object_get(v);
}

// The printed text belongs to the abbreviated copy, so the copy is released only after printf.
// Releasing null does nothing.
void PrintValue(const char* indent, const std::string& label, json_object* v) {
  json_object* a = Abbreviate(v);
  std::printf("%s%s%s\n", indent, label.c_str(), a ? json_object_to_json_string_ext(a, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE) : "null");
  json_object_put(a);
}

// Arrays print one numbered line per entry, objects one line per member.
void PrintChunk(const std::string& tag, json_object* v) {
  if (v == nullptr) {
    std::printf("  (empty)\n");
    return;
  }
  if (json_object_is_type(v, json_type_array)) {
    size_t n = json_object_array_length(v);
    std::printf("  %zu entries\n", n);
    for (size_t i = 0; i < n; i++) PrintValue("  ", "[" + std::to_string(i) + "] ", json_object_array_get_idx(v, i));
    return;
  }
  // The font list sits one level down, beside the code page. The nested call passes an empty tag
  // so that it doesn't take this branch again.
  if (tag == "FONT") {
    json_object* fonts = nullptr;
    json_object_object_get_ex(v, "fonts", &fonts);
    PrintChunk("", fonts);
    json_object* cp = nullptr;
    json_object_object_get_ex(v, "code_page", &cp);
    PrintValue("  ", "code page: ", cp);
    return;
  }
  json_object_object_foreach(v, key, val) PrintValue("  ", std::string(key) + ": ", val);
}

}  // namespace

const char kUsage[] =
    "usage: formdump [--json] [--code-texts|--code-indices] FILE\n"
    "Prints the data container FILE's chunks and records for people.\n"
    "  --json          print the description that rebuilds the same container\n"
    "                  (formwrite reads it)\n"
    "  --code-texts    code fields hold offsets of source texts\n"
    "  --code-indices  code fields hold code indices (without either, the file\n"
    "                  decides)\n";

// Exits with 2 for a bad command line, 1 when the file can't be loaded or read, and 0 otherwise.
int main(int argc, char** argv) {
  if (toolhelp::Asked(argc, argv)) return toolhelp::Print(kUsage);
  bool json = false;
  container::ReadOptions opt;
  const char* file = nullptr;
  bool usage = false;
  for (int i = 1; i < argc; i++) {
    // Of the two code options the last one given wins; a second file name or an unknown option
    // leads to the usage text.
    if (!std::strcmp(argv[i], "--json")) json = true;
    else if (!std::strcmp(argv[i], "--code-texts")) opt.codeTexts = 1;
    else if (!std::strcmp(argv[i], "--code-indices")) opt.codeTexts = 0;
    else if (!file && argv[i][0] != '-') file = argv[i];
    else usage = true;
  }
  if (!file || usage) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!container::Container_LoadFile(file, bytes, error)) {
    std::fprintf(stderr, "formdump: %s\n", error.c_str());
    return 1;
  }
  json_object* desc = nullptr;
  std::vector<container::ChunkInfo> chunks;
  if (!container::Container_Read(bytes.data(), bytes.size(), opt, &desc, &chunks, error)) {
    std::fprintf(stderr, "formdump: %s: %s\n", file, error.c_str());
    return 1;
  }
  if (json) {
    std::fputs(json_object_to_json_string_ext(desc, JSON_C_TO_STRING_PRETTY | JSON_C_TO_STRING_SPACED |
                                                        JSON_C_TO_STRING_NOSLASHESCAPE),
               stdout);
    std::fputs("\n", stdout);
  } else {
    std::printf("FORM: %zu bytes, %zu chunks\n", bytes.size(), chunks.size());
    // Offsets point at a chunk's data; taking off the 8 bytes of tag and size gives where its
    // header starts, so data at 16 is listed at 8.
    for (const container::ChunkInfo& c : chunks)
      std::printf("  %-4s at %10u  size %10u\n", c.tag.c_str(), c.offset - 8, c.size);
    for (const container::ChunkInfo& c : chunks) {
      // The description keeps these variants under the GEN8 key, while the heading shows the tag
      // found in the file.
      std::string key = (c.tag == "GEN7" || c.tag == "GENL") ? "GEN8" : c.tag;
      json_object* v = nullptr;
      std::printf("\n%s (%u bytes)\n", c.tag.c_str(), c.size);
      // A key that is present with a null value passes this test and prints as "(empty)"; only an
      // absent key ends up here.
      if (!json_object_object_get_ex(desc, key.c_str(), &v)) {
        std::printf("  (not a chunk of the fixed order)\n");
        continue;
      }
      PrintChunk(key, v);
    }
  }
  json_object_put(desc);
  return 0;
}
