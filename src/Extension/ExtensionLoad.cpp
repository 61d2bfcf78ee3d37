// Reading the EXTN chunk. The chunk is outside data: every word is read
// through a check that it lies inside the chunk, every count against the
// bytes that remain, every text against the container.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Core/Function.h"
#include "Extension/Extension.h"
#include "Extension/ExtensionState.h"
#include "Run/Chunks.h"

namespace {

// Call sites pass the base plus the function's own id as an int32_t, so an id may only be as large
// as leaves room for the base. With the base of 500000 this is 2147483647 - 500000 = 2146983647.
constexpr int32_t kLargestFunctionId = std::numeric_limits<int32_t>::max() - kExtensionIdBase;

// Bounds-checked reader over one chunk. Positions are offsets in the whole container, held in 64
// bits so that adding a field offset to a 32-bit record offset cannot wrap. It keeps a reference
// to the container, so the ChunkContext must outlive it.
class ExtnReader {
 public:
  explicit ExtnReader(const ChunkContext& ctx)
      : c_(ctx.container), begin_(ctx.chunk.offset), end_(uint64_t{ctx.chunk.offset} + ctx.chunk.size) {}

  bool Word(uint64_t at, uint32_t* out, const char* what) {
    // The test at > end_ must come before the subtraction, which is unsigned and would wrap. For a
    // chunk at 100 of 20 bytes, a word at 116 passes (120 - 116 = 4) and one at 117 fails.
    if (at < begin_ || at > end_ || end_ - at < 4 || !c_.ReadU32(at, out))
      return Fail(std::string(what) + " lies outside the chunk");
    return true;
  }
  bool Text(uint64_t at, std::string* out, const char* what) {
    uint32_t offset;
    if (!Word(at, &offset, what)) return false;
    // Only the word holding the offset must lie in the chunk; the text itself may be anywhere in
    // the container.
    if (!c_.ReadStringCopy(offset, out)) return Fail(std::string("the text of ") + what + " lies outside the container");
    return true;
  }
  // A count at `at` followed by that many words, all inside the chunk.
  bool List(uint64_t at, std::vector<uint32_t>* out, const char* what) {
    uint32_t n;
    if (!Word(at, &n, what)) return false;
    // Checked before the resize, so a damaged count cannot ask for a huge allocation. With 40
    // bytes left after the count, at most 10 words pass. The product is taken in 64 bits because
    // 0x40000000 * 4 would be 0 in 32.
    if (uint64_t{n} * 4 > end_ - (at + 4)) return Fail(std::string("the count of ") + what + " passes the chunk's end");
    out->resize(n);
    for (uint32_t i = 0; i < n; ++i)
      if (!Word(at + 4 + 4ull * i, &(*out)[i], what)) return false;
    return true;
  }
  // Keeps the first reason and returns false, so a caller can report and leave in one statement.
  bool Fail(const std::string& why) {
    if (error_.empty()) error_ = "EXTN: " + why;
    return false;
  }
  const std::string& Error() const { return error_; }

 private:
  const ContainerView& c_;
  uint64_t begin_, end_;
  std::string error_;
};

// Record layout in bytes: name 0, id 4, call kind 8, return type 12, external name 16, then the
// counted argument types from 20. The code and package members keep their defaults here.
bool ReadFunction(ExtnReader& r, uint32_t at, CExtensionFunction* f) {
  uint32_t id, call_kind, return_type, argc;
  if (!r.Text(at, &f->name, "a function's name") || !r.Word(at + 4ull, &id, "a function's id") ||
      !r.Word(at + 8ull, &call_kind, "a function's call kind") ||
      !r.Word(at + 12ull, &return_type, "a function's return type") ||
      !r.Text(at + 16ull, &f->external_name, "a function's external name"))
    return false;
  std::vector<uint32_t> types;
  if (!r.List(at + 20ull, &types, "a function's argument types")) return false;
  f->id = static_cast<int32_t>(id);
  if (f->id > kLargestFunctionId) return r.Fail("function " + f->name + " has an id beyond the call ids");
  f->call_kind = static_cast<int32_t>(call_kind);
  f->return_type = static_cast<int32_t>(return_type);
  argc = static_cast<uint32_t>(types.size());
  f->argc = static_cast<int32_t>(argc);
  // argc keeps the full declared count, but only the first 16 types are stored. A function with 3
  // arguments leaves entries 3 to 15 at their default of 2.
  for (size_t i = 0; i < types.size() && i < 16; ++i) f->arg_types[i] = static_cast<int32_t>(types[i]);
  return true;
}

bool ReadFile(ExtnReader& r, uint32_t at, CExtensionFile* file) {
  uint32_t kind;
  if (!r.Text(at, &file->file_name, "a file's name") || !r.Text(at + 4ull, &file->final_name, "a file's final name") ||
      !r.Text(at + 8ull, &file->init_name, "a file's initialisation name") ||
      !r.Word(at + 12ull, &kind, "a file's kind"))
    return false;
  file->kind = static_cast<int32_t>(kind);
  std::vector<uint32_t> list;
  if (!r.List(at + 16ull, &list, "a file's function list")) return false;
  file->functions.resize(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    // Unlike the package and file lists, where offset 0 marks a gap, a function list has no empty
    // places, so 0 fails the load.
    if (list[i] == 0) return r.Fail("file " + file->file_name + " lists a function at offset 0");
    if (!ReadFunction(r, list[i], &file->functions[i])) return false;
  }
  return true;
}

// The folder comes before the name in the record, the reverse of their order in CExtensionPackage.
bool ReadPackage(ExtnReader& r, uint32_t at, CExtensionPackage* package) {
  if (!r.Text(at, &package->folder, "a package's folder") || !r.Text(at + 4ull, &package->name, "a package's name"))
    return false;
  std::vector<uint32_t> list;
  if (!r.List(at + 8ull, &list, "a package's file list")) return false;
  package->files.resize(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    // A file record offset of 0 leaves an empty file in its place.
    if (list[i] != 0 && !ReadFile(r, list[i], &package->files[i])) return false;
  }
  return true;
}

}  // namespace

// Clears the previous packages and call table first, then walks the records from package to file
// to function. The first failure stops the walk and its reason goes to LoadGame_SetError. The
// declared external functions in the same state are not touched.
bool Extension_Load(const ChunkContext& ctx) {
  ExtensionState& s = Extension_State();
  s.packages.clear();
  s.calls.clear();
  s.largest_id = 0;
  s.prepared = false;
  ExtnReader r(ctx);
  std::vector<uint32_t> list;
  // Built aside and moved into the state only after the last record has been read, which is how a
  // failure halfway leaves no package behind.
  std::vector<std::unique_ptr<CExtensionPackage>> packages;
  bool ok = r.List(ctx.chunk.offset, &list, "the package list");
  if (ok) packages.resize(list.size());
  for (size_t i = 0; ok && i < list.size(); ++i) {
    // The entry stays null, so later packages keep their chunk positions; code walking the list
    // must test for null.
    if (list[i] == 0) continue;
    packages[i] = std::make_unique<CExtensionPackage>();
    ok = ReadPackage(r, list[i], packages[i].get());
  }
  if (!ok) {
    LoadGame_SetError(r.Error());
    return false;
  }
  s.packages = std::move(packages);
  return true;
}
