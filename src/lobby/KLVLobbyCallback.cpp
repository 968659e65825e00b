#include "lobby/KLVLobbyCallback.h"

#include <atomic>

namespace {
std::atomic<KLVLobbyCallback*> singleton{nullptr};
}

KLVLobbyCallback* KLVLobbyCallback::GetSingleton() { return singleton; }
void KLVLobbyCallback::SetSingleton(KLVLobbyCallback* callback) { singleton = callback; }
