/*
 * Decides by token buckets whether one relay may pass now. Admit brings the buckets of the sender,
 * of the pair and of the room up to date, then takes a token from each if all three have one.
 * Refilling is worked out from the stored stamp at the next use, so nothing runs on a timer. Bound
 * and Trim keep the two maps small.
 */
#include "lobby/guard/ZQRelayBudget.h"

#include <algorithm>

float ZQRelayBudget::Refill(const Bucket& bucket, float burst, float perSecond, uint32_t now)
{
    // Unsigned subtraction keeps the elapsed time right across a clock wrap. An empty pair bucket
    // 5000 ms on gains 5000 * 0.2 / 1000 = 1 token.
    return std::min(burst, bucket.tokens + float(uint32_t(now - bucket.stamp)) * perSecond / 1000.0f);
}

float ZQRelayBudget::RoomBurst(size_t places)
{
    // The floor holds up to 100 places; 150 places give 300.
    return std::max(kRoomBurst, float(places) * kRoomBurstPerPlace);
}

float ZQRelayBudget::RoomPerSecond(size_t places)
{
    return std::max(kRoomPerSecond, float(places) * kRoomPerSecondPerPlace);
}

template <typename Key>
ZQRelayBudget::Bucket& ZQRelayBudget::Find(std::map<Key, Bucket>& map, const Key& key, float burst, uint32_t now)
{
    return map.try_emplace(key, Bucket{burst, now}).first->second;
}

template <typename Key>
void ZQRelayBudget::Bound(std::map<Key, Bucket>& map)
{
    if (map.size() <= kMaxRecords)
        return;
    // The signed difference orders stamps across a clock wrap.
    auto stalest = map.begin();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (int32_t(it->second.stamp - stalest->second.stamp) < 0)
            stalest = it;
    map.erase(stalest);
}

bool ZQRelayBudget::Admit(uint32_t senderId, uint32_t recipientId, uint32_t now, size_t places)
{
    const float roomBurst = RoomBurst(places);
    if (!roomStarted) {
        room = Bucket{roomBurst, now};
        roomStarted = true;
    }
    Bucket& sender = Find(senders, senderId, kSenderBurst, now);
    Bucket& pair = Find(pairs, std::make_pair(senderId, recipientId), kPairBurst, now);
    const float senderTokens = Refill(sender, kSenderBurst, kSenderPerSecond, now);
    const float pairTokens = Refill(pair, kPairBurst, kPairPerSecond, now);
    const float roomTokens = Refill(room, roomBurst, RoomPerSecond(places), now);
    const bool admitted = senderTokens >= 1.0f && pairTokens >= 1.0f && roomTokens >= 1.0f;
    const float spent = admitted ? 1.0f : 0.0f;
    // A refusal also stores the refilled tokens with the new stamp, so no elapsed time counts
    // twice.
    sender = Bucket{senderTokens - spent, now};
    pair = Bucket{pairTokens - spent, now};
    room = Bucket{roomTokens - spent, now};
    // Bound may erase entries, so it runs after the last use of the references.
    Bound(senders);
    Bound(pairs);
    return admitted;
}

void ZQRelayBudget::Trim(uint32_t now)
{
    // A bucket untouched long enough to be full again is as good as a new one.
    std::erase_if(senders,
                  [&](const auto& e) { return Refill(e.second, kSenderBurst, kSenderPerSecond, now) >= kSenderBurst; });
    std::erase_if(pairs,
                  [&](const auto& e) { return Refill(e.second, kPairBurst, kPairPerSecond, now) >= kPairBurst; });
}

void ZQRelayBudget::Clear()
{
    senders.clear();
    pairs.clear();
    room = Bucket{kRoomBurst, 0};
    roomStarted = false;
}
