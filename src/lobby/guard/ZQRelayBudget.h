#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

// What members may ask of other members through the room (invitations,
// requests to join a chat room or a game, answers passed back), on the
// network clock (ms): a burst, then a steady rate, per sender, per sender
// and recipient, and for the whole room. Records that have filled again
// are trimmed, and past the bound the stalest go first.
class ZQRelayBudget {
public:
    static constexpr float kSenderBurst = 10.0f, kSenderPerSecond = 1.0f;
    static constexpr float kPairBurst = 3.0f, kPairPerSecond = 0.2f;
    // The whole room's share grows with its places. A room is at its
    // busiest after its host restarts: every member logs in again and at
    // once rejoins its chat room (an ask, or an owner's invitations: about
    // one relay a member), while the others go on as before. A share fixed
    // for a small room turned members of a large one away for good.
    static constexpr float kRoomBurst = 200.0f, kRoomPerSecond = 50.0f;
    static constexpr float kRoomBurstPerPlace = 2.0f, kRoomPerSecondPerPlace = 0.25f;
    static constexpr size_t kMaxRecords = 4096;

    // One relay from sender to recipient now, in a room of this many
    // places; false past any budget (and then nothing is spent).
    bool Admit(uint32_t senderId, uint32_t recipientId, uint32_t now, size_t places = 0);
    void Trim(uint32_t now);
    void Clear();
    size_t Records() const { return senders.size() + pairs.size(); }

private:
    struct Bucket {
        float tokens = 0.0f;
        uint32_t stamp = 0;
    };
    static float Refill(const Bucket& bucket, float burst, float perSecond, uint32_t now);
    static float RoomBurst(size_t places);
    static float RoomPerSecond(size_t places);
    template <typename Key>
    static Bucket& Find(std::map<Key, Bucket>& map, const Key& key, float burst, uint32_t now);
    template <typename Key>
    static void Bound(std::map<Key, Bucket>& map);

    std::map<uint32_t, Bucket> senders;
    std::map<std::pair<uint32_t, uint32_t>, Bucket> pairs;
    Bucket room{kRoomBurst, 0};
    bool roomStarted = false;
};
