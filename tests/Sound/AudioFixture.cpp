/*
 * Builds audio test data: tones made and encoded by command-line tools, a silent WAV image in
 * memory, and a small container with a sound list and an entry list. The tool helpers work through
 * files in the caller's directory and return an empty string when a command fails. The container
 * writes strings, records and entries first and the lists last, since the lists hold offsets to
 * them; Read then passes both chunks to the legacy readers.
 */
#include "AudioFixture.h"

#include <cstring>

#include "Run/Chunks.h"
#include "Sound/Sound_Legacy.h"

namespace audiotest {

std::string MakeOgg(const testutil::TempDir& dir, const std::string& name, double seconds, int hz, int channels,
                    int rate) {
  std::string wav = dir.File(name + ".wav"), ogg = dir.File(name + ".ogg");
  int status = -1;
  testutil::RunCommand("sox -q -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 " +
                           testutil::ShellQuote(wav) + " synth " + std::to_string(seconds) + " sine " +
                           std::to_string(hz) + " vol 0.5",
                       &status);
  if (status != 0) return "";
  testutil::RunCommand("oggenc -Q -o " + testutil::ShellQuote(ogg) + " " + testutil::ShellQuote(wav), &status);
  if (status != 0) return "";
  return testutil::ReadFile(ogg);
}

std::string OggdecPcm(const testutil::TempDir& dir, const std::string& ogg) {
  // The file names are fixed, so a second call in the same directory overwrites the first one's
  // files.
  std::string in = dir.File("in.ogg"), out = dir.File("out.raw");
  testutil::WriteFile(in, ogg);
  int status = -1;
  testutil::RunCommand("oggdec -Q -R -b 16 -e 0 -s 1 -o " + testutil::ShellQuote(out) + " " + testutil::ShellQuote(in),
                       &status);
  return status == 0 ? testutil::ReadFile(out) : "";
}


std::string MakeMp3(const testutil::TempDir& dir, const std::string& name, double seconds, int hz, int channels) {
  std::string wav = dir.File(name + ".wav"), mp3 = dir.File(name + ".mp3");
  int status = -1;
  testutil::RunCommand("sox -q -n -r 44100 -c " + std::to_string(channels) + " -b 16 " + testutil::ShellQuote(wav) +
                           " synth " + std::to_string(seconds) + " sine " + std::to_string(hz) + " vol 0.5",
                       &status);
  if (status != 0) return "";
  testutil::RunCommand("lame --quiet -b 128 " + testutil::ShellQuote(wav) + " " + testutil::ShellQuote(mp3), &status);
  // Gives the path, not the bytes as MakeOgg does, so the file in dir must still exist when it is
  // used.
  return status == 0 ? mp3 : "";
}

std::string Wav(int32_t samples) {
  std::string w;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) w += static_cast<char>(v >> (8 * i));
  };
  auto u16 = [&](uint16_t v) {
    w += static_cast<char>(v & 0xFF);
    w += static_cast<char>(v >> 8);
  };
  uint32_t bytes = static_cast<uint32_t>(samples) * 2;
  w += "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 44 of header less 8 is 36. For 100 samples the
  // data is 200 bytes and this field 236.
  u32(36 + bytes);
  w += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(44100);
  u32(88200);
  u16(2);
  u16(16);
  w += "data";
  u32(bytes);
  w.append(bytes, '\0');
  return w;
}

LegacyContainer::LegacyContainer(const std::vector<Record>& records, const std::vector<std::string>& entries) {
  // Keeps offset 0 free, because Str uses 0 for a null string.
  bytes_.assign(8, 0);
  std::vector<uint32_t> offsets;
  for (const Record& r : records) {
    // Strings are written before the record's offset is taken, so the record's nine words stay
    // together.
    uint32_t name = Str(r.name), ext = Str(r.extension), file = Str(r.file);
    offsets.push_back(Here());
    for (uint32_t w : {name, static_cast<uint32_t>(r.kind), ext, file, 0u}) U32(w);
    uint32_t v;
    // Stores the float's bits unchanged, not a rounded number.
    std::memcpy(&v, &r.volume, 4);
    for (uint32_t w : {v, 0u, r.preload, static_cast<uint32_t>(r.audio_index)}) U32(w);
  }
  std::vector<uint32_t> entry_offsets;
  for (const std::string& e : entries) {
    // Points at the length word, whereas Str returns the offset of the text after it.
    entry_offsets.push_back(Here());
    U32(static_cast<uint32_t>(e.size()));
    bytes_.insert(bytes_.end(), e.begin(), e.end());
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  sond_.offset = Here();
  U32(static_cast<uint32_t>(offsets.size()));
  for (uint32_t o : offsets) U32(o);
  sond_.size = Here() - sond_.offset;
  audo_.offset = Here();
  U32(static_cast<uint32_t>(entry_offsets.size()));
  for (uint32_t o : entry_offsets) U32(o);
  audo_.size = Here() - audo_.offset;
}

bool LegacyContainer::Read() {
  ContainerView view(bytes_.data(), bytes_.size());
  ChunkContext sond{view, sond_, 13}, audo{view, audo_, 13};
  // Sounds are read first; if that fails, the entries aren't read.
  return Sound_Init(sond) && Wave_Init(audo);
}

void LegacyContainer::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t LegacyContainer::Str(const char* s) {
  if (!s) return 0;
  U32(static_cast<uint32_t>(std::strlen(s)));
  uint32_t at = Here();
  bytes_.insert(bytes_.end(), s, s + std::strlen(s) + 1);
  while (bytes_.size() % 4) bytes_.push_back(0);
  return at;
}

}  // namespace audiotest
