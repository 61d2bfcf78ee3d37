/*
 * Gives scripts the steam_ functions by wrapping the operations of Steam/Steam.h as built-in
 * routines. A table pairs each script name with its routine and argument count, and
 * InitSteamFunctions starts the binding before handing that table over. Nearly every routine runs
 * through SteamReal or SteamText, which set a fallback result, check the arguments, ask whether
 * the binding is up and only then call the operation. No state is held here; whether Steam is
 * available is asked anew on each call.
 */
#include "Function/Function_Steam.h"

#include <cstring>
#include <string>

#include "Function/BuiltinArgs.h"
#include "Steam/Steam.h"

namespace {

// `kinds` spells the expected arguments: T a text, R a real.
bool SteamArgsOk(int argc, const GameValue* args, const char* kinds) {
  // The length of `kinds` is the exact argument count, so "" accepts only a call with no
  // arguments. This test must come before the loop, which indexes args by positions in `kinds`.
  if (argc != static_cast<int>(std::strlen(kinds))) {
    Builtin_ReportError("Illegal argument count");
    return false;
  }
  for (int i = 0; i < argc; ++i) {
    // Any letter other than T is treated as a real. With "TTR" and the arguments text, real, real,
    // the loop stops at i = 1 and reports once, without looking at the third.
    if (kinds[i] == 'T' ? !args[i].IsString() : !args[i].IsReal()) {
      Builtin_ReportError("Illegal argument type");
      return false;
    }
  }
  return true;
}

// `op` is a callable rather than a ready value, so the arguments it reads are touched only after
// their count and kinds have passed, and Steam is not called while the binding is off.
template <typename Op>
void SteamReal(GameValue& result, int argc, const GameValue* args, const char* kinds, Op op) {
  // Set before the checks, so that the early return below leaves -1 as the result.
  Builtin_SetReal(result, -1.0);
  // The arguments are checked first, so a wrong call is reported even when the binding is off.
  if (!SteamArgsOk(argc, args, kinds) || !Steam_IsInitialised()) return;
  // The cast lets one template serve operations of different arithmetic result types; a bool
  // becomes 1 or 0.
  Builtin_SetReal(result, static_cast<double>(op()));
}

// The text counterpart of SteamReal, with "" as the fallback. It shares its name with the
// three-parameter argument reader below; the compiler tells them apart by the number of arguments.
template <typename Op>
void SteamText(GameValue& result, int argc, const GameValue* args, const char* kinds, Op op) {
  Builtin_SetText(result, "");
  if (!SteamArgsOk(argc, args, kinds) || !Steam_IsInitialised()) return;
  Builtin_SetText(result, op());
}

// Short readers for use inside the wrapped expressions. Whole-number parameters go through
// SteamRounded, while Real passes a fraction on unrounded.
const char* SteamText(int argc, const GameValue* args, int i) { return Builtin_ArgTextOrEmpty(argc, args, i); }
int32_t SteamRounded(int argc, const GameValue* args, int i) { return Builtin_ArgRounded(argc, args, i); }
double Real(int argc, const GameValue* args, int i) { return Builtin_ArgReal(argc, args, i); }

// `expr` becomes the body of a lambda, so it is evaluated inside SteamReal and not where the macro
// is written. It may use argc and args, which are captured by reference from the routine. The
// `kinds` string must cover every index that `expr` reads, and its length should equal the count
// in the routine's row of kSteamRows.
#define STEAM_REAL(fn, kinds, expr) \
  BUILTIN_ROUTINE(fn) { SteamReal(result, argc, args, kinds, [&] { return expr; }); }

// The one integer argument read by truncation; the others use SteamRounded.
STEAM_REAL(F_SteamActivateOverlay, "R", SteamOverlay_Activate(Builtin_ArgTruncated(argc, args, 0)))
STEAM_REAL(F_SteamIsOverlayEnabled, "", SteamOverlay_IsEnabled())
STEAM_REAL(F_SteamIsOverlayActivated, "", SteamOverlay_IsActivated())
BUILTIN_ROUTINE(F_SteamGetPersonaName) {
  // Written out because STEAM_REAL can only produce a number.
  SteamText(result, argc, args, "", [] { return SteamUser_GetPersonaName(); });
}
// Bypasses SteamReal, whose fallback of -1 would replace the 0 that answers this question while
// the binding is off.
BUILTIN_ROUTINE(F_SteamInitialised) { Builtin_SetBool(result, Steam_IsInitialised()); }
STEAM_REAL(F_SteamIsCloudEnabledForApp, "", SteamCloud_IsEnabledForApp())
STEAM_REAL(F_SteamIsCloudEnabledForAccount, "", SteamCloud_IsEnabledForAccount())
STEAM_REAL(F_SteamFilePersisted, "T", SteamCloud_FilePersisted(SteamText(argc, args, 0)))
STEAM_REAL(F_SteamGetQuotaTotal, "", SteamCloud_QuotaTotal())
STEAM_REAL(F_SteamGetQuotaFree, "", SteamCloud_QuotaFree())
STEAM_REAL(F_SteamFileWrite, "TTR",
           SteamCloud_FileWrite(SteamText(argc, args, 0), SteamText(argc, args, 1), SteamRounded(argc, args, 2)))
STEAM_REAL(F_SteamFileWriteFile, "TT", SteamCloud_FileWriteFile(SteamText(argc, args, 0), SteamText(argc, args, 1)))
BUILTIN_ROUTINE(F_SteamFileRead) {
  SteamText(result, argc, args, "T", [&] {
    std::string text;
    SteamCloud_FileRead(SteamText(argc, args, 0), &text);
    return text;
  });
}
// Some routines below share one operation and differ only in a fixed argument: both resets call
// SteamStats_ResetAll, with true when achievements are included, and the three score downloads
// pass 1, 0 or 2 to SteamLeaderboard_Download. The friends variant takes no range from the script
// and passes 0, 0.
STEAM_REAL(F_SteamFileDelete, "T", SteamCloud_FileDelete(SteamText(argc, args, 0)))
STEAM_REAL(F_SteamFileExists, "T", SteamCloud_FileExists(SteamText(argc, args, 0)))
STEAM_REAL(F_SteamFileSize, "T", SteamCloud_FileSize(SteamText(argc, args, 0)))
STEAM_REAL(F_SteamFileShare, "T", SteamCloud_FileShare(SteamText(argc, args, 0)))
STEAM_REAL(F_SteamPublishWorkshopFile, "TTTT",
           SteamWorkshop_Publish(SteamText(argc, args, 0), SteamText(argc, args, 1), SteamText(argc, args, 2), SteamText(argc, args, 3)))
STEAM_REAL(F_SteamIsScreenshotRequested, "", SteamScreenshots_IsRequested())
STEAM_REAL(F_SteamSendScreenshot, "TRR",
           SteamScreenshots_Send(SteamText(argc, args, 0), SteamRounded(argc, args, 1), SteamRounded(argc, args, 2)))
STEAM_REAL(F_SteamIsUserLoggedOn, "", SteamUser_IsLoggedOn())
STEAM_REAL(F_SteamGetUserSteamId, "", SteamUser_GetSteamId())
STEAM_REAL(F_SteamSetAchievement, "T", SteamStats_SetAchievement(SteamText(argc, args, 0)))
STEAM_REAL(F_SteamGetAchievement, "T", SteamStats_GetAchievement(SteamText(argc, args, 0)))
STEAM_REAL(F_SteamClearAchievement, "T", SteamStats_ClearAchievement(SteamText(argc, args, 0)))
STEAM_REAL(F_SteamSetStatInt, "TR", SteamStats_SetStatInt(SteamText(argc, args, 0), SteamRounded(argc, args, 1)))
STEAM_REAL(F_SteamSetStatFloat, "TR", SteamStats_SetStatFloat(SteamText(argc, args, 0), Real(argc, args, 1)))
STEAM_REAL(F_SteamSetStatAvgRate, "TRR",
           SteamStats_SetStatAvgRate(SteamText(argc, args, 0), Real(argc, args, 1), Real(argc, args, 2)))
STEAM_REAL(F_SteamGetStatInt, "T", SteamStats_GetStatInt(SteamText(argc, args, 0)))
STEAM_REAL(F_SteamGetStatFloat, "T", SteamStats_GetStatFloat(SteamText(argc, args, 0)))
STEAM_REAL(F_SteamGetStatAvgRate, "T", SteamStats_GetStatAvgRate(SteamText(argc, args, 0)))
STEAM_REAL(F_SteamResetAllStats, "", SteamStats_ResetAll(false))
STEAM_REAL(F_SteamResetAllStatsAchievements, "", SteamStats_ResetAll(true))
STEAM_REAL(F_SteamStatsReady, "", SteamStats_Ready())
STEAM_REAL(F_SteamCreateLeaderboard, "TRR",
           SteamLeaderboard_Create(SteamText(argc, args, 0), SteamRounded(argc, args, 1), SteamRounded(argc, args, 2)))
STEAM_REAL(F_SteamUploadScore, "TR", SteamLeaderboard_Upload(SteamText(argc, args, 0), SteamRounded(argc, args, 1)))
STEAM_REAL(F_SteamDownloadScoresAroundUser, "TRR",
           SteamLeaderboard_Download(SteamText(argc, args, 0), 1, SteamRounded(argc, args, 1), SteamRounded(argc, args, 2)))
STEAM_REAL(F_SteamDownloadScores, "TRR",
           SteamLeaderboard_Download(SteamText(argc, args, 0), 0, SteamRounded(argc, args, 1), SteamRounded(argc, args, 2)))
STEAM_REAL(F_SteamDownloadFriendsScores, "T", SteamLeaderboard_Download(SteamText(argc, args, 0), 2, 0, 0))

#undef STEAM_REAL

const BuiltinEntry kSteamRows[] = {
    {"steam_activate_overlay", F_SteamActivateOverlay, 1},
    {"steam_is_overlay_enabled", F_SteamIsOverlayEnabled, 0},
    {"steam_is_overlay_activated", F_SteamIsOverlayActivated, 0},
    {"steam_get_persona_name", F_SteamGetPersonaName, 0},
    {"steam_initialised", F_SteamInitialised, 0},
    {"steam_is_cloud_enabled_for_app", F_SteamIsCloudEnabledForApp, 0},
    {"steam_is_cloud_enabled_for_account", F_SteamIsCloudEnabledForAccount, 0},
    {"steam_file_persisted", F_SteamFilePersisted, 1},
    {"steam_get_quota_total", F_SteamGetQuotaTotal, 0},
    {"steam_get_quota_free", F_SteamGetQuotaFree, 0},
    {"steam_file_write", F_SteamFileWrite, 3},
    {"steam_file_write_file", F_SteamFileWriteFile, 2},
    {"steam_file_read", F_SteamFileRead, 1},
    {"steam_file_delete", F_SteamFileDelete, 1},
    {"steam_file_exists", F_SteamFileExists, 1},
    {"steam_file_size", F_SteamFileSize, 1},
    {"steam_file_share", F_SteamFileShare, 1},
    {"steam_publish_workshop_file", F_SteamPublishWorkshopFile, 4},
    {"steam_is_screenshot_requested", F_SteamIsScreenshotRequested, 0},
    {"steam_send_screenshot", F_SteamSendScreenshot, 3},
    {"steam_is_user_logged_on", F_SteamIsUserLoggedOn, 0},
    {"steam_get_user_steam_id", F_SteamGetUserSteamId, 0},
    {"steam_set_achievement", F_SteamSetAchievement, 1},
    {"steam_get_achievement", F_SteamGetAchievement, 1},
    {"steam_clear_achievement", F_SteamClearAchievement, 1},
    {"steam_set_stat_int", F_SteamSetStatInt, 2},
    {"steam_set_stat_float", F_SteamSetStatFloat, 2},
    {"steam_set_stat_avg_rate", F_SteamSetStatAvgRate, 3},
    {"steam_get_stat_int", F_SteamGetStatInt, 1},
    {"steam_get_stat_float", F_SteamGetStatFloat, 1},
    {"steam_get_stat_avg_rate", F_SteamGetStatAvgRate, 1},
    {"steam_reset_all_stats", F_SteamResetAllStats, 0},
    {"steam_reset_all_stats_achievements", F_SteamResetAllStatsAchievements, 0},
    {"steam_stats_ready", F_SteamStatsReady, 0},
    {"steam_create_leaderboard", F_SteamCreateLeaderboard, 3},
    {"steam_upload_score", F_SteamUploadScore, 2},
    {"steam_download_scores_around_user", F_SteamDownloadScoresAroundUser, 3},
    {"steam_download_scores", F_SteamDownloadScores, 3},
    {"steam_download_friends_scores", F_SteamDownloadFriendsScores, 1},
};

}  // namespace

// Hands out a pointer to the static table itself, so the caller must not free it and may keep it
// for the life of the program. `rows` is written unconditionally and must not be null.
size_t SteamRows(const BuiltinEntry** rows) {
  *rows = kSteamRows;
  // Taken from the array's own size, so the count follows when a row is added or removed.
  return sizeof kSteamRows / sizeof kSteamRows[0];
}

void InitSteamFunctions() {
  // Its outcome is not consulted here: the names are registered either way, and each routine asks
  // Steam_IsInitialised when it is called.
  Steam_Init();
  Builtin_RegisterTable(kSteamRows);
}
