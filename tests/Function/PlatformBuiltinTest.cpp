/*
 * Exercises the platform built-ins by name: digests, URL opening, service stubs, display and pause
 * queries, the device mouse and virtual keys. The achievement cache and the locale codes are
 * tested by direct calls instead. The fixtures that call built-ins register the function families
 * once the base set-up has run. Where a second opinion is possible, expected values come from
 * outside the program: python, md5sum, sha1sum, and a script that takes the place of xdg-open.
 * Console capture, the input service and PATH are shared by the whole process, so the tests that
 * change them put them back before they end.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "../IO/FileArea.h"
#include "BuiltinCall.h"
#include "Base/Console.h"
#include "Function/Function_Platform.h"
#include "File/FileData.h"
#include "IO/InputService.h"
#include "IO/VirtualKeys.h"
#include "Run/GameData.h"
#include "Support/Achievement.h"
#include "Services/Input.h"
#include "Support/Digest.h"
#include "Support/PlatformServices.h"
#include "TestUtil.h"
#include "Core/Function.h"
#include "Run/BuiltinVariables.h"

namespace builtintest {
namespace {

// Registers both families because the tests on this fixture mix platform names with win8_ names.
// The base set-up runs first, and a built-in can be called by name only after its family is
// registered.
class Platform : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    InitPlatformFunctions();
    InitWin8Functions();
  }
};

// python's hashlib and base64 on each text: utf-8 md5, sha1, then the 16-bit
// units' md5, sha1 (characters beyond the first plane keep their low 16 bits),
// then Base64, one line each.
std::vector<std::string> PythonDigests(const std::vector<std::string>& texts) {
  std::string script =
      "import hashlib,base64,sys\n"
      "for h in sys.argv[1:]:\n"
      " t=bytes.fromhex(h).decode('utf-8'); b=t.encode(); u=b''.join((ord(c)&0xFFFF).to_bytes(2,'little') for c in t)\n"
      " print(hashlib.md5(b).hexdigest()); print(hashlib.sha1(b).hexdigest())\n"
      " print(hashlib.md5(u).hexdigest()); print(hashlib.sha1(u).hexdigest()); print(base64.b64encode(b).decode())\n";
  std::string command = "/usr/bin/python3 -c " + testutil::ShellQuote(script);
  for (const std::string& t : texts) {
    // The two leading characters are only a placeholder that substr(2) drops again. Hex digits
    // keep control bytes, quotes and UTF-8 out of the shell command, so "abc" travels as 616263.
    std::string hex = " x";  // never empty as an argument
    for (unsigned char c : t) {
      char h[3];
      std::snprintf(h, sizeof h, "%02x", c);
      hex += h;
    }
    // An empty text leaves no hex digits, so a quoted empty pair '' is put in their place. Without
    // it the shell would drop the argument, python would print five lines fewer, and the results
    // of all later texts would shift.
    command += " " + hex.substr(2).insert(0, hex.size() > 2 ? "" : "''");
  }
  std::istringstream out(testutil::RunCommand(command));
  std::vector<std::string> lines;
  // The Base64 line of the empty text is itself empty, and getline still stores it, which keeps
  // the count at five lines for each text.
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  return lines;
}

TEST_F(Platform, TextDigestsEqualPython) {
  // The list covers plain ASCII, nothing at all, two-byte and three-byte characters, a character
  // beyond the first plane, control bytes, and 200 bytes, which is more than one 64-byte digest
  // block. The literal before "b" is split because b would otherwise be read as a further digit of
  // the \x80 escape.
  const std::vector<std::string> texts = {"abc", "", "\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac text",
                                          "a\xf0\x9f\x98\x80" "b", "\x7f\x01 control", std::string(200, 'z')};
  std::vector<std::string> ref = PythonDigests(texts);
  // This has to be an ASSERT: with too few lines, the indexing by 5 * i below would run past the
  // end of ref.
  ASSERT_EQ(ref.size(), texts.size() * 5) << "python did not run";
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& t = texts[i];
    EXPECT_EQ(Call("md5_string_utf8", {S(t)}).text, ref[5 * i]) << t;
    EXPECT_EQ(Call("sha1_string_utf8", {S(t)}).text, ref[5 * i + 1]) << t;
    EXPECT_EQ(Call("md5_string_unicode", {S(t)}).text, ref[5 * i + 2]) << t;
    EXPECT_EQ(Call("sha1_string_unicode", {S(t)}).text, ref[5 * i + 3]) << t;
    EXPECT_EQ(Call("base64_encode", {S(t)}).text, ref[5 * i + 4]) << t;
    // Decoding is fed python's Base64 and not the built-in's own output, so an error shared by the
    // encoder and the decoder can't cancel itself out.
    EXPECT_EQ(Call("base64_decode", {S(ref[5 * i + 4])}).text, t) << t;
  }
  // Pins the byte order without python: each unit is written low byte first, so "abc" is hashed as
  // the six bytes 61 00 62 00 63 00. The length is passed because the data holds zero bytes.
  EXPECT_EQ(Call("md5_string_unicode", {S("abc")}).text, MD5_HexOf("a\0b\0c\0", 6));
}

TEST_F(Platform, DigestArgumentsOutsideTheRulesGiveNoText) {
  for (const char* name : {"base64_encode", "base64_decode", "md5_string_utf8", "md5_string_unicode", "md5_file",
                           "sha1_string_utf8", "sha1_string_unicode", "sha1_file"}) {
    // The four lists are no argument, a number, a string value whose text is null, and one
    // argument too many. In each case the result is still of string kind but with null text, and
    // no error is raised, so a script sees an absent string and keeps running.
    for (std::vector<GameValue> args : {std::vector<GameValue>{}, std::vector<GameValue>{R(1)},
                                        std::vector<GameValue>{NullText()}, std::vector<GameValue>{S("a"), S("b")}}) {
      CallResult r = Call(name, std::move(args));
      EXPECT_EQ(r.kind, VALUE_STRING) << name;
      EXPECT_TRUE(r.text_null) << name;
      EXPECT_FALSE(r.error) << name;
    }
  }
  // YQBi decodes to the bytes 61 00 62, so only the "a" before the zero byte is left as text.
  EXPECT_EQ(Call("base64_decode", {S("YQBi")}).text, "a");  // cut at the zero byte
  EXPECT_EQ(Call("base64_encode", {S("")}).text, "");
}

// Works on the base fixture's save_ and program_ folders, which hold the files that the digest
// built-ins look up by relative name.
class PlatformFiles : public FileAreaTest {
 protected:
  void SetUp() override {
    FileAreaTest::SetUp();
    InitPlatformFunctions();
  }
};

TEST_F(PlatformFiles, FileDigestsPreferTheSaveArea) {
  std::string big(100000, 'x');
  // The term i * 7 alone repeats every 256 bytes; adding i >> 9 changes the pattern every 512
  // bytes, so a chunk read twice or in the wrong order alters the digest. The size of 100000 is no
  // multiple of 64 either, which leaves a partial last block.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + (i >> 9));
  Put(program_ + "both.bin", "program copy");
  Put(save_ + "both.bin", big);
  Put(program_ + "Only.Program", "only here");
  struct Case {
    const char* name;
    std::string path;  // the file python digests, "" for none
  } cases[] = {
      {"both.bin", save_ + "both.bin"},
      {"only.program", program_ + "Only.Program"},
      {"missing.bin", ""},
      {"../prog/both.bin", ""},
  };
  for (const Case& c : cases) {
    CallResult md5 = Call("md5_file", {S(c.name)});
    CallResult sha1 = Call("sha1_file", {S(c.name)});
    if (c.path.empty()) {
      EXPECT_TRUE(md5.text_null) << c.name;
      EXPECT_TRUE(sha1.text_null) << c.name;
      continue;
    }
    std::string q = testutil::ShellQuote(c.path);
    // md5sum prints the digest, then the file name and a newline. The first 32 characters are the
    // digest (40 for sha1sum), and tr removes the newline so that the strings compare equal.
    EXPECT_EQ(md5.text, testutil::RunCommand("md5sum " + q + " | cut -c1-32 | tr -d '\\n'")) << c.name;
    EXPECT_EQ(sha1.text, testutil::RunCommand("sha1sum " + q + " | cut -c1-40 | tr -d '\\n'")) << c.name;
  }
}

// A stand-in xdg-open first on PATH that records its arguments, one per line.
class UrlOpening : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    InitPlatformFunctions();
    log_ = dir_.File("args.log");
    // The script appends each argument on a line of its own and then END, so the log shows both
    // how many arguments a call received and where the call finished.
    testutil::WriteFile(dir_.File("xdg-open"),
                        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " + testutil::ShellQuote(log_) +
                            "; done\nprintf 'END\\n' >> " + testutil::ShellQuote(log_) + "\n");
    // The PATH search runs only files with execute permission, so without this the script would be
    // passed over.
    chmod(dir_.File("xdg-open").c_str(), 0755);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The script's folder goes in front of the old PATH. That makes it win over an installed
    // xdg-open, while the shell tools remain reachable.
    setenv("PATH", (dir_.path() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    BuiltinTest::TearDown();
  }
  // The arguments of every call so far, once the expected number of calls ended.
  std::string Opened(int calls) {
    for (int i = 0; i < 300; ++i) {
      std::string text = testutil::ReadFile(log_);
      size_t ends = 0;
      for (size_t at = text.find("END\n"); at != std::string::npos; at = text.find("END\n", at + 1)) ++ends;
      if (static_cast<int>(ends) >= calls) return text;
      usleep(10000);
    }
    return testutil::ReadFile(log_);
  }
  testutil::TempDir dir_;
  std::string log_, old_path_;
};

TEST_F(UrlOpening, OnlyWebAndMailUrlsOpenAsOneArgument) {
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {
      {"file:/etc/passwd", false}, {"FILE:/x", false}, {"file:/", false}, {"/bin/sh", false},
      {"javascript:alert(1)", false}, {"http:", false}, {"calc.exe", false}, {"", false},
      {"http://example.com/a b;$(touch x)", true}, {"HTTPS://example.com/", true}, {"mailto:a@b.c", true},
  };
  std::string expected;
  int calls = 0;
  for (const Case& c : cases) {
    CallResult r = Call("url_open", {S(c.url)});
    EXPECT_FALSE(r.error) << c.url;
    // The result is 0 whether or not the URL was opened, so the log and Url_IsOpenable are what
    // tell the two apart. A refused URL adds nothing to the expected text, and a wrongly opened
    // one would therefore show up as an extra entry.
    EXPECT_EQ(r.real, 0) << c.url;
    EXPECT_EQ(Url_IsOpenable(c.url), c.opens) << c.url;
    if (c.opens) {
      expected += std::string(c.url) + "\nEND\n";
      Opened(++calls);  // one at a time, so the log keeps their order
    }
  }
  CallResult ext = Call("url_open_ext", {S("https://ext.example/"), S("_blank")});
  EXPECT_FALSE(ext.error);
  expected += "https://ext.example/\nEND\n";
  // Three URLs were opened in the loop, so this waits for the fourth END and the next check for
  // the fifth. The log must contain the URL alone: the target and the post data are accepted but
  // not passed on.
  EXPECT_EQ(Opened(calls + 1), expected);
  CallResult full = Call("url_open_full", {S("https://full.example/"), S("_blank"), S("post=1")});
  EXPECT_FALSE(full.error);
  expected += "https://full.example/\nEND\n";
  EXPECT_EQ(Opened(calls + 2), expected);
}

TEST_F(UrlOpening, ArgumentChecks) {
  struct Case {
    const char* name;
    std::vector<GameValue> args;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"url_open", {}, "Illegal argument count"});
  cases.push_back({"url_open", {R(1)}, "Illegal argument type"});
  cases.push_back({"url_open_ext", {S("http://a/")}, "Illegal argument count"});
  // The count is right here, so it is the number in place of the URL that gives the type message.
  cases.push_back({"url_open_full", {R(1), S(""), S("")}, "Illegal argument type"});
  for (Case& c : cases) {
    CallResult r = Call(c.name, std::move(c.args));
    EXPECT_TRUE(r.error) << c.name;
    EXPECT_EQ(r.message, c.message) << c.name;
  }
  // A surplus argument is not an error for this one; it still answers localhost.
  EXPECT_EQ(Call("url_get_domain", {R(0)}).text, "localhost");
}

TEST_F(Platform, ServiceStubsCheckTheirArguments) {
  struct Case {
    const char* name;
    std::vector<double> reals;
    const char* message;  // "" for none
  } cases[] = {
      {"ads_move", {0, 0, 5}, "Illegal advertising slot number"},
      {"ads_move", {0, 0, 4}, ""},
      {"ads_move", {0, 0}, "Illegal argument count"},
      {"ads_disable", {-1}, "Illegal advertising slot number"},
      {"ads_disable", {4.9}, ""},
      {"Jexo_DisableAds", {}, "Illegal argument count"},
      {"ads_enable", {1, 2, 3}, ""},
      {"ads_get_display_width", {0}, ""},
      {"facebook_login", {}, "Illegal argument count"},
      {"achievement_login", {1}, "Illegal argument count"},
      {"achievement_post", {1, 50}, "Illegal argument type"},
      {"achievement_map_leaderboard", {1}, "Illegal argument count"},
      {"achievement_map_leaderboard", {1, 2}, ""},
      {"clickable_add", {}, ""},
  };
  for (const Case& c : cases) {
    std::vector<GameValue> args;
    for (double d : c.reals) args.push_back(R(d));
    CallResult r = Call(c.name, std::move(args));
    EXPECT_EQ(r.message, c.message) << c.name;
    // An empty message in the table means no error, so its first character decides which outcome
    // is expected.
    EXPECT_EQ(r.error, *c.message != 0) << c.name;
  }
  // A loop row holds only numbers, so calls that need a string among their arguments are checked
  // separately.
  EXPECT_EQ(Call("ads_enable", {R(1), S("2"), R(3)}).message, "Illegal argument type");
  EXPECT_EQ(Call("shop_leave_rating", {S("a"), S("b"), R(1), S("d")}).message, "Illegal argument type");
  EXPECT_EQ(Call("facebook_status", {}).text, "IDLE");
  EXPECT_TRUE(Call("facebook_user_id", {}).text_null);
  EXPECT_EQ(Call("device_ios_get_image", {R(1)}).real, -1);
  EXPECT_EQ(Call("achievement_post", {S("a"), R(50)}).real, 0);
  EXPECT_EQ(Call("achievement_available", {}).real, 0);
  EXPECT_EQ(Call("code_is_compiled", {}).real, 1);
  EXPECT_EQ(Call("window_has_focus", {}).real, 1);
}

TEST_F(Platform, AnalyticsImmersionTilesAndWin8) {
  std::string log;
  Console_SetCapture(&log);
  // After the event name come string and number pairs. Here "level" with 3 is complete and the
  // single "score" left over is tolerated, while the next call has a number where a pair's string
  // belongs and gets the malformed message.
  EXPECT_FALSE(Call("analytics_event_ext", {S("e"), S("level"), R(3), S("score")}).error);
  CallResult bad = Call("analytics_event_ext", {S("e"), R(1), R(3)});
  EXPECT_EQ(bad.message, "malformed analytics parameter must be string, number pair");
  EXPECT_EQ(Call("immersion_play_effect", {}).message, "Too few arguments to immersion_play()");
  Call("winphone_tile_count", {S("3")});
  Call("winphone_tile_title", {S("t")});
  // A wrong count is reported in two ways here, as an error on the call and as a usage line on the
  // console, and both are checked below.
  CallResult wide = Call("winphone_tile_wide_content", {R(1)});
  Call("win8_share_url", {});
  // Capture is switched off before the checks because it writes to a local string, which must not
  // be used once the test has returned.
  Console_SetCapture(nullptr);
  EXPECT_EQ(wide.message, "Illegal argument count");
  EXPECT_NE(log.find("incorrect arguments to winphone_tile_count( count )\n"), std::string::npos);
  EXPECT_NE(log.find("Windows Phone functionality not supported on this platform\n"), std::string::npos);
  EXPECT_NE(log.find("incorrect arguments to winphone_tile_wide_content( content, index )\n"), std::string::npos);
  EXPECT_NE(log.find("Windows8 functionality not supported\n"), std::string::npos);
}

// Each family registers the rows its own tables name: 179 platform-service
// entries (the current names and their older Jexo_ names, the tiles and the
// digests) and the 33 Windows 8 names. The start-up's summary of counts says
// 199 and 35, but names no further rows.
TEST(PlatformFamilies, RegisterTheRowsOfTheirOwnTables) {
  struct Case {
    const char* family;
    void (*init)();
    int32_t entries;
    const char* first;
    const char* last;
  } cases[] = {{"platform services", InitPlatformFunctions, 179, "achievement_login", "sha1_file"},
               {"Windows 8", InitWin8Functions, 33, "win8_livetile_tile_notification",
                "win8_livetile_notification_end"}};
  for (const Case& c : cases) {
    // Emptying the table first makes entry 0 the family's own first row and the count its own
    // total. Without this the second family would be counted on top of the first.
    Function_Free();
    c.init();
    EXPECT_EQ(Function_Count(), c.entries) << c.family;
    // Stops the test on an empty table, where Function_Entry(0) and the index count - 1 would have
    // no row to name.
    ASSERT_GT(Function_Count(), 0) << c.family;
    EXPECT_STREQ(Function_Entry(0)->name, c.first) << c.family;
    EXPECT_STREQ(Function_Entry(Function_Count() - 1)->name, c.last) << c.family;
  }
  Function_Free();
}

TEST_F(Platform, QueriesAndThePauseEvent) {
  struct ConfigCase {
    const char* config;
    const char* result;
  } configs[] = {{"Default", "JEXO_PAID"}, {"Default2", "JEXO_PAID"}, {"Release", "Release"}, {"Defaul", "Defaul"}};
  // Default2 is translated as well as Default, so equality alone doesn't decide it. Defaul, one
  // letter short, comes back as it was given, like Release.
  for (const ConfigCase& c : configs) {
    LoadGame_Data().general.config_name = c.config;
    EXPECT_EQ(Call("os_get_config", {}).text, c.result) << c.config;
  }
  EXPECT_EQ(Call("display_get_gui_width", {}).real, 640);
  // The width is 640 until it is set. A width of 0 is then kept as given and does not fall back to
  // 640, and 10.9 is cut to 10.
  Call("display_set_gui_size", {R(0), R(10.9)});
  EXPECT_EQ(Call("display_get_gui_width", {}).real, 0);
  EXPECT_EQ(Call("display_get_gui_height", {}).real, 10);
  struct LangCase {
    const char* locale;
    // Codes of two or three letters are recognised, upper case is lowered, and nb is reported as
    // no. A locale without a known language, including C and the empty text, gives two dashes.
    const char* code;
  } langs[] = {{"de_DE.UTF-8", "de"}, {"dsb_DE", "dsb"}, {"C", "--"}, {"", "--"}, {"nb_NO.UTF-8", "no"},
               {"EN_us", "en"}, {"xx_YY", "--"}};
  for (const LangCase& l : langs) EXPECT_EQ(OS_LanguageCode(l.locale), l.code) << l.locale;

  std::string log;
  Console_SetCapture(&log);
  // Raising only notes the event; it becomes visible at the next PlatformServices_Process and
  // lasts until the one after. Two raises before that step still make one paused frame, so the log
  // has two raised lines but one registered and one unregistered line. The third step adds
  // nothing.
  OS_RaisePauseEvent();
  OS_RaisePauseEvent();
  EXPECT_EQ(Call("os_is_paused", {}).real, 0);
  PlatformServices_Process();
  EXPECT_EQ(Call("os_is_paused", {}).real, 1);
  PlatformServices_Process();
  EXPECT_EQ(Call("Jexo_OSPauseEvent", {}).real, 0);
  PlatformServices_Process();
  Console_SetCapture(nullptr);
  EXPECT_EQ(log,
            "OS has raised a pause event\nOS has raised a pause event\n"
            "Pause event has been registered for this frame\nPause event has been unregistered\n");
}

class AchievementCache : public FileAreaTest {};

// Builds one cache record: the type as four bytes low first, the name with its closing zero, then
// the value as four bytes low first. Record(1, "a", i) is therefore 4 + 1 + 1 + 4 = 10 bytes, the
// size the tests below count with. The type is made unsigned before shifting so that a negative
// one splits into bytes cleanly.
std::vector<uint8_t> Record(int32_t type, const std::string& name, uint32_t value) {
  std::vector<uint8_t> r;
  for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(static_cast<uint32_t>(type) >> (8 * i)));
  r.insert(r.end(), name.begin(), name.end());
  r.push_back(0);
  for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return r;
}

TEST_F(AchievementCache, LoadsInFileOrderAndRewritesTheSameBytes) {
  std::vector<uint8_t> file;
  // The middle record has an empty name and the last an unlisted type and the highest value. After
  // loading, the file must still match byte for byte, so such records may be neither dropped nor
  // normalised.
  for (auto r : {Record(1, "first", 10), Record(3, "", 0x3f800000), Record(9, "odd type", 0xFFFFFFFF)})
    file.insert(file.end(), r.begin(), r.end());
  File_WriteFullPath(save_ + kAchievementCacheName, file.data(), file.size());
  Achievement_LoadCache();
  ASSERT_EQ(Achievement_List().size(), 3u);
  EXPECT_EQ(Achievement_List()[0].name, "first");
  EXPECT_EQ(Achievement_List()[2].value, 0xFFFFFFFFu);
  std::string back = testutil::ReadFile(save_ + kAchievementCacheName);
  EXPECT_EQ(back, std::string(file.begin(), file.end()));
}

TEST_F(AchievementCache, CutRecordsAreNotReadPastTheEnd) {
  std::vector<uint8_t> whole = Record(2, "kept", 7);
  struct Case {
    const char* what;
    std::vector<uint8_t> tail;
  } cases[] = {
      {"type only", {1, 0, 0}},
      {"name without NUL", {1, 0, 0, 0, 'a', 'b'}},
      {"value cut", {1, 0, 0, 0, 'a', 0, 1, 2}},
  };
  for (const Case& c : cases) {
    // Clears what the previous case loaded, so the expected size of 1 counts only this file's
    // records.
    Achievement_Reset();
    std::vector<uint8_t> file = whole;
    file.insert(file.end(), c.tail.begin(), c.tail.end());
    File_WriteFullPath(save_ + kAchievementCacheName, file.data(), file.size());
    Achievement_LoadCache();
    ASSERT_EQ(Achievement_List().size(), 1u) << c.what;
    EXPECT_EQ(Achievement_List()[0].name, "kept") << c.what;
  }
}

TEST_F(AchievementCache, HoldsAtMost2049AndSavesAnEmptyList) {
  std::vector<uint8_t> file;
  for (uint32_t i = 0; i < 2048; ++i) {
    std::vector<uint8_t> r = Record(1, "a", i);
    file.insert(file.end(), r.begin(), r.end());
  }
  File_WriteFullPath(save_ + kAchievementCacheName, file.data(), file.size());
  Achievement_LoadCache();
  ASSERT_EQ(Achievement_List().size(), 2048u);
  // The limit is tested before adding: a list of 2048 passes and grows to 2049, and the next add
  // is dropped without replacing anything, so the last value stays 2048. The file then has 2049 *
  // 10 bytes, which shows that adding also saves.
  Achievement_Add(1, "a", 2048);  // 2048 accept one more
  Achievement_Add(1, "a", 2049);  // 2049 do not
  EXPECT_EQ(Achievement_List().size(), 2049u);
  EXPECT_EQ(Achievement_List().back().value, 2048u);
  EXPECT_EQ(testutil::ReadFile(save_ + kAchievementCacheName).size(), 2049u * 10);
  // A file of more records keeps the first 2049.
  for (uint32_t i = 2048; i < 2060; ++i) {
    std::vector<uint8_t> r = Record(1, "a", i);
    file.insert(file.end(), r.begin(), r.end());
  }
  File_WriteFullPath(save_ + kAchievementCacheName, file.data(), file.size());
  Achievement_Reset();
  Achievement_LoadCache();
  EXPECT_EQ(Achievement_List().size(), 2049u);
  // Saving an empty list must leave a file of zero bytes. Using stat separates that from a file
  // that doesn't exist, and it also proves that the older, longer contents were cut off.
  Achievement_Reset();
  Achievement_SaveCache();
  struct stat st;
  ASSERT_EQ(stat((save_ + kAchievementCacheName).c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

// Walks the posting states through Achievement_Step: 0 when idle, 1 once a post is out, 4 while
// waiting after a failure. The outcome is reported between steps, and the step after it acts on
// it.
TEST_F(AchievementCache, AFailedPostWaitsThenGoesToTheBack) {
  Achievement_Add(1, "a", 1);
  Achievement_Add(2, "b", 2);
  Achievement_Step();  // not logged in: nothing
  EXPECT_EQ(Achievement_State(), 0);
  Achievement_SetLoggedIn(true);
  Achievement_Step();
  EXPECT_EQ(Achievement_State(), 1);
  Achievement_ReportPosted(false);
  Achievement_Step();
  EXPECT_EQ(Achievement_State(), 4);
  // The failed "a" went behind "b", so one entry that keeps failing can't hold up the others.
  EXPECT_EQ(Achievement_List()[0].name, "b");
  // The wait lasts for the full kAchievementRetryDelay steps with the state still 4; one further
  // step returns it to 0, and only the step after that posts again.
  for (int i = 0; i < kAchievementRetryDelay; ++i) Achievement_Step();
  EXPECT_EQ(Achievement_State(), 4);
  Achievement_Step();
  EXPECT_EQ(Achievement_State(), 0);
  Achievement_Step();
  // This time "b" was posted, and success removes it. Only "a" is left, and the file shrinks to
  // its single 10-byte record.
  Achievement_ReportPosted(true);
  Achievement_Step();
  ASSERT_EQ(Achievement_List().size(), 1u);
  EXPECT_EQ(Achievement_List()[0].name, "a");
  EXPECT_EQ(testutil::ReadFile(save_ + kAchievementCacheName).size(), 10u);
}

}  // namespace
}  // namespace builtintest

namespace builtintest {
namespace {

TEST(PlatformVariables, ReadOnlyValues) {
  // The built-in variable table has to be initialised before the platform rows are added to it,
  // and it is freed at the end because this test has no fixture to do so.
  Variable_BuiltIn_SetGlobalRegistrar(nullptr);
  Variable_BuiltIn_Init();
  RegisterPlatformVariables();
  struct Case {
    const char* name;
    double value;
  } cases[] = {{"os_type", 0}, {"os_device", -1}, {"os_browser", -1}, {"browser_width", 640},
               {"browser_height", 480}, {"os_version", static_cast<double>(OS_Version())}};
  for (const Case& c : cases) {
    int32_t id = Variable_BuiltIn_Find(c.name);
    ASSERT_GE(id, 0) << c.name;
    GameValue v{};
    EXPECT_TRUE(Variable_GetBuiltin(nullptr, id, 0, &v)) << c.name;
    EXPECT_EQ(v.Real(), c.value) << c.name;
    GameValue w = Value_Real(5);
    // A write must be refused for each of these variables, although the same id has just been read
    // successfully.
    EXPECT_FALSE(Variable_SetBuiltin(nullptr, id, 0, &w)) << c.name;
  }
  EXPECT_GT(OS_Version(), 65536 * 2);  // a kernel of 2.x or later
  Variable_BuiltIn_Free();
}

}  // namespace
}  // namespace builtintest

namespace builtintest {
namespace {

// Each button number answers only one of the three queries, so a built-in wired to the wrong query
// gives 0 instead of 1. The positions differ, and one has a fraction and the other a minus sign,
// which reveals swapped axes or lost precision.
class OneMouse : public NullInputService {
 public:
  bool MouseHeld(int32_t b) const override { return b == 1 || b == -1; }
  bool MousePressed(int32_t b) const override { return b == 2; }
  bool MouseReleased(int32_t b) const override { return b == 3; }
  float MouseRoomX() const override { return 12.5f; }
  float MouseRoomY() const override { return -3.0f; }
};

double Real(const char* name, const std::vector<double>& reals) {
  std::vector<GameValue> args;
  for (double d : reals) args.push_back(R(d));
  return Call(name, std::move(args)).real;
}

TEST_F(Platform, DeviceMouseReadsDeviceZeroOnly) {
  static OneMouse mouse;
  Services_SetInput(&mouse);
  struct Case {
    const char* name;
    std::vector<double> args;
    double expected;
  } cases[] = {
      {"device_mouse_check_button", {0, 1}, 1},          {"device_mouse_check_button", {0.4, -1}, 1},
      {"device_mouse_check_button", {1, 1}, 0},          {"device_mouse_check_button", {0, 2}, 0},
      {"device_mouse_check_button_pressed", {0, 1.5}, 1}, {"Jexo_MouseCheckButtonReleased", {0, 3}, 1},
      {"device_mouse_x", {0}, 12.5},                     {"Jexo_MouseY", {0}, -3},
      {"device_mouse_x", {0.5}, 12.5},                   {"device_mouse_x", {1.5}, 0},
      {"device_mouse_raw_x", {5}, 0},                    {"device_mouse_raw_y", {-1}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Real(c.name, c.args), c.expected) << c.name;
  Services_SetInput(nullptr);
}

// Handles are slot + 1; a handle outside the table is reported and changes nothing.
TEST_F(Platform, VirtualKeysByHandle) {
  Services_SetInput(&Input_Service());  // the built-ins reach the table through the input service
  VirtualKeys_Create();
  CallResult added = Call("virtual_key_add", {R(10.9), R(20), R(30), R(40), R(65)});
  ASSERT_FALSE(added.error);
  ASSERT_EQ(added.real, 1);
  // A reference into the table, not a copy, so the checks below see what each later call does to
  // slot 0.
  const VirtualKey& k = VirtualKeys_Table()[0];
  // The arguments are left, top, width and height: 10.9 is cut to 10, right is 10 + 30 = 40 and
  // bottom is 20 + 40 = 60. Flag 1 marks the slot as taken; showing adds 2, which gives 3, and
  // hiding takes it off again.
  EXPECT_EQ(k.left, 10);
  EXPECT_EQ(k.right, 40);
  EXPECT_EQ(k.bottom, 60);
  EXPECT_EQ(k.key, 65);
  EXPECT_EQ(k.flags, 1);
  EXPECT_EQ(Call("virtual_key_add", {R(0), R(0), R(1), R(1), R(66)}).real, 2);

  EXPECT_FALSE(Call("virtual_key_show", {R(1)}).error);
  EXPECT_EQ(k.flags, 3);
  EXPECT_FALSE(Call("Jexo_HideVirtualKey", {R(1)}).error);
  EXPECT_EQ(k.flags, 1);

  struct Case {
    const char* name;
    std::vector<GameValue> args;
    const char* message;
  };
  const Case cases[] = {
      {"virtual_key_show", {R(0)}, "Illegal virtual key handle"},
      {"virtual_key_hide", {R(kVirtualKeySlots + 1)}, "Illegal virtual key handle"},
      {"virtual_key_delete", {R(-3)}, "Illegal virtual key handle"},
      {"virtual_key_delete", {S("1")}, "Illegal argument"},
      {"virtual_key_add", {R(0), R(0), R(1), S("1"), R(65)}, "Illegal argument type"},
  };
  for (const Case& c : cases) {
    CallResult r = Call(c.name, c.args);
    EXPECT_TRUE(r.error) << c.name;
    EXPECT_NE(r.message.find(c.message), std::string::npos) << c.name << ": " << r.message;
  }
  EXPECT_EQ(k.flags, 1);

  EXPECT_FALSE(Call("virtual_key_delete", {R(1)}).error);
  EXPECT_EQ(k.flags, 0);
  // The freed slot is the first one taken again.
  EXPECT_EQ(Call("virtual_key_add", {R(0), R(0), R(1), R(1), R(67)}).real, 1);
  // Slots 0 and 1 are taken at this point, so starting at 2 fills the table exactly. The next add
  // returns 0, which can't be mistaken for a key because handles start at 1.
  for (int32_t i = 2; i < kVirtualKeySlots; ++i) Call("virtual_key_add", {R(0), R(0), R(1), R(1), R(1)});
  EXPECT_EQ(Call("virtual_key_add", {R(0), R(0), R(1), R(1), R(1)}).real, 0);
  Services_SetInput(nullptr);
}

}  // namespace
}  // namespace builtintest
