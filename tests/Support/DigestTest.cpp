/*
 * Checks the MD5, SHA-1 and Base64 functions against Python's hashlib and base64, against fixed
 * digests, and against themselves when the input comes in pieces. Pattern makes the same bytes on
 * each run, so a length that fails will fail again. The comparison with Python passes the data
 * through a file in a temporary folder, so those cases need a working python3. The remaining tests
 * pin down padding, early ends of Base64 text and what a finished SHA-1 context still accepts.
 */
#include "Support/Digest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "TestUtil.h"

namespace {

// Bytes of every value, in an order that is not a plain count.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  // Unsigned arithmetic wraps, which the generator relies on. The byte is taken from bits 16 to 23
  // because the low bits of such a generator repeat quickly: the lowest one merely alternates.
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 16);
  }
  return s;
}

struct Reference {
  std::string md5, sha1, b64;
};

// python's hashlib and base64 on the file's bytes.
Reference PythonDigests(const std::string& path) {
  std::string out = testutil::RunCommand(
      "/usr/bin/python3 -c 'import sys,hashlib,base64; d=open(sys.argv[1],\"rb\").read(); "
      "print(hashlib.md5(d).hexdigest()); print(hashlib.sha1(d).hexdigest()); "
      "print(base64.b64encode(d).decode())' " +
      testutil::ShellQuote(path));
  // The script prints one value per line in this order. If it printed nothing, all three strings
  // stay empty, which the caller detects by the length of md5.
  std::istringstream lines(out);
  Reference r;
  std::getline(lines, r.md5);
  std::getline(lines, r.sha1);
  std::getline(lines, r.b64);
  return r;
}

TEST(Digest, EqualsPythonAtBlockEdges) {
  testutil::TempDir dir;
  // Both hashes append one byte and an 8-byte length to fill 64-byte blocks: 55 + 9 = 64 just
  // fits, 56 needs another block, and 119 and 120 repeat this one block later.
  for (size_t n : {0, 1, 2, 3, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1 << 20}) {
    std::string data = Pattern(n);
    testutil::WriteFile(dir.File("d"), data);
    Reference ref = PythonDigests(dir.File("d"));
    ASSERT_EQ(ref.md5.size(), 32u) << "python did not run";
    EXPECT_EQ(MD5_HexOf(data.data(), n), ref.md5) << n;
    EXPECT_EQ(SHA1_HexOf(data.data(), n), ref.sha1) << n;
    std::string b64 = Base64_Encode(data.data(), n);
    EXPECT_EQ(b64, ref.b64) << n;
    EXPECT_EQ(Base64_Decode(b64.data(), b64.size()), data) << n;
  }
}

TEST(Digest, PiecewiseUpdatesEqualOneCall) {
  std::string data = Pattern(1000);
  for (size_t piece : {1, 7, 55, 63, 64, 65, 999}) {
    MD5Context m;
    SHA1Context s;
    MD5Init(&m);
    SHA1Init(&s);
    for (size_t at = 0; at < data.size(); at += piece) {
      // The last piece may be shorter: 142 pieces of 7 make 994 bytes and leave 6.
      size_t n = std::min(piece, data.size() - at);
      MD5Update(&m, data.data() + at, n);
      SHA1Update(&s, data.data() + at, n);
    }
    MD5Final(&m);
    ASSERT_EQ(SHA1Final(&s), 1);
    EXPECT_EQ(MD5_Hex(m), MD5_HexOf(data.data(), data.size())) << piece;
    EXPECT_EQ(SHA1_Hex(s), SHA1_HexOf(data.data(), data.size())) << piece;
  }
}

TEST(Digest, PublishedValues) {
  EXPECT_EQ(MD5_HexOf("abc", 3), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(MD5_HexOf("", 0), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(SHA1_HexOf("abc", 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(SHA1_HexOf("", 0), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Digest, Sha1AfterFinalIsCorrupted) {
  SHA1Context s;
  SHA1Init(&s);
  SHA1Update(&s, "abc", 3);
  ASSERT_EQ(SHA1Final(&s), 1);
  std::string first = SHA1_Hex(s);
  EXPECT_EQ(SHA1Final(&s), 1);  // a second final does not pad again
  EXPECT_EQ(SHA1_Hex(s), first);
  SHA1Update(&s, "", 0);  // no bytes: nothing happens
  EXPECT_EQ(SHA1Final(&s), 1);
  // A real byte after the final makes the next SHA1Final answer 0, unlike the empty update above.
  SHA1Update(&s, "d", 1);
  EXPECT_EQ(SHA1Final(&s), 0);
}

TEST(Base64, DecodeEdges) {
  struct Case {
    const char* text;
    size_t max;
    std::string bytes;
  } cases[] = {
      {"", SIZE_MAX, ""},
      {"YQ==", SIZE_MAX, "a"},
      {"YWI=", SIZE_MAX, "ab"},
      {"YWJj", SIZE_MAX, "abc"},
      {"YWJjZA", SIZE_MAX, "abcd"},   // two left over: one byte
      {"YWJjZGU", SIZE_MAX, "abcde"},  // three left over: two bytes
      {"YWJjZ", SIZE_MAX, "abc"},      // one left over: none
      {"YW Jj", SIZE_MAX, "a"},        // a space ends the input
      {"YWJj\nZGVm", SIZE_MAX, "abc"},
      {"YQ==YWJj", SIZE_MAX, "a"},     // nothing after '=' is read
      {"YWJjZGVm", 2, "ab"},           // the capacity drops the rest
      {"AGE=", SIZE_MAX, std::string("\0a", 2)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Base64_Decode(c.text, std::strlen(c.text), c.max), c.bytes) << c.text;
}

TEST(Base64, EncodePads) {
  EXPECT_EQ(Base64_Encode("", 0), "");
  // 0xff splits into the six-bit groups 63 and 48, giving '/' and 'w', then two pads.
  EXPECT_EQ(Base64_Encode("\xff", 1), "/w==");
  EXPECT_EQ(Base64_Encode("\xff\xfe", 2), "//4=");
  EXPECT_EQ(Base64_Encode("\xfb\xff\xbf", 3), "+/+/");
}

}  // namespace
