/*
 * Sets up each store test with console text captured in log_, and takes the binding and the client
 * apart again afterwards. The start helpers build on one another: Start sets the application id
 * and registers the functions, StartWith installs a client before that, and StartReady posts a
 * statistics result that one frame delivers. CompleteFinished turns finished requests into plain
 * values.
 */
#include "SteamFixture.h"

#include <unistd.h>

#include "Async/AsyncRequest.h"
#include "Base/Console.h"
#include "Base/Error.h"
#include "Base/Paths.h"
#include "Code/Error.h"
#include "Function/Function_Steam.h"
#include "Run/GameData.h"
#include "Steam/Steam.h"
#include "Support/DataStructures.h"

namespace steamtest {

void SteamFixture::SetUp() {
  Console_SetEcho(false);
  Console_SetCapture(&log_);
  Error_Reset();
  Error_State().dialog_enabled = false;
}

void SteamFixture::TearDown() {
  // The binding lets go of the client before the client goes.
  Steam_Shutdown();
  HostSteam_SetClient(nullptr);
  Console_SetCapture(nullptr);
  Console_SetEcho(true);
  Error_Reset();
  unlink(AppIdFile().c_str());
}

std::string SteamFixture::AppIdFile() { return Paths_ExecutableFolder() + "steam_appid.txt"; }

void SteamFixture::Start(uint32_t app_id) {
  LoadGame_Data().general.steam_app_id = app_id;
  InitSteamFunctions();
}

void SteamFixture::StartWith(FakeSteamClient* client) {
  HostSteam_SetClient(client);
  Start(kAppId);
  ASSERT_TRUE(Steam_IsInitialised()) << log_;
  log_.clear();
}

void SteamFixture::StartReady(FakeSteamClient* client) {
  StartWith(client);
  SteamStatsReceived received;
  received.game_id = kAppId;
  received.result = 1;
  client->Post(received);
  Frame();
  ASSERT_EQ(SteamStats_Ready(), 1) << log_;
}

void SteamFixture::Frame() { Steam_Process(); }

std::vector<Completed> SteamFixture::CompleteFinished() {
  std::vector<Completed> out;
  while (AsyncRequest* r = AsyncRequest_TakeFinished()) {
    Completed c;
    c.id = r->id;
    // Starting at -1 means a result that sets no map index skips both the copying and the
    // destroying.
    int32_t index = -1;
    if (r->Result(&index, &c.event) && index >= 0) {
      if (CDS_Map* map = DS_Maps().Get(index)) {
        map->ForEach([&](const MapEntry* e) {
          // Each value is copied out because the map is destroyed straight after the walk.
          MapValue v;
          v.is_text = e->value.IsString();
          if (v.is_text)
            v.text = e->value.Text();
          else
            v.real = e->value.real;
          c.map[e->key.Text()] = v;
        });
      }
      DS_DestroyMap(index);
    }
    r->CleanUp();
    delete r;
    out.push_back(c);
  }
  return out;
}

}  // namespace steamtest
