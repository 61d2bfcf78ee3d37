#include "AudioFixture.h"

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
  std::string in = dir.File("in.ogg"), out = dir.File("out.raw");
  testutil::WriteFile(in, ogg);
  int status = -1;
  testutil::RunCommand("oggdec -Q -R -b 16 -e 0 -s 1 -o " + testutil::ShellQuote(out) + " " + testutil::ShellQuote(in),
                       &status);
  return status == 0 ? testutil::ReadFile(out) : "";
}

}  // namespace audiotest
