/*
 * Answers the script built-ins for the device, the system, URLs, cloud saves, digests and services
 * of other platforms, and registers them from constant tables. A call arrives with its arguments
 * and a result slot. The usual routine fills the slot with a default before checking anything, so
 * an early return still leaves a value the script can use. Services with no counterpart here
 * mostly check their arguments and keep that default. The state kept between calls is held
 * elsewhere: the GUI size, the input service's virtual keys, and the list of processes started to
 * open URLs, which is reaped at the next opening and at reset.
 */
#include "Function/Function_Platform.h"
#include "Function/FunctionState.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <strings.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Async/AsyncRequest.h"
#include "Base/Timing.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Host/Process.h"
#include "Core/Function.h"
#include "File/FileLocations.h"
#include "Room/RoomDraw.h"
#include "Run/LoadGame.h"
#include "Services/Input.h"
#include "Support/Achievement.h"
#include "Support/Digest.h"
#include "Support/PlatformServices.h"
#include "Run/BuiltinVariables.h"

namespace {

// Returns a reference into the shared function state, so changes to the child list made through it
// persist from one call to the next.
FunctionModuleState::Platform& PlatformState() { return Function_State().platform; }
// These must be compile-time constants because browser_width and browser_height pass them as
// template arguments. They also stand in for a GUI size that is negative.
constexpr int32_t kBackBufferWidth = 640, kBackBufferHeight = 480;

// ---- Common checks -------------------------------------------------------------------

void SetNoText(GameValue& result) {
  // The old content is released before kind and str are overwritten. In the other order Value_Free
  // would see a string with a null pointer, and the former content would be lost.
  Value_Free(&result);
  result.kind = VALUE_STRING;
  result.str = nullptr;
}

// Tests for an exact count and reports a mismatch itself, so callers only have to return. Some
// callers ignore the answer because their result is the same either way and only the report
// matters.
bool CountIs(int argc, int count) {
  if (argc == count) return true;
  Builtin_ReportError("Illegal argument count");
  return false;
}

// Checks the half-open range from..to, cut off at argc, and wants strings or numbers throughout as
// the flag says. The first mismatch is reported and ends the loop, so a call gives at most one
// report. Missing arguments pass unnoticed, which is why callers run CountIs first.
bool AllOfKind(int argc, const GameValue* args, int from, int to, bool strings) {
  for (int i = from; i < to && i < argc; ++i) {
    if (strings ? !args[i].IsString() : !args[i].IsReal()) {
      Builtin_ReportError("Illegal argument type");
      return false;
    }
  }
  return true;
}

// ---- Achievements --------------------------------------------------------------------

BUILTIN_ROUTINE(F_AchievementCountZero) {
  // The result is set before the check, so a call with a wrong count reports the error and still
  // yields 0.
  Builtin_SetReal(result, 0);
  CountIs(argc, 0);
}

BUILTIN_ROUTINE(F_AchievementAvailable) {
  Builtin_SetReal(result, 0);
  if (CountIs(argc, 0)) Builtin_SetReal(result, Achievement_LoggedIn() ? 1 : 0);
}

// achievement_post, _increment and _post_score: a name and a number.
BUILTIN_ROUTINE(F_AchievementPost) {
  Builtin_SetReal(result, 0);
  // The count has to be settled before args is indexed. With fewer than two arguments the next
  // line would read past the end.
  if (!CountIs(argc, 2)) return;
  if (!args[0].IsString() || !args[1].IsReal()) return Builtin_ReportError("Illegal argument type");
  // No achievement service exists on this platform: a post goes nowhere.
}

// Looks at neither the count nor the kinds of its arguments. It leaves a trace on the output
// console and yields 0.
BUILTIN_ROUTINE(F_AchievementEvent) {
  Builtin_SetReal(result, 0);
  OutputConsole().Output("Calling F_Jexo_AchievementEvent\n");
}

// Shared by many table rows whose calls have no effect here. The arguments are ignored, so a wrong
// kind gives no report from this routine.
BUILTIN_ROUTINE(F_Zero) { Builtin_SetReal(result, 0); }

BUILTIN_ROUTINE(F_AchievementMapAchievement) {
  Builtin_SetReal(result, 0);
  CountIs(argc, 2);
}

BUILTIN_ROUTINE(F_AchievementMapLeaderboard) {
  Builtin_SetReal(result, 0);
  // The call has two valid forms, so CountIs does not fit. The row in kAchievementRows registers
  // -1 as the count and the range is tested here.
  if (argc != 2 && argc != 3) Builtin_ReportError("Illegal argument count");
}

// ---- Device and system queries ---------------------------------------------------------

BUILTIN_ROUTINE(F_GetTimer) {
  Builtin_SetReal(result, 0);
  if (CountIs(argc, 0)) Builtin_SetReal(result, static_cast<double>(Timing_Microseconds()));
}

BUILTIN_ROUTINE(F_JexoGetDevice) {
  Builtin_SetReal(result, 0);
  if (CountIs(argc, 0)) Builtin_SetReal(result, -1);
}

BUILTIN_ROUTINE(F_OSGetConfig) {
  SetNoText(result);
  if (!CountIs(argc, 0)) return;
  const std::string& config = LoadGame_Data().general.config_name;
  // Compares only the first seven characters, with case. "Default" and "Default2" both give
  // "JEXO_PAID", while "default" or the shorter "Def" is returned as it stands.
  Builtin_SetText(result, config.compare(0, 7, "Default") == 0 ? "JEXO_PAID" : config);
}

BUILTIN_ROUTINE(F_MinusOne) { Builtin_SetReal(result, -1); }

BUILTIN_ROUTINE(F_OSGetLanguage) {
  // The variables are tried in the usual locale precedence, and one that is set but empty counts
  // as unset. With LC_ALL empty, LC_MESSAGES unset and LANG "pt_BR.UTF-8" the answer is "pt". With
  // none of them set, OS_LanguageCode gets an empty text and answers "--".
  const char* locale = std::getenv("LC_ALL");
  if (!locale || !*locale) locale = std::getenv("LC_MESSAGES");
  if (!locale || !*locale) locale = std::getenv("LANG");
  Builtin_SetText(result, OS_LanguageCode(locale ? locale : ""));
}

BUILTIN_ROUTINE(F_DisplayDpi) { Builtin_SetReal(result, 96); }

BUILTIN_ROUTINE(F_DisplaySetGuiSize) {
  Builtin_SetReal(result, 0);
  // Display_GuiWidth and Display_GuiHeight return references, so these assignments store the size
  // that the two getters below read. A negative value is stored too and makes the matching getter
  // fall back to the back buffer size.
  Display_GuiWidth() = Real_ToInt32(Builtin_ArgReal(argc, args, 0));
  Display_GuiHeight() = Real_ToInt32(Builtin_ArgReal(argc, args, 1));
}

BUILTIN_ROUTINE(F_DisplayGetGuiWidth) {
  const int32_t width = Display_GuiWidth();
  // Zero counts as a size that was set. Only a negative width selects the fallback: -1 gives 640,
  // 0 gives 0 and 800 gives 800.
  Builtin_SetReal(result, width >= 0 ? width : kBackBufferWidth);
}
BUILTIN_ROUTINE(F_DisplayGetGuiHeight) {
  const int32_t height = Display_GuiHeight();
  Builtin_SetReal(result, height >= 0 ? height : kBackBufferHeight);
}

BUILTIN_ROUTINE(F_CodeIsCompiled) {
  Builtin_SetReal(result, 0);
  if (CountIs(argc, 0)) Builtin_SetReal(result, 1);
}

BUILTIN_ROUTINE(F_One) { Builtin_SetReal(result, 1); }

BUILTIN_ROUTINE(F_OSIsPaused) {
  Builtin_SetReal(result, 0);
  if (CountIs(argc, 0)) Builtin_SetReal(result, OS_IsPaused() ? 1 : 0);
}

// Connected when an interface other than loopback is up and running.
BUILTIN_ROUTINE(F_OSIsNetworkConnected) {
  struct ifaddrs* list = nullptr;
  bool connected = false;
  // When getifaddrs fails there is no list to walk or free, and the answer stays 0.
  if (getifaddrs(&list) == 0) {
    // The walk stops at the first interface that qualifies. Only interface flags are read, so a 1
    // does not prove that a remote host can be reached.
    for (struct ifaddrs* a = list; a && !connected; a = a->ifa_next)
      connected = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK);
    // The list is freed once and after the loop, because the entries being walked belong to it.
    freeifaddrs(list);
  }
  Builtin_SetReal(result, connected ? 1 : 0);
}

// The per-device mouse: the input module keeps one mouse, device 0; the other
// devices have no buttons down and no position.
enum class MouseTest { Held, Pressed, Released };

// The template argument picks the question put to the input service, so three registered names
// share one body. The device number is rounded, so 0.4 still means device 0, and another device
// yields the 0 set at the start.
template <MouseTest kTest>
BUILTIN_ROUTINE(F_DeviceMouseCheckButton) {
  Builtin_SetReal(result, 0);
  if (Builtin_RoundToInt32(Builtin_ArgReal(argc, args, 0)) != 0) return;
  int32_t button = Builtin_RoundToInt32(Builtin_ArgReal(argc, args, 1));
  const IInputService& input = Services_Input();
  bool on = kTest == MouseTest::Held      ? input.MouseHeld(button)
            : kTest == MouseTest::Pressed ? input.MousePressed(button)
                                          : input.MouseReleased(button);
  Builtin_SetReal(result, on ? 1 : 0);
}

// One body serves both axes: true asks for the x coordinate in the room, false for y. A device
// other than 0 gets 0, which cannot be told apart from a mouse that really is at 0.
template <bool kX>
BUILTIN_ROUTINE(F_DeviceMouseRoom) {
  Builtin_SetReal(result, 0);
  if (Builtin_RoundToInt32(Builtin_ArgReal(argc, args, 0)) != 0) return;
  Builtin_SetReal(result, kX ? Services_Input().MouseRoomX() : Services_Input().MouseRoomY());
}

BUILTIN_ROUTINE(F_CountZeroResultZero) {
  Builtin_SetReal(result, 0);
  CountIs(argc, 0);
}

// ---- Virtual keys --------------------------------------------------------------------

BUILTIN_ROUTINE(F_VirtualKeyAdd) {
  Builtin_SetReal(result, 0);
  // The kinds are checked only once the count is known to be five. After this line all of v can be
  // filled without another test.
  if (!CountIs(argc, 5) || !AllOfKind(argc, args, 0, 5, false)) return;
  int32_t v[5];
  for (int i = 0; i < 5; ++i) v[i] = Real_ToInt32(args[i].Real());
  // The number from AddVirtualKey goes to the script unchanged as the handle. VirtualKeySlot later
  // subtracts 1 from a handle to get the slot, so the two have to keep the same numbering.
  Builtin_SetReal(result, Services_Input().AddVirtualKey(v[0], v[1], v[2], v[3], v[4]));
}

// The slot a handle names, or -1 after reporting it.
int32_t VirtualKeySlot(int argc, const GameValue* args) {
  if (!CountIs(argc, 1)) return -1;
  if (!args[0].IsReal()) {
    Builtin_ReportError("Illegal argument");
    return -1;
  }
  // Handles start at 1 and slots at 0: handle 1 names slot 0, handle 3 names slot 2. Handle 0
  // becomes -1 and depends on VirtualKeySlotValid to turn it down.
  int32_t slot = Real_ToInt32(args[0].Real()) - 1;
  if (!Services_Input().VirtualKeySlotValid(slot)) {
    Builtin_ReportError("Illegal virtual key handle");
    return -1;
  }
  return slot;
}

BUILTIN_ROUTINE(F_VirtualKeyDelete) {
  Builtin_SetReal(result, 0);
  int32_t slot = VirtualKeySlot(argc, args);
  // A negative slot means VirtualKeySlot has already reported the problem, so nothing more is said
  // here.
  if (slot >= 0) Services_Input().DeleteVirtualKey(slot);
}

// Registered twice, with true for virtual_key_show and false for virtual_key_hide. The flag is
// passed straight on to the input service.
template <bool kShow>
BUILTIN_ROUTINE(F_VirtualKeyShow) {
  Builtin_SetReal(result, 0);
  int32_t slot = VirtualKeySlot(argc, args);
  if (slot >= 0) Services_Input().ShowVirtualKey(slot, kShow);
}

// ---- Services of other platforms -----------------------------------------------------

bool SlotOk(int argc, const GameValue* args, int i) {
  int32_t slot = Real_ToInt32(Builtin_ArgReal(argc, args, i));
  // Both bounds are included, so there are five slots, 0 to 4. The number is converted to an
  // integer first, and the report is made here, so callers can drop the answer.
  if (slot >= 0 && slot <= 4) return true;
  Builtin_ReportError("Illegal advertising slot number");
  return false;
}

BUILTIN_ROUTINE(F_AdsEnable) {
  Builtin_SetReal(result, 0);
  // The answer of AllOfKind is dropped because the result is 0 in either case. The call is made
  // for its error report.
  if (CountIs(argc, 3)) AllOfKind(argc, args, 0, 3, false);
}
BUILTIN_ROUTINE(F_JexoEnableAds) {
  Builtin_SetReal(result, 0);
  if (CountIs(argc, 5)) AllOfKind(argc, args, 0, 5, false);
}
BUILTIN_ROUTINE(F_AdsSlot) {
  Builtin_SetReal(result, 0);
  if (CountIs(argc, 1) && AllOfKind(argc, args, 0, 1, false)) SlotOk(argc, args, 0);
}
BUILTIN_ROUTINE(F_AdsMove) {
  Builtin_SetReal(result, 0);
  // The slot is the third argument here, index 2, while F_AdsSlot takes it from index 0.
  if (CountIs(argc, 3) && AllOfKind(argc, args, 0, 3, false)) SlotOk(argc, args, 2);
}

// The template count is what the routine enforces, and the table row gives a count of its own to
// the registration. The two are written separately and must be kept equal when a row changes.
template <int kCount>
BUILTIN_ROUTINE(F_CountOnly) {
  Builtin_SetReal(result, 0);
  CountIs(argc, kCount);
}

// The counterpart of F_CountOnly for calls whose result is text. The script gets a string with no
// text instead of the number 0, whether or not the count was right.
template <int kCount>
BUILTIN_ROUTINE(F_CountOnlyNoText) {
  SetNoText(result);
  CountIs(argc, kCount);
}

BUILTIN_ROUTINE(F_ShopLeaveRating) {
  Builtin_SetReal(result, 0);
  if (CountIs(argc, 4)) AllOfKind(argc, args, 0, 4, true);
}

BUILTIN_ROUTINE(F_FacebookStatus) { Builtin_SetText(result, "IDLE"); }

BUILTIN_ROUTINE(F_DevicePicture) {
  // The result is -1 with a right or a wrong count, since the check only adds a report.
  Builtin_SetReal(result, -1);
  CountIs(argc, 0);
}

BUILTIN_ROUTINE(F_NoText) { SetNoText(result); }

BUILTIN_ROUTINE(F_AnalyticsEventExt) {
  SetNoText(result);
  if (argc < 1 || !args[0].IsString()) return;
  // Argument 0 is the event name and the pairs follow it. With argc 5 there are (5 - 1) / 2 = 2
  // pairs, at indexes 1, 2 and 3, 4. Integer division keeps both indexes below argc, and with the
  // name alone the loop does not run.
  for (int pair = 0; pair < (argc - 1) / 2; ++pair) {
    if (!args[1 + 2 * pair].IsString() || !args[2 + 2 * pair].IsReal()) {
      Error_Show("malformed analytics parameter must be string, number pair", false);
      return;
    }
  }
  // No analytics service exists on this platform.
}

BUILTIN_ROUTINE(F_ImmersionPlayEffect) {
  Builtin_SetReal(result, 0);
  if (argc < 1) Error_Show("Too few arguments to immersion_play()", false);
}

// Phone tiles: one message each, naming the call form when the arguments are wrong.
struct TileForm {
  const char* name;
  const char* form;
};

template <int kIndex>
BUILTIN_ROUTINE(F_WinphoneTile);

// A position in this table is the template argument of F_WinphoneTile and is written out again in
// kTileRows, so inserting or moving an entry means renumbering there. The name also selects the
// argument rule in TileArgumentsRight, and the form is the text printed when that rule fails.
const TileForm kTiles[] = {
    {"winphone_tile_title", "winphone_tile_title( title )"},
    {"winphone_tile_count", "winphone_tile_count( count )"},
    {"winphone_tile_back_title", "winphone_tile_back_title( title )"},
    {"winphone_tile_back_content", "winphone_tile_back_content( content )"},
    {"winphone_tile_back_content_wide", "winphone_tile_back_content_wide( content )"},
    {"winphone_tile_front_image", "winphone_tile_front_image( filename )"},
    {"winphone_tile_front_image_small", "winphone_tile_front_image_small( filename )"},
    {"winphone_tile_front_image_wide", "winphone_tile_front_image_wide( filename )"},
    {"winphone_tile_back_image", "winphone_tile_back_image( filename )"},
    {"winphone_tile_back_image_wide", "winphone_tile_back_image_wide( filename )"},
    {"winphone_tile_background_color", "winphone_tile_background_color( color )"},
    {"winphone_tile_icon_image", "winphone_tile_icon_image( filename )"},
    {"winphone_tile_small_icon_image", "winphone_tile_small_icon_image( filename )"},
    {"winphone_tile_small_background_image", "winphone_tile_small_background_image( filename )"},
    {"winphone_tile_wide_content", "winphone_tile_wide_content( content, index )"},
    {"winphone_tile_cycle_images", "winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )"},
};
constexpr int kTileCount = static_cast<int>(sizeof kTiles / sizeof kTiles[0]);

// The tile's name selects the rule, and a name without a branch of its own falls through to the
// last line: exactly one string. In each branch the count is tested before args is read, so a call
// without arguments does not touch args[0].
bool TileArgumentsRight(const std::string& name, int argc, const GameValue* args) {
  if (name == "winphone_tile_count" || name == "winphone_tile_background_color")
    return argc == 1 && args[0].IsReal();
  if (name == "winphone_tile_wide_content") {
    if (argc != 2) {
      Builtin_ReportError("Illegal argument count");
      return false;
    }
    if (!args[0].IsString() && !args[1].IsReal()) {
      Builtin_ReportError("Illegal argument type");
      return false;
    }
    return args[0].IsString() && args[1].IsReal();
  }
  if (name == "winphone_tile_cycle_images") {
    // One to nine file names are accepted. Only the first argument's kind is tested; those after
    // it are just counted.
    if (argc < 1 || argc > 9 || !args[0].IsString()) {
      Builtin_ReportError("Illegal argument count");
      return false;
    }
    return true;
  }
  return argc == 1 && args[0].IsString();
}

template <int kIndex>
BUILTIN_ROUTINE(F_WinphoneTile) {
  // The result is 0 whether the arguments were right or not. The difference shows only in the
  // console message.
  Builtin_SetReal(result, 0);
  if (TileArgumentsRight(kTiles[kIndex].name, argc, args))
    RunnerConsole().Output("Windows Phone functionality not supported on this platform\n");
  else
    RunnerConsole().Output("incorrect arguments to %s\n", kTiles[kIndex].form);
}

// ---- URL opening ---------------------------------------------------------------------

void ReapPlatformChildren() {
  // A finished child is replaced by the last one and the list is shortened, so the order is not
  // kept. The index stays put then, because the moved entry has not been polled yet: when the
  // first of 10, 11, 12 has ended, the list becomes 12, 11 and position 0 is polled again.
  for (size_t i = 0; i < PlatformState().children.size();) {
    if (HostProcess_Poll(PlatformState().children[i])) {
      PlatformState().children[i] = PlatformState().children.back();
      PlatformState().children.pop_back();
    } else {
      ++i;
    }
  }
}

// Serves the three url_open forms, which differ only in the count they demand. Only the first
// argument is used; the others have to be present but are not read, and their kinds are not
// checked.
void OpenUrlArgument(int argc, const GameValue* args, int count) {
  if (argc <= 0 || argc != count) return Builtin_ReportError("Illegal argument count");
  if (!args[0].IsString()) return Builtin_ReportError("Illegal argument type");
  std::string url = args[0].Text();
  // Url_Open does not test the scheme itself, so this check has to come first. Its success or
  // failure does not reach the script, whose result stays 0.
  if (Url_IsOpenable(url)) Url_Open(url);
  else RunnerConsole().Output("url_open: not opening \"%s\" (only http, https and mailto)\n", url.c_str());
}

BUILTIN_ROUTINE(F_UrlOpen) {
  Builtin_SetReal(result, 0);
  OpenUrlArgument(argc, args, 1);
}
BUILTIN_ROUTINE(F_UrlOpenExt) {
  Builtin_SetReal(result, 0);
  OpenUrlArgument(argc, args, 2);
}
BUILTIN_ROUTINE(F_UrlOpenFull) {
  Builtin_SetReal(result, 0);
  OpenUrlArgument(argc, args, 3);
}
BUILTIN_ROUTINE(F_UrlGetDomain) { Builtin_SetText(result, "localhost"); }

// ---- Cloud saves ----------------------------------------------------------------------
// No cloud service exists here: the data goes nowhere and no cloud event ever
// comes; the result is the id the next asynchronous request will take.

BUILTIN_ROUTINE(F_CloudFileSave) {
  Builtin_SetReal(result, 0);
  if (!CountIs(argc, 2)) return;
  if (!args[0].IsString()) return Builtin_ReportError("Illegal argument type");
  const char* name = args[0].Text();
  std::string path = File_ReadPath(name);
  // The file is opened only to find out whether it can be read, and no data is taken from it. An
  // empty path, or one longer than 1023 characters, is treated like a file that cannot be opened.
  std::FILE* file = path.empty() || path.size() > 1023 ? nullptr : std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    RunnerConsole().Output("ERROR!!! :: Failed to open file: %s\n", path.empty() ? name : path.c_str());
    return;
  }
  std::fclose(file);
  Builtin_SetReal(result, AsyncRequest_NextId());
}

BUILTIN_ROUTINE(F_CloudStringSave) {
  Builtin_SetReal(result, 0);
  if (!CountIs(argc, 2)) return;
  if (!args[0].IsString() && !args[1].IsString()) return Builtin_ReportError("Illegal argument type");
  Builtin_SetReal(result, AsyncRequest_NextId());
}

BUILTIN_ROUTINE(F_CloudSynchronise) { Builtin_SetReal(result, AsyncRequest_NextId()); }

// ---- Base64 and digests ----------------------------------------------------------------

// The one string argument, or null (then the result is a string with no text).
const char* TextArgument(GameValue& result, int argc, const GameValue* args) {
  // The result becomes a string with no text before anything is tested, so callers can simply
  // return when they get null.
  SetNoText(result);
  if (argc != 1 || !args[0].IsString()) return nullptr;
  // The pointer may itself be null, since a string value with no text holds a null str. Callers
  // treat that like a wrong argument, and no error is reported. An empty but present text is not
  // null and is processed as zero bytes.
  return args[0].str;
}

BUILTIN_ROUTINE(F_Base64Encode) {
  if (const char* t = TextArgument(result, argc, args)) Builtin_SetText(result, Base64_Encode(t, std::strlen(t)));
}

BUILTIN_ROUTINE(F_Base64Decode) {
  const char* t = TextArgument(result, argc, args);
  if (!t) return;
  size_t n = std::strlen(t);
  // Four Base64 characters carry at most three bytes, so the size passed covers the whole output
  // with 3 to spare: for n = 8 it is 9, while the data is at most 6 bytes.
  Builtin_SetText(result, Base64_Decode(t, n, (3 * n) / 4 + 3));  // cut at the first zero byte
}

// One 16-bit unit per character, little-endian.
std::string Utf16Units(const char* text) {
  std::string units;
  while (*text) {
    // UTF8_Decode moves text forward through the pointer it is given, and that is what ends the
    // loop. "A" becomes the bytes 41 00 and the euro sign, U+20AC, becomes AC 20. No byte order
    // mark or terminator is added.
    uint32_t c = UTF8_Decode(&text);
    units += static_cast<char>(c & 0xFF);
    units += static_cast<char>((c >> 8) & 0xFF);
  }
  return units;
}

// The first flag picks the algorithm and the second the bytes that are digested. "A" is one byte
// as UTF-8 and two as 16-bit units, so the two forms give different digests for the same text.
template <bool kSha1, bool kUnicode>
BUILTIN_ROUTINE(F_DigestString) {
  const char* t = TextArgument(result, argc, args);
  if (!t) return;
  std::string bytes = kUnicode ? Utf16Units(t) : std::string(t);
  // The length comes from size() because the 16-bit form contains zero bytes for plain Latin text.
  // A length taken with strlen would stop after the first character.
  Builtin_SetText(result, kSha1 ? SHA1_HexOf(bytes.data(), bytes.size()) : MD5_HexOf(bytes.data(), bytes.size()));
}

// Feeds the file in pieces; false when it cannot be read.
template <typename Feed>
bool FeedFile(const std::string& path, Feed feed) {
  // Binary mode keeps the bytes as they are on disk, which a digest depends on. An empty path
  // counts as a file that cannot be opened.
  FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // Memory use stays at one 64 KB piece whatever the file size. A file of 65537 bytes arrives as
  // 65536 bytes and then 1, so feed has to use the length it is given. An empty file never calls
  // feed but still returns true, which gives the digest of no bytes.
  char piece[65536];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) feed(piece, n);
  std::fclose(f);
  return true;
}

template <bool kSha1>
BUILTIN_ROUTINE(F_DigestFile) {
  const char* name = TextArgument(result, argc, args);
  if (!name) return;
  std::string path = File_ReadPath(name);  // the save area's file first
  if (kSha1) {
    SHA1Context ctx;
    SHA1Init(&ctx);
    // The context must be initialised before the first piece and finished after the last. If the
    // file cannot be opened, the routine leaves here with the string with no text that
    // TextArgument set, and no error is reported.
    if (!FeedFile(path, [&](const char* p, size_t n) { SHA1Update(&ctx, p, n); })) return;
    SHA1Final(&ctx);
    Builtin_SetText(result, SHA1_Hex(ctx));
  } else {
    MD5Context ctx;
    MD5Init(&ctx);
    if (!FeedFile(path, [&](const char* p, size_t n) { MD5Update(&ctx, p, n); })) return;
    MD5Final(&ctx);
    Builtin_SetText(result, MD5_Hex(ctx));
  }
}

// ---- Windows 8 -------------------------------------------------------------------------

BUILTIN_ROUTINE(F_Win8) {
  Builtin_SetReal(result, 0);
  RunnerConsole().Output("Windows8 functionality not supported\n");
}

// ---- Registration ----------------------------------------------------------------------

struct PlatformRow {
  const char* name;
  const char* older;  // the older name of the same routine, or null
  BuiltinRoutine routine;
  // Passed on to Function_Register. The rows that use -1 belong to routines that accept more than
  // one count and look at argc themselves.
  int32_t argument_count;
};

// Taking the array by reference lets the compiler supply N, so a table can grow without a count to
// maintain. Registration follows row order with the older name straight after the current one:
// achievement_login, Jexo_LoginAchievements, achievement_logout and so on.
template <size_t N>
void RegisterRows(const PlatformRow (&rows)[N]) {
  for (const PlatformRow& row : rows) {
    Function_Register(row.name, row.routine, row.argument_count);
    if (row.older) Function_Register(row.older, row.routine, row.argument_count);
  }
}

const PlatformRow kAchievementRows[] = {
    {"achievement_login", "Jexo_LoginAchievements", F_AchievementCountZero, 0},
    {"achievement_logout", "Jexo_LogoutAchievements", F_AchievementCountZero, 0},
    {"achievement_available", "Jexo_AchievementsAvailable", F_AchievementAvailable, 0},
    {"achievement_post", "Jexo_PostAchievement", F_AchievementPost, 2},
    {"achievement_increment", nullptr, F_AchievementPost, 2},
    {"achievement_post_score", "Jexo_PostScore", F_AchievementPost, 2},
    {"achievement_event", nullptr, F_AchievementEvent, 1},
    {"achievement_show_achievements", nullptr, F_Zero, 0},
    {"achievement_show_leaderboards", nullptr, F_Zero, 0},
    {"achievement_load_friends", nullptr, F_Zero, 0},
    {"achievement_load_progress", nullptr, F_Zero, 0},
    {"achievement_get_challenges", nullptr, F_Zero, 0},
    {"achievement_reset", nullptr, F_Zero, 0},
    {"achievement_show", nullptr, F_Zero, 2},
    {"achievement_get_pic", nullptr, F_Zero, 1},
    {"achievement_get_info", nullptr, F_Zero, 1},
    {"achievement_load_leaderboard", nullptr, F_Zero, 4},
    {"achievement_send_challenge", nullptr, F_Zero, 5},
    {"achievement_show_challenge_notifications", nullptr, F_Zero, 3},
    {"achievement_map_achievement", "Jexo_OF_AddAchievement", F_AchievementMapAchievement, 2},
    {"achievement_map_leaderboard", "Jexo_OF_AddLeaderboard", F_AchievementMapLeaderboard, -1},
    {"achievement_login_status", "Jexo_OF_IsOnline", F_CountZeroResultZero, 0},
};

const PlatformRow kQueryRows[] = {
    {"get_timer", "Jexo_GetTimer", F_GetTimer, 0},
    {"Jexo_GetPlatform", nullptr, F_CountZeroResultZero, 0},
    {"Jexo_GetDevice", nullptr, F_JexoGetDevice, 0},
    {"Jexo_GetCPUDetails", nullptr, F_CountZeroResultZero, 0},
    {"os_get_config", "Jexo_GetConfig", F_OSGetConfig, 0},
    {"os_get_info", nullptr, F_MinusOne, 0},
    {"os_get_language", nullptr, F_OSGetLanguage, 0},
    {"display_get_dpi_x", nullptr, F_DisplayDpi, 0},
    {"display_get_dpi_y", nullptr, F_DisplayDpi, 0},
    {"display_set_gui_size", nullptr, F_DisplaySetGuiSize, 2},
    {"display_get_gui_width", nullptr, F_DisplayGetGuiWidth, 0},
    {"display_get_gui_height", nullptr, F_DisplayGetGuiHeight, 0},
    {"code_is_compiled", nullptr, F_CodeIsCompiled, 0},
    {"window_has_focus", nullptr, F_One, 0},
    {"os_is_paused", "Jexo_OSPauseEvent", F_OSIsPaused, 0},
    {"os_is_network_connected", nullptr, F_OSIsNetworkConnected, 0},
    {"device_get_tilt_x", "Jexo_GetTiltX", F_CountZeroResultZero, 0},
    {"device_get_tilt_y", "Jexo_GetTiltY", F_CountZeroResultZero, 0},
    {"device_get_tilt_z", "Jexo_GetTiltZ", F_CountZeroResultZero, 0},
    {"device_is_keypad_open", "Jexo_IsKeypadOpen", F_Zero, 0},
    {"device_mouse_check_button", "Jexo_MouseCheckButton", F_DeviceMouseCheckButton<MouseTest::Held>, 2},
    {"device_mouse_check_button_pressed", "Jexo_MouseCheckButtonPressed",
     F_DeviceMouseCheckButton<MouseTest::Pressed>, 2},
    {"device_mouse_check_button_released", "Jexo_MouseCheckButtonReleased",
     F_DeviceMouseCheckButton<MouseTest::Released>, 2},
    {"device_mouse_x", "Jexo_MouseX", F_DeviceMouseRoom<true>, 1},
    {"device_mouse_y", "Jexo_MouseY", F_DeviceMouseRoom<false>, 1},
    {"device_mouse_raw_x", "Jexo_MouseXRaw", F_Zero, 1},
    {"device_mouse_raw_y", "Jexo_MouseYRaw", F_Zero, 1},
    {"virtual_key_add", "Jexo_AddVirtualKey", F_VirtualKeyAdd, 5},
    {"virtual_key_delete", "Jexo_DeleteVirtualKey", F_VirtualKeyDelete, 1},
    {"virtual_key_show", "Jexo_ShowVirtualKey", F_VirtualKeyShow<true>, 1},
    {"virtual_key_hide", "Jexo_HideVirtualKey", F_VirtualKeyShow<false>, 1},
};

// An older name can share a row only if routine and argument count are the same. Jexo_EnableAds
// takes five arguments where ads_enable takes three, so it has a row and a routine of its own.
const PlatformRow kServiceRows[] = {
    {"url_open", "Jexo_OpenURL", F_UrlOpen, 1},
    {"url_open_ext", "Jexo_OpenURL_ext", F_UrlOpenExt, 2},
    {"url_open_full", "Jexo_OpenURL_full", F_UrlOpenFull, 3},
    {"url_get_domain", nullptr, F_UrlGetDomain, 1},
    {"cloud_file_save", nullptr, F_CloudFileSave, 2},
    {"cloud_string_save", nullptr, F_CloudStringSave, 2},
    {"cloud_synchronise", nullptr, F_CloudSynchronise, 0},
    {"ads_enable", nullptr, F_AdsEnable, 3},
    {"Jexo_EnableAds", nullptr, F_JexoEnableAds, 5},
    {"ads_disable", nullptr, F_AdsSlot, 1},
    {"Jexo_DisableAds", nullptr, F_AdsSlot, 0},
    {"ads_move", nullptr, F_AdsMove, 3},
    {"ads_get_display_width", nullptr, F_AdsSlot, 1},
    {"ads_get_display_height", nullptr, F_AdsSlot, 1},
    {"ads_event", nullptr, F_CountOnly<1>, 1},
    {"ads_event_preload", nullptr, F_CountOnly<1>, 1},
    {"ads_interstitial_available", nullptr, F_Zero, 0},
    {"ads_interstitial_display", nullptr, F_Zero, 0},
    {"ads_engagement_available", nullptr, F_Zero, 1},
    {"ads_engagement_active", nullptr, F_Zero, 1},
    {"ads_engagement_launch", nullptr, F_Zero, 1},
    {"ads_setup", nullptr, F_Zero, 2},
    {"ads_set_reward_callback", nullptr, F_Zero, 1},
    {"shop_leave_rating", "Jexo_LeaveRating", F_ShopLeaveRating, 4},
    {"playhaven_add_notification_badge", nullptr, F_Zero, 5},
    {"playhaven_position_notification_badge", nullptr, F_Zero, 4},
    {"playhaven_hide_notification_badge", nullptr, F_Zero, 0},
    {"playhaven_update_notification_badge", nullptr, F_Zero, 0},
    {"pocketchange_display_reward", nullptr, F_Zero, 0},
    {"pocketchange_display_shop", nullptr, F_Zero, 0},
    {"clickable_add", nullptr, F_Zero, 6},
    {"clickable_add_ext", nullptr, F_Zero, 8},
    {"clickable_change", nullptr, F_Zero, 4},
    {"clickable_change_ext", nullptr, F_Zero, 5},
    {"clickable_delete", nullptr, F_Zero, 1},
    {"clickable_exists", nullptr, F_Zero, 1},
    {"facebook_init", nullptr, F_Zero, 0},
    {"facebook_login", nullptr, F_CountOnly<1>, 1},
    {"facebook_status", nullptr, F_FacebookStatus, 0},
    {"facebook_graph_request", nullptr, F_CountOnly<4>, 4},
    {"facebook_dialog", nullptr, F_CountOnly<3>, 3},
    {"facebook_post_message", nullptr, F_CountOnly<7>, 7},
    {"facebook_send_invite", nullptr, F_CountOnly<5>, 5},
    {"facebook_logout", nullptr, F_CountOnly<0>, 0},
    {"facebook_user_id", nullptr, F_CountOnlyNoText<0>, 0},
    {"facebook_accesstoken", nullptr, F_CountOnlyNoText<0>, 0},
    {"facebook_launch_offerwall", nullptr, F_Zero, 1},
    {"openfeint_start", "Jexo_OF_StartDashboard", F_CountOnly<0>, 0},
    {"openfeint_send_challenge", "Jexo_OF_SendChallenge", F_CountOnly<3>, 3},
    {"openfeint_send_social", "Jexo_OF_SendSocial", F_CountOnly<3>, 3},
    {"openfeint_send_invite", "Jexo_OF_SendInvite", F_CountOnly<1>, 1},
    {"openfeint_set_url", "Jexo_OF_SetURL", F_CountOnly<1>, 1},
    {"openfeint_accept_challenge", "Jexo_OF_AcceptChallenge", F_CountOnlyNoText<0>, 0},
    {"openfeint_send_result", "Jexo_OF_SendChallengeResult", F_CountOnly<2>, 2},
    {"device_ios_get_imagename", "Jexo_SelectPicture", F_DevicePicture, 0},
    {"device_ios_get_image", "Jexo_GetPictureSprite", F_DevicePicture, 0},
    {"Jexo_GetSessionKey", nullptr, F_Zero, 0},
    {"os_powersave_enable", nullptr, F_Zero, 1},
    {"os_lock_orientation", nullptr, F_Zero, 1},
    {"analytics_event", nullptr, F_NoText, 1},
    {"analytics_event_ext", nullptr, F_AnalyticsEventExt, -1},
    {"immersion_play_effect", nullptr, F_ImmersionPlayEffect, 1},
    {"immersion_stop", nullptr, F_Zero, 0},
};

// The indexes are spelled out because a template argument must be a constant. In each entry the
// number in kTiles[n] and in F_WinphoneTile<n> has to match, or a tile would be checked and
// answered under another tile's name.
const PlatformRow kTileRows[] = {
    {kTiles[0].name, nullptr, F_WinphoneTile<0>, 1},   {kTiles[1].name, nullptr, F_WinphoneTile<1>, 1},
    {kTiles[2].name, nullptr, F_WinphoneTile<2>, 1},   {kTiles[3].name, nullptr, F_WinphoneTile<3>, 1},
    {kTiles[4].name, nullptr, F_WinphoneTile<4>, 1},   {kTiles[5].name, nullptr, F_WinphoneTile<5>, 1},
    {kTiles[6].name, nullptr, F_WinphoneTile<6>, 1},   {kTiles[7].name, nullptr, F_WinphoneTile<7>, 1},
    {kTiles[8].name, nullptr, F_WinphoneTile<8>, 1},   {kTiles[9].name, nullptr, F_WinphoneTile<9>, 1},
    {kTiles[10].name, nullptr, F_WinphoneTile<10>, 1}, {kTiles[11].name, nullptr, F_WinphoneTile<11>, 1},
    {kTiles[12].name, nullptr, F_WinphoneTile<12>, 1}, {kTiles[13].name, nullptr, F_WinphoneTile<13>, 1},
    {kTiles[14].name, nullptr, F_WinphoneTile<14>, 2}, {kTiles[15].name, nullptr, F_WinphoneTile<15>, -1},
};
// Stops the build when an entry is added to or removed from kTiles, as a reminder that kTileRows
// has to follow. It does not count kTileRows itself.
static_assert(kTileCount == 16);

// In the digest routines the first template flag selects SHA-1 over MD5 and the second the 16-bit
// text form. Swapping the two would still compile and give wrong digests.
const PlatformRow kDigestRows[] = {
    {"base64_encode", nullptr, F_Base64Encode, 1},
    {"base64_decode", nullptr, F_Base64Decode, 1},
    {"md5_string_utf8", nullptr, F_DigestString<false, false>, 1},
    {"md5_string_unicode", nullptr, F_DigestString<false, true>, 1},
    {"md5_file", nullptr, F_DigestFile<false>, 1},
    {"sha1_string_utf8", nullptr, F_DigestString<true, false>, 1},
    {"sha1_string_unicode", nullptr, F_DigestString<true, true>, 1},
    {"sha1_file", nullptr, F_DigestFile<true>, 1},
};

// Holds no routine, unlike PlatformRow, because InitWin8Functions registers F_Win8 for all of
// these names.
struct Win8Row {
  const char* name;
  int32_t argument_count;
};

const Win8Row kWin8Rows[] = {
    {"win8_livetile_tile_notification", 4}, {"win8_livetile_tile_clear", 0},
    {"win8_livetile_badge_notification", 1}, {"win8_livetile_badge_clear", 0},
    {"win8_livetile_queue_enable", 1}, {"win8_appbar_enable", 1}, {"win8_appbar_add_element", 6},
    {"win8_appbar_remove_element", 1}, {"win8_share_image", 3}, {"win8_share_screenshot", 2},
    {"win8_share_file", 3}, {"win8_share_url", 3}, {"win8_share_text", 3},
    {"win8_settingscharm_add_entry", 2}, {"win8_settingscharm_add_html_entry", 3},
    {"win8_settingscharm_add_xaml_entry", 4}, {"win8_settingscharm_set_xaml_property", 4},
    {"win8_settingscharm_get_xaml_property", 3}, {"win8_settingscharm_remove_entry", 1},
    {"win8_search_enable", 1}, {"win8_search_disable", 0}, {"win8_search_add_suggestions", 1},
    {"win8_device_touchscreen_available", 0}, {"win8_secondarytile_pin", 8}, {"win8_secondarytile_delete", 1},
    {"win8_secondarytile_badge_notification", 2}, {"win8_livetile_notification_begin", 1},
    {"win8_livetile_notification_secondary_begin", 2}, {"win8_livetile_notification_expiry", 1},
    {"win8_livetile_notification_tag", 1}, {"win8_livetile_notification_text_add", 1},
    {"win8_livetile_notification_image_add", 1}, {"win8_livetile_notification_end", 0},
};

// The language table: primary language ids are Windows's; on Linux the code itself is matched.
const char* const kLanguageCodes[] = {
    "af", "sq", "gsw", "am", "ar", "hy", "as", "az", "ba", "eu", "be", "bn", "br", "bg", "ku", "chr", "ca",
    "zh", "co", "hr", "cs", "da", "prs", "dv", "nl", "en", "et", "fo", "fil", "fi", "fr", "fy", "gl", "ka",
    "de", "el", "kl", "gu", "ha", "haw", "he", "hi", "hu", "is", "ig", "id", "iu", "ga", "xh", "zu", "it",
    "ja", "kn", "kk", "kh", "qut", "rw", "kok", "ko", "ky", "lo", "lv", "lt", "dsb", "lb", "mk", "ms", "ml",
    "mt", "mi", "arn", "mr", "moh", "mn", "ne", "no", "oc", "or", "ps", "pl", "pt", "ff", "pa", "quz", "ro",
    "rm", "ru", "sah", "smn", "sa", "nso", "tn", "si", "sk", "sl", "es", "sw", "sv", "syr", "tg", "tzm", "ta",
    "tt", "te", "th", "bo", "ti", "tr", "tk", "uk", "hsb", "ur", "ug", "uz", "vi", "cy", "wo", "ii", "yo"};

// ---- Read-only variables --------------------------------------------------------------

template <int kValue>
bool GetConstant(Instance*, int32_t, GameValue* out) {
  // The value is a template argument because a getter receives no data of its own from the
  // registration. Each distinct constant therefore becomes a separate function.
  Value_SetReal(out, kValue);
  return true;
}

bool GetOSVersion(Instance*, int32_t, GameValue* out) {
  // The version is worked out again at each read of the variable, which costs a uname call and a
  // parse each time.
  Value_SetReal(out, OS_Version());
  return true;
}

}  // namespace

int32_t OS_Version() {
  struct utsname u;
  if (uname(&u) != 0) return -1;
  int major = 0, minor = 0;
  // Both numbers must be present, and what follows them is ignored: "6.8.0-45-generic" gives 6 and
  // 8. The upper bounds make the packed value fit a signed 32-bit integer, since 32767 * 65536 +
  // 65535 is exactly 2147483647.
  if (std::sscanf(u.release, "%d.%d", &major, &minor) != 2 || major < 0 || major > 32767 || minor < 0 ||
      minor > 65535)
    return -1;
  // The major number goes in the upper 16 bits, so versions compare in the right order as plain
  // integers. Release 6.8 gives 6 * 65536 + 8 = 393224.
  return major * 65536 + minor;
}

// The null passed with each getter is the place of a setter, which makes these variables read-only
// for scripts.
void RegisterPlatformVariables() {
  Variable_BuiltIn_Add("os_type", GetConstant<0>, nullptr);  // os_windows: games take their PC branches
  Variable_BuiltIn_Add("os_device", GetConstant<-1>, nullptr);
  Variable_BuiltIn_Add("os_version", GetOSVersion, nullptr);
  Variable_BuiltIn_Add("os_browser", GetConstant<-1>, nullptr);
  Variable_BuiltIn_Add("browser_width", GetConstant<kBackBufferWidth>, nullptr);
  Variable_BuiltIn_Add("browser_height", GetConstant<kBackBufferHeight>, nullptr);
}

void InitPlatformFunctions() {
  RegisterRows(kAchievementRows);
  RegisterRows(kQueryRows);
  RegisterRows(kServiceRows);
  RegisterRows(kTileRows);
  RegisterRows(kDigestRows);
}

// Kept apart from InitPlatformFunctions, so both have to be called for the full set of names to
// exist.
void InitWin8Functions() {
  for (const Win8Row& row : kWin8Rows) Function_Register(row.name, F_Win8, row.argument_count);
}

bool Url_IsOpenable(const std::string& url) {
  for (const char* scheme : {"http://", "https://", "mailto:"}) {
    size_t n = std::strlen(scheme);
    if (url.size() > n && strncasecmp(url.c_str(), scheme, n) == 0) return true;
  }
  return false;
}

bool Url_Open(const std::string& url) {
  // Finished children from earlier openings are dropped first. Without this the list would keep
  // growing until the next reset.
  ReapPlatformChildren();
  HostSpawn spawn;
  spawn.argv = {"xdg-open", url};
  int error = 0;
  const int64_t pid = HostProcess_Spawn(spawn, &error);
  // A negative id means that no process was started, so there is nothing to add to the child list.
  if (pid < 0) {
    RunnerConsole().Output("url_open: xdg-open could not be started\n");
    return false;
  }
  // The id is kept so that ReapPlatformChildren can poll it later. The true that follows says only
  // that xdg-open was started, not that it managed to open the address.
  PlatformState().children.push_back(pid);
  return true;
}

std::string OS_LanguageCode(const std::string& locale) {
  // Cuts at the first of the three separators, or keeps the whole text when there is none:
  // "de_DE.UTF-8" gives "de", and "fil" stays "fil".
  std::string code = locale.substr(0, locale.find_first_of("_.@"));
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Norwegian Bokmål and Nynorsk share the table's one code.
  if (code == "nb" || code == "nn") code = "no";
  // The whole code has to match, so "fil" is not mistaken for "fi". The locale "C" becomes "c", is
  // not in the table and ends up as "--", as does an empty text.
  for (const char* known : kLanguageCodes) {
    if (code == known) return code;
  }
  return "--";
}


void FunctionPlatform_Reset() {
  // Only children that have ended leave the list. One that is still running is neither stopped nor
  // forgotten, and a later call polls it again.
  ReapPlatformChildren();
}
