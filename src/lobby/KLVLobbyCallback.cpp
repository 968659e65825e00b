#include "lobby/KLVLobbyCallback.h"

void KLVLobbyCallback::Pump() {
    if (ZQ2::PacketProcessor* packets = ZQ2::PacketProcessor::GetSingleton()) packets->Update(this);
}
