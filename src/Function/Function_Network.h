// The network_* built-ins on the socket table (Network/Network.h) and the
// mplay_* built-ins on the empty multiplayer back end (Network/DPlay.h).
//
// The network routines check their argument count and kinds themselves
// ("Illegal argument count", "Illegal argument type", not aborting) and return
// their initial result after any failed check. A size outside the buffer (below
// 0 or past its end) sends nothing and fails. When all 64 ids are in use,
// creating a socket or a server gives -1 and a line on the runner's log.
//
// The mplay routines check nothing and read a missing argument as 0.
#pragma once

void InitNetworkingFunctions();
void InitDPlayFunctions();
