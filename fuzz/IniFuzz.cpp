// libFuzzer target for the ini reader and writer: a text is read, changed by a
// run of writes and deletions with arbitrary names and values, written, and the
// text read back. What was written must come back: the same sections and keys,
// each value whole unless it holds a line end (which the format cannot keep).
// Reading puts each section and key at the head of its list, so a read of a
// written text holds the lists reversed, and a second round trip gives the first
// text again.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "Base/IniFile.h"
#include "FuzzReset.h"

namespace {

// Writes to this section are the writer's flush command, never stored.
const char kCommandSection[] = "SYSTEM_COMMAND";

[[noreturn]] void Fail(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "ini round trip: %s\n  before: [%s]\n  after:  [%s]\n", what, a.c_str(), b.c_str());
  std::abort();
}

bool KeepsWhole(const std::string& value) { return value.find_first_of("\r\n") == std::string::npos; }

// `after` is `before` written and read back: every list in reverse.
void Compare(const IniFile& before, const IniFile& after) {
  auto s = before.sections().begin();
  auto t = after.sections().rbegin();
  for (; s != before.sections().end() && t != after.sections().rend(); ++s, ++t) {
    if (s->name != t->name) Fail("section name", s->name, t->name);
    auto e = s->entries.begin();
    auto f = t->entries.rbegin();
    for (; e != s->entries.end() && f != t->entries.rend(); ++e, ++f) {
      if (e->key != f->key) Fail("key", e->key, f->key);
      if (KeepsWhole(e->value) && e->value != f->value) Fail("value", e->value, f->value);
    }
    if (e != s->entries.end() || f != t->entries.rend())
      Fail("entry count in section", s->name, std::to_string(std::distance(s->entries.begin(), s->entries.end())) +
                                                   " vs " +
                                                   std::to_string(std::distance(t->entries.begin(), t->entries.end())));
  }
  if (s != before.sections().end() || t != after.sections().rend())
    Fail("section count", std::to_string(before.sections().size()), std::to_string(after.sections().size()));
}

// The script's text as the calls see it: up to its first zero byte.
std::string Text(FuzzedDataProvider& in, size_t max) {
  std::string s = in.ConsumeRandomLengthString(max);
  s.resize(std::strlen(s.c_str()));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  IniFile ini;
  ini.LoadFromString(Text(in, 4096).c_str());
  while (in.remaining_bytes() > 0) {
    const uint8_t op = in.ConsumeIntegralInRange<uint8_t>(0, 3);
    const std::string section = Text(in, 64);
    const std::string key = Text(in, 64);
    if (op <= 1) {
      const std::string value = Text(in, 128);
      const bool stored = ini.WriteString(section.c_str(), key.c_str(), value.c_str());
      if (stored && section != kCommandSection) {
        const char* back = ini.ReadString(section.c_str(), key.c_str(), nullptr);
        if (!back || value != back) Fail("write then read", value, back ? back : "(missing)");
      }
    } else if (op == 2) {
      ini.DeleteKey(section.c_str(), key.c_str());
    } else {
      ini.DeleteSection(section.c_str());
    }
  }
  const std::string text = ini.Write();
  IniFile reread;
  reread.LoadFromString(text.c_str());
  Compare(ini, reread);
  IniFile twice;
  twice.LoadFromString(reread.Write().c_str());
  const std::string again = twice.Write();
  if (again != text) Fail("second round trip", text, again);
  return 0;
}
