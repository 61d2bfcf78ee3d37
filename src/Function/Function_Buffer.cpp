/*
 * Provides the buffer built-ins that scripts call and adapts their loosely typed arguments to the
 * buffer objects. Most routines keep one order: store a default result, check the number and kinds
 * of the arguments against a short pattern, look the buffer up by its index, and only then call
 * the buffer's method. A failed check reports an error and leaves the default in place, so a
 * script still gets a defined value. Buffers are shared through a table and named by number; the
 * loading routines fill a new buffer first and enter it only once that has worked.
 */
#include "Function/Function_Buffer.h"

#include "Buffer/Buffer.h"
#include "Function/BuiltinArgs.h"

namespace {

// Argument kinds of a row: 'r' a real, 's' a string, '*' either (checked by the
// routine itself).
bool BufCheckArgs(int argc, const GameValue* args, const char* kinds, const char* prefix = "") {
  // The pattern's length is the number of arguments required, so pattern and count cannot
  // disagree. The count is compared before any argument is read, which keeps the loop inside both
  // the array and the pattern.
  int expected = 0;
  while (kinds[expected]) ++expected;
  if (argc != expected) {
    Builtin_ReportError(std::string(prefix) + "Illegal argument count");
    return false;
  }
  for (int i = 0; i < argc; ++i) {
    // A letter other than 'r' or '*' demands a string.
    bool ok = kinds[i] == '*' || (kinds[i] == 'r' ? args[i].IsReal() : args[i].IsString());
    if (!ok) {
      Builtin_ReportError(std::string(prefix) + "Illegal argument type");
      return false;
    }
  }
  return true;
}

// Numbers are cut towards zero here, so an index of 2.9 names buffer 2. The action library rounds
// its arguments instead.
int32_t BufInt(int argc, const GameValue* args, int i) { return Builtin_ArgTruncated(argc, args, i); }

// The buffer the argument names, or null after the report.
IBuffer* BufferArg(int argc, const GameValue* args, int i) {
  IBuffer* b = Buffer_Get(BufInt(argc, args, i));
  if (!b) Builtin_ReportError("Illegal Buffer Index");
  return b;
}

// Checks the arguments and finds the buffer of argument 0; the result is set to
// `initial` first.
IBuffer* BufPrepare(GameValue& result, double initial, int argc, const GameValue* args, const char* kinds) {
  // Because the result is stored before the checks, callers can simply stop on a null return. The
  // pattern must begin with 'r', since argument 0 is read as the index.
  Builtin_SetReal(result, initial);
  if (!BufCheckArgs(argc, args, kinds)) return nullptr;
  return BufferArg(argc, args, 0);
}

// Makes a string value that has no text, which is not the same as an empty string. The old value
// is freed first because the fields are then overwritten, so the result must be a valid value on
// entry.
void BufSetTextless(GameValue& result) {
  Value_Free(&result);
  result = GameValue{};
  result.kind = VALUE_STRING;
  result.str = nullptr;
}

BUILTIN_ROUTINE(F_BufferCreate) {
  Builtin_SetReal(result, -1);
  if (!BufCheckArgs(argc, args, "rrr", "buffer_create: ")) return;
  int32_t size = BufInt(argc, args, 0);
  int32_t kind = BufInt(argc, args, 1);
  int32_t alignment = BufInt(argc, args, 2);
  // A size of at least 1 and an alignment from 1 to 1024 are required before anything is made. The
  // kind is not checked here but handed to Buffer_Create.
  if (size < 1) return Builtin_ReportError("buffer_create: Illegal size");
  if (alignment < 1 || alignment > 1024) return Builtin_ReportError("buffer_create: Illegal alignment size");
  Builtin_SetReal(result, Buffer_Create(size, kind, alignment));
}

BUILTIN_ROUTINE(F_BufferDelete) {
  Builtin_SetReal(result, 0);
  if (!BufCheckArgs(argc, args, "r")) return;
  Buffer_Delete(BufInt(argc, args, 0));
}

BUILTIN_ROUTINE(F_BufferWrite) {
  IBuffer* b = BufPrepare(result, -1, argc, args, "rr*");
  if (!b) return;
  int32_t type = BufInt(argc, args, 1);
  // The pattern lets argument 2 be of either kind because the right one depends on the type in
  // argument 1. The string type needs a string and the others need a real, so this must be tested
  // before Write gets the value.
  bool fits = type == eBuffer_String ? args[2].IsString() : args[2].IsReal();
  if (!fits) return Builtin_ReportError("Wrong tdl type for buffer type");
  Builtin_SetReal(result, b->Write(type, &args[2]));
}

BUILTIN_ROUTINE(F_BufferRead) {
  IBuffer* b = BufPrepare(result, 0, argc, args, "rr");
  if (b) b->Read(BufInt(argc, args, 1), &result);
}

BUILTIN_ROUTINE(F_BufferPoke) {
  IBuffer* b = BufPrepare(result, 0, argc, args, "rrrr");
  // The pattern asks for a real value, so a string cannot be poked; buffer_write is the routine
  // that takes text.
  if (b) b->Poke(BufInt(argc, args, 1), BufInt(argc, args, 2), &args[3]);
}

BUILTIN_ROUTINE(F_BufferPeek) {
  IBuffer* b = BufPrepare(result, 0, argc, args, "rrr");
  if (b) b->Peek(BufInt(argc, args, 1), BufInt(argc, args, 2), &result);
}

BUILTIN_ROUTINE(F_BufferSeek) {
  IBuffer* b = BufPrepare(result, -1, argc, args, "rrr");
  if (b) Builtin_SetReal(result, b->Seek(BufInt(argc, args, 1), BufInt(argc, args, 2)));
}

BUILTIN_ROUTINE(F_BufferSave) {
  // A save that fails (the old file kept) gives -1 rather than success.
  IBuffer* b = BufPrepare(result, 0, argc, args, "rs");
  if (b && !b->Save(args[1].str, 0, -1)) Builtin_SetReal(result, -1);
}

BUILTIN_ROUTINE(F_BufferSaveExt) {
  IBuffer* b = BufPrepare(result, 0, argc, args, "rsrr");
  // A refused argument or an unknown index leaves the 0 set at the start, with its own error
  // reported. The -1 therefore stands only for a save that failed.
  if (b && !b->Save(args[1].str, BufInt(argc, args, 2), BufInt(argc, args, 3))) Builtin_SetReal(result, -1);
}

// A new default buffer filled by `fill`; entered into the table when that works.
template <typename Fill>
void BufLoadNew(GameValue& result, Fill fill) {
  // This function owns the buffer until Buffer_Add receives it, so a failed fill must delete it.
  // The result is not touched on failure; callers have to store -1 beforehand.
  auto* b = new Buffer_Standard();
  if (!fill(b)) {
    delete b;
    return Builtin_ReportError("Cannot load buffer file");
  }
  Builtin_SetReal(result, Buffer_Add(b));
}

BUILTIN_ROUTINE(F_BufferLoad) {
  Builtin_SetReal(result, -1);
  if (!BufCheckArgs(argc, args, "s")) return;
  BufLoadNew(result, [&](IBuffer* b) { return b->Load(args[0].str, 0, -1, 0); });
}

BUILTIN_ROUTINE(F_BufferLoadExt) {
  IBuffer* b = BufPrepare(result, 0, argc, args, "rsr");
  // This loads into a buffer that already exists, so its index stays the same and nothing is added
  // to the table. Argument 2 is handed on as the last parameter, where buffer_load passes 0.
  if (b) b->Load(args[1].str, 0, -1, BufInt(argc, args, 2));
}

BUILTIN_ROUTINE(F_BufferCopy) {
  Builtin_SetReal(result, 0);
  if (!BufCheckArgs(argc, args, "rrrrr")) return;
  int32_t source_index = BufInt(argc, args, 0);
  // The destination is argument 3, after the two numbers that belong to the source. Both buffers
  // are looked up before either is tested, so one message covers a bad index on either side.
  int32_t destination_index = BufInt(argc, args, 3);
  IBuffer* source = Buffer_Get(source_index);
  IBuffer* destination = Buffer_Get(destination_index);
  if (!source || !destination) return Builtin_ReportError("Illegal Source Buffer Index");
  // The pointers are compared, so a copy within one buffer is refused and CopyTo need not deal
  // with overlapping ranges here.
  if (source == destination) return Builtin_ReportError("Source and Destination buffers can't be the same");
  source->CopyTo(BufInt(argc, args, 1), BufInt(argc, args, 2), destination, BufInt(argc, args, 4));
}

BUILTIN_ROUTINE(F_BufferFill) {
  IBuffer* b = BufPrepare(result, 0, argc, args, "rrrrr");
  // Fill takes its parameters in another order than the script does: arguments 1, 4 and 2, then
  // the value from argument 3. Keep this in mind when changing either side.
  if (b) b->Fill(BufInt(argc, args, 1), BufInt(argc, args, 4), BufInt(argc, args, 2), &args[3], -1, true);
}

BUILTIN_ROUTINE(F_BufferGetSize) {
  IBuffer* b = BufPrepare(result, -1, argc, args, "r");
  if (b) Builtin_SetReal(result, b->size);
}

BUILTIN_ROUTINE(F_BufferTell) {
  IBuffer* b = BufPrepare(result, -1, argc, args, "r");
  if (b) Builtin_SetReal(result, b->position);
}

BUILTIN_ROUTINE(F_BufferResize) {
  IBuffer* b = BufPrepare(result, 0, argc, args, "rr");
  if (b) b->Resize(BufInt(argc, args, 1));
}

BUILTIN_ROUTINE(F_BufferMD5) {
  // The default here is a string without text, so BufPrepare, which stores a real, cannot be used.
  // The check and the lookup are therefore made separately, as in buffer_sha1.
  BufSetTextless(result);
  if (!BufCheckArgs(argc, args, "rrr")) return;
  if (IBuffer* b = BufferArg(argc, args, 0)) b->MD5(&result, BufInt(argc, args, 1), BufInt(argc, args, 2));
}

BUILTIN_ROUTINE(F_BufferSHA1) {
  BufSetTextless(result);
  if (!BufCheckArgs(argc, args, "rrr")) return;
  if (IBuffer* b = BufferArg(argc, args, 0)) b->SHA1(&result, BufInt(argc, args, 1), BufInt(argc, args, 2));
}

BUILTIN_ROUTINE(F_BufferBase64Encode) {
  IBuffer* b = BufPrepare(result, -1, argc, args, "rrr");
  if (b) b->Base64Encode(&result, BufInt(argc, args, 1), BufInt(argc, args, 2));
}

BUILTIN_ROUTINE(F_BufferBase64Decode) {
  Builtin_SetReal(result, -1);
  if (!BufCheckArgs(argc, args, "s")) return;
  // Decoding makes a new buffer through the same helper as buffer_load, so a failure gives the
  // same message and the result stays -1. The lambda may capture by reference because it runs
  // before the helper returns.
  BufLoadNew(result, [&](IBuffer* b) { return b->Base64Decode(args[0].str, 0, -1); });
}

BUILTIN_ROUTINE(F_BufferBase64DecodeExt) {
  IBuffer* b = BufPrepare(result, 0, argc, args, "rsr");
  if (b) b->Base64Decode(args[1].str, BufInt(argc, args, 2), -1);
}

BUILTIN_ROUTINE(F_BufferSizeof) {
  Builtin_SetReal(result, -1);
  if (!BufCheckArgs(argc, args, "r")) return;
  Builtin_SetReal(result, Buffer_TypeSize(BufInt(argc, args, 0)));
}

BUILTIN_ROUTINE(F_BufferGetSurface) {
  Builtin_SetReal(result, -1);
  Builtin_ReportError("Error in buffer_get_surface(): Not yet implemented.");
}

BUILTIN_ROUTINE(F_BufferSetSurface) {
  Builtin_SetReal(result, -1);
  Builtin_ReportError("Error in buffer_set_surface(): Not yet implemented.");
}

// The number in each row is the argument count. For the routines that check their arguments it
// must match the length of their pattern, as with buffer_fill, where 5 goes with "rrrrr"; change
// both together.
const BuiltinEntry kBufferRows[] = {
    {"buffer_create", F_BufferCreate, 3},
    {"buffer_delete", F_BufferDelete, 1},
    {"buffer_write", F_BufferWrite, 3},
    {"buffer_read", F_BufferRead, 2},
    {"buffer_poke", F_BufferPoke, 4},
    {"buffer_peek", F_BufferPeek, 3},
    {"buffer_seek", F_BufferSeek, 3},
    {"buffer_save", F_BufferSave, 2},
    {"buffer_save_ext", F_BufferSaveExt, 4},
    {"buffer_load", F_BufferLoad, 1},
    {"buffer_load_ext", F_BufferLoadExt, 3},
    {"buffer_copy", F_BufferCopy, 5},
    {"buffer_fill", F_BufferFill, 5},
    {"buffer_get_size", F_BufferGetSize, 1},
    {"buffer_tell", F_BufferTell, 1},
    {"buffer_resize", F_BufferResize, 2},
    {"buffer_md5", F_BufferMD5, 3},
    {"buffer_sha1", F_BufferSHA1, 3},
    {"buffer_base64_encode", F_BufferBase64Encode, 3},
    {"buffer_base64_decode", F_BufferBase64Decode, 1},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
    {"buffer_sizeof", F_BufferSizeof, 1},
    {"buffer_get_surface", F_BufferGetSurface, 5},
    {"buffer_set_surface", F_BufferSetSurface, 5},
};

}  // namespace

void InitBufferFunctions() { Builtin_RegisterTable(kBufferRows); }
