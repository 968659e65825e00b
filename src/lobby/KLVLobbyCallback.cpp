#include "lobby/KLVLobbyCallback.h"

#include "board/KLVGameInstance.h"

void KLVLobbyCallback::Pump() {
    if (ZQ2::PacketProcessor* processor = Packets()) processor->Update(this);
}

bool KLVLobbyCallback::Send(int32_t clientIndex, int32_t channel, const uint8_t* data, int32_t length) {
    ZQ2::PacketProcessor* processor = Packets();
    if (!processor || !processor->IsConnected(clientIndex)) return false;
    return processor->Send(clientIndex, channel, data, length, 0);
}

void KLVLobbyCallback::SendToClientList(const std::list<Subscriber>& recipients, int32_t channel,
                                        const uint8_t* data, int32_t length) {
    for (const Subscriber& recipient : recipients) Send(recipient.clientIndex, channel, data, length);
}
