#include "lobby/KLVLobbyCallback.h"

#include <atomic>

namespace {
std::atomic<KLVLobbyCallback*> singleton{nullptr};
}

KLVLobbyCallback* KLVLobbyCallback::GetSingleton() { return singleton; }
void KLVLobbyCallback::SetSingleton(KLVLobbyCallback* callback) { singleton = callback; }

void KLVLobbyCallback::Pump() {
    if (ZQ2::PacketProcessor* packets = ZQ2::PacketProcessor::GetSingleton()) packets->Update(this);
}
