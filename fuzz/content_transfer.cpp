// Messages into the logo transfer. Byte 0 picks the sending connection and
// how far the paced uploads move; the rest is one message (its 32-bit type
// first) in a buffer of exactly its size. A download from the connected
// peer is always waiting, so chunks have somewhere to land.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "NetFuzzPeer.h"
#include "engine/core/ZQBitStream.h"
#include "net/ZQContentTransfer.h"

namespace {

bool Take(ContentTransferItem*, void*) { return true; }

// Serves every request with content of a size taken from the id.
bool Serve(ContentTransferItem* item, void*)
{
    if (item->state != 0) return true;
    item->SetSize(int32_t(item->id.data1 % 9000));
    item->kind = 1;
    return true;
}

ZQGuid Wanted()
{
    ZQGuid id;
    id.data1 = 0x1060;
    return id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static netfuzz::Server server;
    static netfuzz::Silent listener;
    static ZQContentTransfer transfer;
    if (size < 1) return 0;
    server.EnsureConnected(&listener);
    transfer.SetManager(&server.processor);
    transfer.SetDownloadCallback(&Take, nullptr);
    transfer.SetUploadCallback(&Serve, nullptr);
    transfer.RequestContent(Wanted(), 0);

    const std::vector<uint8_t> message(data + 1, data + size);
    ZQBitReader reader(message.data(), int32_t(message.size()));
    uint32_t type = 0;
    if (reader.ReadBits(&type, 32)) transfer.OnMessage(data[0] & 1, type, reader);
    transfer.Update(float(data[0] >> 1) * 20.0f);
    server.Tick(20, &listener);
    return 0;
}
