// The mplay_* built-ins: registered so that scripts calling them compile and
// run; the back end has no service behind them, so each gives its fixed answer.
#include "Function/BuiltinArgs.h"
#include "Function/Function_Network.h"
#include "Network/DPlay.h"

namespace {

// "None set" routines leave the result as the caller made it.
BUILTIN_ROUTINE(F_MplayNoResult) {}

// Reads no argument, which lets one routine serve names declared with anything from 0 to 5 of
// them.
BUILTIN_ROUTINE(F_MplayZero) { Builtin_SetReal(result, 0); }

// A string without a text, which reads as "".
BUILTIN_ROUTINE(F_MplayNoText) {
  // The old value is released before the struct is overwritten; otherwise whatever storage it held
  // would be lost. Assigning a fresh GameValue then resets the fields that the next two lines do
  // not set.
  Value_Free(&result);
  result = GameValue{};
  result.kind = VALUE_STRING;
  result.str = nullptr;
}

// This routine and the three after it read the shared state at call time, so they follow any
// change made to it.
BUILTIN_ROUTINE(F_MplayConnectStatus) { Builtin_SetReal(result, DPlay_State().connect_status); }
BUILTIN_ROUTINE(F_MplaySessionStatus) { Builtin_SetReal(result, DPlay_State().session_status); }
BUILTIN_ROUTINE(F_MplayMessageId) { Builtin_SetReal(result, DPlay_State().message_id); }
BUILTIN_ROUTINE(F_MplayMessagePlayer) { Builtin_SetReal(result, DPlay_State().message_player); }

BUILTIN_ROUTINE(F_MplayDataRead) { Builtin_SetReal(result, 0); }

BUILTIN_ROUTINE(F_MplayMessageValue) {
  // The stored value carries its own kind, so it goes through Value_Copy rather than the number
  // setter its neighbours use.
  Value_Copy(&result, &DPlay_State().message_value);
}

BUILTIN_ROUTINE(F_MplayMessageName) {
  const char* name = DPlay_PlayerName(DPlay_State().message_player);
  // A null name is replaced, so the script still receives a text.
  Builtin_SetText(result, name ? name : "(unknown)");
}

// The count belongs to the script name, not to the routine: F_MplayZero stands in rows with 0, 1,
// 2, 3 and 5 arguments. Changing a shared routine changes the answer of each name that uses it.
constexpr BuiltinEntry kDPlayBuiltins[] = {
    {"mplay_init_ipx", F_MplayZero, 0},
    {"mplay_init_tcpip", F_MplayZero, 1},
    {"mplay_init_modem", F_MplayZero, 2},
    {"mplay_init_serial", F_MplayZero, 5},
    {"mplay_connect_status", F_MplayConnectStatus, 0},
    {"mplay_end", F_MplayNoResult, 0},
    {"mplay_session_mode", F_MplayNoResult, 1},
    {"mplay_session_create", F_MplayZero, 3},
    {"mplay_session_find", F_MplayZero, 0},
    {"mplay_session_name", F_MplayNoText, 1},
    {"mplay_session_join", F_MplayZero, 2},
    {"mplay_session_status", F_MplaySessionStatus, 0},
    {"mplay_session_end", F_MplayNoResult, 0},
    {"mplay_player_find", F_MplayZero, 0},
    {"mplay_player_name", F_MplayNoText, 1},
    {"mplay_player_id", F_MplayZero, 1},
    {"mplay_data_write", F_MplayZero, 2},
    {"mplay_data_read", F_MplayDataRead, 1},
    {"mplay_data_mode", F_MplayNoResult, 1},
    {"mplay_message_send", F_MplayZero, 3},
    {"mplay_message_send_guaranteed", F_MplayZero, 3},
    {"mplay_message_receive", F_MplayZero, 1},
    {"mplay_message_id", F_MplayMessageId, 0},
    {"mplay_message_value", F_MplayMessageValue, 0},
    {"mplay_message_player", F_MplayMessagePlayer, 0},
    {"mplay_message_name", F_MplayMessageName, 0},
    {"mplay_message_count", F_MplayZero, 1},
    {"mplay_message_clear", F_MplayNoResult, 1},
    {"mplay_ipaddress", F_MplayNoText, 0},
};

}  // namespace

void InitDPlayFunctions() { Builtin_RegisterTable(kDPlayBuiltins); }
