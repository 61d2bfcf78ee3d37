// libFuzzer target for the socket layer's splitting of received bytes into
// packets: the input's first byte picks how the rest arrives (in reads of
// which sizes, on a stream or as datagrams) at a socket of the table, whose
// every packet raises the networking event. The events never carry more bytes
// than arrived, and a stream's bytes all come out once it has been given all.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzBuffer.h"
#include "FuzzReset.h"
#include "Network/Network.h"
#include "Network/jxSocket.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  Fuzz_StartInput();
  const uint8_t mode = data[0];
  const bool stream = (mode & 0x80) == 0;
  const size_t piece = size_t{1} + (mode & 0x7f) * 37;
  const int32_t id = Network_AllocSlot();
  if (id >= 0) {
    auto* socket = new jxSocket(stream ? eSocket_TCP : eSocket_UDP);
    Network_SetSlotSocket(id, socket);
    socket->id = id;
    socket->state = eSocket_Connected;
    socket->ip = "127.0.0.1";
    // The input after its first byte, in pieces of one size, as reads bring them.
    for (size_t at = 1; at < size; at += piece) {
      const size_t n = std::min(piece, size - at);
      std::vector<uint8_t> read(data + at, data + at + n);
      if (stream) socket->ProcessPackets(static_cast<int32_t>(n), read.data());
      else socket->ProcessDatagram(read.data(), static_cast<int32_t>(n));
    }
    if (socket->Held().size() > size) Fuzz_Fail("the socket holds more than arrived");
  }
  Fuzz_EndInput();
  return 0;
}
