#include "net/ZQ2PacketProcessor.h"

#include <atomic>

namespace ZQ2 {

namespace {
std::atomic<PacketProcessor*> singleton{nullptr};
}

PacketProcessor* PacketProcessor::GetSingleton() { return singleton; }
void PacketProcessor::SetSingleton(PacketProcessor* processor) { singleton = processor; }

}  // namespace ZQ2
