#pragma once
// Numbers for profiles on wheel items and list lines. A profile can be
// deleted while a wheel still lists it; its number then finds nothing,
// where its address would point at freed memory.
#include <cstdint>
#include <vector>

#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "engine/core/ZQGuid.h"

class KLVProfileKeys {
public:
    // The profile's number, 1 and up, the same for the same id for as long
    // as the table lives; 0 for none.
    intptr_t KeyOf(const KLVPlayer* player)
    {
        if (!player)
            return 0;
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == player->playerId)
                return intptr_t(i + 1);
        ids.push_back(player->playerId);
        return intptr_t(ids.size());
    }

    // The game's profile of that number; null for 0, an unknown number or a
    // profile that is gone.
    KLVPlayer* Find(intptr_t key) const
    {
        KLVGame* game = KLVGame::GetSingleton();
        if (!game || key < 1 || size_t(key) > ids.size())
            return nullptr;
        return game->FindPlayer(ids[size_t(key - 1)]);
    }

private:
    std::vector<ZQGuid> ids;
};
