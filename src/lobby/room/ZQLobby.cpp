/*
 * Keeps a room's players, games and chat rooms in owning lists, with indexes beside them for quick
 * lookup. Players enter through AddPlayer, which fills the id, name and client indexes;
 * RenamePlayer and BindClient keep the last two in step afterwards. Ranking sorts the player list
 * and can leave a save due, which SaveIfDue carries out later. The last functions derive the admin
 * code by which a room is recognised as this installation's own.
 */
#include "lobby/room/ZQLobby.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/ZQKeyFile.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQSettingsManager.h"
#include "lobby/room/ZQFileSaver.h"
#include "lobby/service/KLVLobbyCallback.h"

namespace {

std::string Upper(std::string text) {
    ToUpperInPlace(text);
    return text;
}

bool NameBefore(const ZQLobbyPlayer* a, const ZQLobbyPlayer* b) { return Upper(a->name) < Upper(b->name); }

// The deciding groups of the status order, most important first.
int StatusGroup(const ZQLobbyPlayer* p) {
    // The masked bits must equal kHosting exactly; any other mix of them falls through to the
    // tests below.
    if ((p->status & 0x06) == ZQLobbyPlayer::kHosting) return 0;
    if (p->status & ZQLobbyPlayer::kInGame) return 1;
    if (p->status & ZQLobbyPlayer::kOnline) return 2;
    return 3;
}

template <class Less>
void StableSortPlayers(std::vector<std::unique_ptr<ZQLobbyPlayer>>& players, Less less) {
    std::stable_sort(players.begin(), players.end(),
                     [&](const auto& a, const auto& b) { return less(a.get(), b.get()); });
}

}  // namespace

// Changes a to z and nothing else, whatever the locale. Bytes above 127 stay as they are, so names
// that differ in the case of an accented letter remain different.
void ToUpperInPlace(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
}

ZQLobby::ZQLobby() {
    if (ZQSettingsManager* settings = ZQSettingsManager::GetSingleton()) folder = settings->GetUserDataFolder("GameRooms");
    secrets = std::make_unique<ZQProtectedText>(ZQProtectedText::DefaultKeyPath());
    installationKeyPath = DefaultInstallationKeyPath();
    createPlayer = [] { return std::make_unique<ZQLobbyPlayer>(); };
}

ZQLobby::~ZQLobby() {
    // What this room handed to the saver is on disk before the room goes.
    if (saver) saver->Flush();
    if (logFile) std::fclose(logFile);
    games.clear();
    chatRooms.clear();
    ClearPlayers();
}

ZQLobby* ZQLobby::Current() {
    KLVLobbyCallback* callback = KLVLobbyCallback::GetSingleton();
    return callback ? callback->room : nullptr;
}

// A line logged while no room is current is dropped.
void ZQLobby::Log(const char* format, ...) {
    ZQLobby* room = Current();
    if (!room) return;
    va_list arguments;
    va_start(arguments, format);
    room->LogLine(format, arguments);
    va_end(arguments);
}

void ZQLobby::SetFolder(const std::string& newFolder) {
    folder = newFolder;
    // An empty folder stays empty: a slash added to it would name the root of the file system.
    if (!folder.empty() && folder.back() != '/') folder += '/';
}

void ZQLobby::SetKeyFiles(const std::string& secretKeyPath, const std::string& newInstallationKeyPath) {
    secrets = std::make_unique<ZQProtectedText>(secretKeyPath);
    installationKeyPath = newInstallationKeyPath;
    storedAdminCode.clear();
    storedAdminCodeClear.clear();
}

void ZQLobby::ClearPlayers() {
    // The indexes hold plain pointers to the records, so they are emptied before players destroys
    // those.
    idIndex.clear();
    byClient.clear();
    nameIndex.clear();
    players.clear();
    takenOut.clear();
}

std::unique_ptr<ZQLobbyGame> ZQLobby::RemoveGame(int32_t gameId) {
    const auto found = std::find_if(games.begin(), games.end(), [gameId](const auto& g) { return g->gameId == gameId; });
    if (found == games.end()) return nullptr;
    // Moved out first, because erasing the slot while it still owned the game would destroy it.
    // The caller owns the result.
    std::unique_ptr<ZQLobbyGame> game = std::move(*found);
    games.erase(found);
    return game;
}

void ZQLobby::AddNewGame(std::unique_ptr<ZQLobbyGame> game) {
    // An id a host gave its game (or one still in use after the ids came
    // round) is skipped: two games never share one.
    for (size_t tries = 0; tries <= games.size(); ++tries) {
        // The new game is not listed yet, so with n games one of n + 1 tries meets a free id, as
        // long as kMaxGameId is above n. With nextGameId 5 and games 5 and 6 listed, the third try
        // settles on 7 and leaves 8 for the next.
        if (nextGameId < 1 || nextGameId > kMaxGameId) nextGameId = 1;
        game->gameId = nextGameId;
        nextGameId = nextGameId >= kMaxGameId ? 1 : nextGameId + 1;
        if (!FindGame(game->gameId)) break;
    }
    games.push_back(std::move(game));
}

size_t ZQLobby::AddGame(std::unique_ptr<ZQLobbyGame> game) {
    // The pointers are compared, not the ids. If the list already owns this object, the parameter
    // has to give it up, or its destructor would delete a game that is still listed.
    const auto found = std::find(games.begin(), games.end(), game);
    if (found != games.end()) {
        (void)game.release();  // already ours
        return size_t(found - games.begin());
    }
    games.push_back(std::move(game));
    return games.size() - 1;
}

std::unique_ptr<ChatRoom> ZQLobby::RemoveChatRoom(int32_t chatRoomId) {
    if (!FindChatRoom(chatRoomId)) return nullptr;
    // FindChatRoom has just checked this id's entry against the list, so at() finds it and the
    // position is right.
    const size_t at = chatRoomIndex.at(chatRoomId);
    std::unique_ptr<ChatRoom> removed = std::move(chatRooms[at]);
    chatRooms.erase(chatRooms.begin() + std::ptrdiff_t(at));
    // The rooms behind the erased one moved down a place, which makes their indexed positions
    // wrong.
    IndexChatRooms(true);
    return removed;
}

size_t ZQLobby::RemoveChatRooms(const std::function<bool(ChatRoom&)>& gone) {
    const size_t before = chatRooms.size();
    // Null entries go as well, since indexing follows each pointer; they count in the number
    // returned.
    std::erase_if(chatRooms, [&](std::unique_ptr<ChatRoom>& r) { return !r || gone(*r); });
    IndexChatRooms(true);
    return before - chatRooms.size();
}

void ZQLobby::IndexChatRooms(bool afresh) const {
    // Rooms are added at the end and removed through RemoveChatRooms: a
    // list that grew has only its new rooms to index. One emptied and
    // filled again behind the index shows at its ends.
    const auto stands = [&](const IndexedEnd& end, size_t at) {
        // The id is compared too, because a new room may be allocated at the address of a
        // destroyed one. The remembered pointer is compared but not followed, so it may dangle.
        return chatRooms[at].get() == end.room && chatRooms[at]->id == end.id;
    };
    // The size is tested first, as stands reads the list at indexedChatRooms - 1. With 5 rooms
    // indexed, 7 listed and both ends unchanged, positions 5 and 6 are all that is added.
    if (afresh || chatRooms.size() < indexedChatRooms ||
        (indexedChatRooms > 0 && (!stands(indexedHead, 0) || !stands(indexedTail, indexedChatRooms - 1)))) {
        chatRoomIndex.clear();
        indexedChatRooms = 0;
    }
    // This also catches the empty list, on which front() and back() below must not be called.
    if (indexedChatRooms == chatRooms.size()) return;
    for (; indexedChatRooms < chatRooms.size(); ++indexedChatRooms)
        chatRoomIndex.try_emplace(chatRooms[indexedChatRooms]->id, indexedChatRooms);
    indexedHead = {chatRooms.front().get(), chatRooms.front()->id};
    indexedTail = {chatRooms.back().get(), chatRooms.back()->id};
}

ZQLobbyPlayer* ZQLobby::FindPlayer(uint32_t playerId) const {
    const auto found = idIndex.find(playerId);
    return found == idIndex.end() ? nullptr : found->second;
}

ZQLobbyPlayer* ZQLobby::FindPlayerFrom(uint32_t playerId) const {
    // Gives the player with this id or the next higher one, which lets a caller walk the players
    // by id. With ids 3 and 7, asking for 4 gives 7 and asking for 8 gives null.
    const auto found = idIndex.lower_bound(playerId);
    return found == idIndex.end() ? nullptr : found->second;
}

ZQLobbyPlayer* ZQLobby::FindPlayerByName(const std::string& playerName) const {
    const std::string wanted = Upper(playerName);
    const auto [first, last] = nameIndex.equal_range(wanted);
    // An entry whose record was renamed behind the index's back names
    // nobody: better no answer than the wrong player.
    const auto found =
        std::find_if(first, last, [&wanted](const auto& entry) { return Upper(entry.second->name) == wanted; });
    return found == last ? nullptr : found->second;
}

void ZQLobby::RenamePlayer(ZQLobbyPlayer* player, const std::string& newName) {
    if (player->name == newName) return;
    // Looked up under the old name, so this must come before the assignment. Several records can
    // share an upper-cased name, hence the search for this very record.
    const auto [first, last] = nameIndex.equal_range(Upper(player->name));
    const auto found = std::find_if(first, last, [player](const auto& entry) { return entry.second == player; });
    player->name = newName;
    // A record that is not listed (a member's own profile before login) has
    // no entry to move.
    if (found == last) return;
    nameIndex.erase(found);
    nameIndex.emplace(Upper(newName), player);
}

ZQLobbyPlayer* ZQLobby::FindPlayerByClient(int32_t client) const {
    if (serverMode) {
        const auto found = byClient.find(client);
        if (found == byClient.end()) return nullptr;
        ZQLobbyPlayer* p = found->second;
        // The record may have gone offline or changed its client since it was bound, so the entry
        // is checked against it and a stale one answers null.
        return (p->status & ZQLobbyPlayer::kOnline) && p->clientIndex == client ? p : nullptr;
    }
    for (const auto& p : players)
        if ((p->status & ZQLobbyPlayer::kOnline) && p->clientIndex == client) return p.get();
    return nullptr;
}

void ZQLobby::BindClient(ZQLobbyPlayer* player, int32_t client) {
    // The entry is erased only if it is still this player's: the number may have been bound to
    // another record since, and that one must stay reachable.
    if (const auto old = byClient.find(player->clientIndex); old != byClient.end() && old->second == player)
        byClient.erase(old);
    player->clientIndex = client;
    // Only listed records, on a real connection: the host's own player is
    // found as the local player.
    if (client >= 0 && client != ZQLobbyPlayer::kNoClient && client != ZQLobbyPlayer::kOwnClient &&
        FindPlayer(player->id) == player)
        byClient[client] = player;
}

ZQLobbyGame* ZQLobby::FindGame(int32_t gameId) const {
    for (const auto& g : games)
        if (g->gameId == gameId) return g.get();
    return nullptr;
}

ChatRoom* ZQLobby::FindChatRoom(int32_t chatRoomId) const {
    for (bool afresh : {false, true}) {
        IndexChatRooms(afresh);
        const auto found = chatRoomIndex.find(chatRoomId);
        if (found == chatRoomIndex.end()) return nullptr;
        // A position that no longer holds the room: the list changed behind
        // the index, which is made again once.
        if (found->second < chatRooms.size() && chatRooms[found->second]->id == chatRoomId)
            return chatRooms[found->second].get();
    }
    return nullptr;
}

// Answers 0 for a player in no room, and the first room in list order for one in several.
int32_t ZQLobby::FindChatRoomOfPlayer(uint32_t playerId) const {
    for (const auto& r : chatRooms)
        if (r->IsMember(playerId)) return r->id;
    return 0;
}

// Case does not tell names apart: with Ann listed, ANN is taken.
bool ZQLobby::IsNameFree(const std::string& playerName) const { return FindPlayerByName(playerName) == nullptr; }

ZQLobbyPlayer* ZQLobby::GetLastLocalPlayer() const {
    if (lastLocalPlayerId == 0) return nullptr;
    ZQLobbyPlayer* player = FindPlayer(lastLocalPlayerId);
    // A deleted record can still be listed and indexed, so finding it is not enough.
    return player && !(player->status & ZQLobbyPlayer::kDeleted) ? player : nullptr;
}

ZQLobbyPlayer* ZQLobby::AddPlayer(std::unique_ptr<ZQLobbyPlayer> player) {
    // Stays valid when the list grows or is sorted, since that moves the owning pointers and not
    // the records.
    ZQLobbyPlayer* added = player.get();
    // An id already in the index stays with its first holder. The check below then fails, and the
    // second record is listed without being bound to its client.
    idIndex.emplace(added->id, added);
    if (FindPlayer(added->id) == added) BindClient(added, added->clientIndex);
    nameIndex.emplace(Upper(added->name), added);
    players.push_back(std::move(player));
    return added;
}

ZQLobbyPlayer* ZQLobby::AddNewPlayer(std::unique_ptr<ZQLobbyPlayer> player) {
    // Ids count upwards and are not handed out again here; 0 is refused because it stands for no
    // player. On this path the record passed in is destroyed with the parameter.
    if (nextPlayerId == 0 || nextPlayerId > kMaxPlayerId) {
        LogMessage("Game room %s has given out every player id", GuidToText(roomId).c_str());
        return nullptr;
    }
    player->id = nextPlayerId++;
    return AddPlayer(std::move(player));
}

void ZQLobby::SaveIfDue() {
    if (!saveDue) return;
    // A new player ranked out of turn: the save ranks the room first.
    if (rerankDue) Rerank(false);
    // Cleared after Rerank, which sets it again when called with false; cleared before, it would
    // leave a second save due.
    saveDue = false;
    SaveInBackground();
}

void ZQLobby::Rerank(bool save) {
    if (!serverMode) return;
    for (const auto& p : players) p->ComputeRankScore();
    // Stable, so players with equal scores keep the order they had in the list.
    StableSortPlayers(players, [](const ZQLobbyPlayer* a, const ZQLobbyPlayer* b) { return a->rankScore > b->rankScore; });
    int32_t position = 0, previousScore = -10000, previousRank = -10000;
    for (const auto& p : players) {
        if (p->status & ZQLobbyPlayer::kDeleted) continue;
        // Equal scores share a rank, and the next lower score takes its position in the list: 50,
        // 40, 40, 30 gives ranks 0, 1, 1, 3. Deleted records take up no position.
        const int32_t newRank = p->rankScore == previousScore ? previousRank : position;
        if (newRank != p->rank) {
            ++p->updateCounter;
            p->rank = newRank;
        }
        previousScore = p->rankScore;
        previousRank = p->rank;
        ++position;
    }
    // Kept so that RankNewPlayer can carry on from the end of this walk without repeating it.
    rankedCount = position;
    lastRankedScore = previousScore;
    lastRankedRank = previousRank;
    rerankDue = false;
    if (save)
        Save();
    else
        saveDue = true;
}

void ZQLobby::RankNewPlayer(ZQLobbyPlayer* player) {
    if (!serverMode) return;
    player->ComputeRankScore();
    if (player->status & ZQLobbyPlayer::kDeleted) return;
    // As Rerank would walk it: last in the list, below everyone ranked.
    if (rankedCount > 0 && player->rankScore > lastRankedScore) rerankDue = saveDue = true;
    // After scores 50, 40, 40 a newcomer with 40 gets rank 1 and one with 30 gets 3. One with 60
    // also gets 3 for now, but sets rerankDue, so the next SaveIfDue sorts it into place. Each
    // call raises rankedCount, so a player must be passed just once between two Reranks.
    const int32_t newRank = player->rankScore == lastRankedScore ? lastRankedRank : rankedCount;
    if (newRank != player->rank) {
        ++player->updateCounter;
        player->rank = newRank;
    }
    lastRankedScore = player->rankScore;
    lastRankedRank = player->rank;
    ++rankedCount;
}

// Sorts the list itself, which leaves the indexes right because they point at records and not at
// positions. An unknown mode keeps the order.
void ZQLobby::SortPlayers(int32_t mode) {
    switch (mode) {
    case 1:
        StableSortPlayers(players, [](const ZQLobbyPlayer* a, const ZQLobbyPlayer* b) {
            const int ga = StatusGroup(a), gb = StatusGroup(b);
            return ga != gb ? ga < gb : NameBefore(a, b);
        });
        break;
    case 2:
        StableSortPlayers(players, NameBefore);
        break;
    case 3:
        StableSortPlayers(players, [](const ZQLobbyPlayer* a, const ZQLobbyPlayer* b) {
            // Compared as unsigned, a negative rank sorts behind the others: -1 counts as
            // 4294967295.
            return a->rank != b->rank ? uint32_t(a->rank) < uint32_t(b->rank) : NameBefore(a, b);
        });
        break;
    default:
        break;
    }
}

std::string ZQLobby::GetStatsText() const {
    char text[128];
    std::snprintf(text, sizeof text, "Num. Games: %d\nNum. Chat Rooms: %d\nNum. Players: %d\n", int(games.size()),
                  int(chatRooms.size()), int(players.size()));
    return text;
}

bool ZQLobby::IsOwnRoom() const {
    // The code is derived afresh and compared. The test for empty matters because MakeAdminCode
    // answers an empty string when it has no key, and two empty strings would match.
    return !adminCode.empty() && adminCode == MakeAdminCode(name, kAdminCodeLength, roomId, installationKeyPath);
}

std::string DefaultInstallationKeyPath() {
    ZQSettingsManager* settings = ZQSettingsManager::GetSingleton();
    if (!settings) return {};
    const std::string userFolder = settings->GetUserDataFolder("");
    // An empty answer makes MakeAdminCode give no code, where a bare file name would put the key
    // in the working directory.
    return userFolder.empty() ? std::string{} : userFolder + "installation.key";
}

// The same name, id and key must go on giving the same code: a change to the character set, the
// message layout or the hash would make IsOwnRoom disown rooms that already have one.
std::string MakeAdminCode(const std::string& roomName, int32_t length, const ZQGuid& roomId,
                          const std::string& keyPath) {
    static constexpr char kSet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    constexpr unsigned kSetSize = sizeof kSet - 1;
    // The set has 33 characters, so this is 7 * 33 = 231 and bytes from 231 up are dropped. Taken
    // modulo 33, they would make the first 25 characters come up more often than the rest.
    constexpr unsigned kAcceptBelow = 256 / kSetSize * kSetSize;  // rejection keeps the draw even
    ZQKeyFile::Key key;
    if (length <= 0 || keyPath.empty() || !ZQKeyFile::LoadOrCreate(keyPath, key)) return {};

    // The message: a block counter, the upper-cased name and the whole id.
    std::string message(1, '\0');
    message += Upper(roomName);
    uint8_t id[16];
    // Written out byte by byte, low byte first, so the code does not depend on the machine's byte
    // order.
    for (int i = 0; i < 4; ++i) id[i] = uint8_t(roomId.data1 >> (8 * i));
    id[4] = uint8_t(roomId.data2), id[5] = uint8_t(roomId.data2 >> 8);
    id[6] = uint8_t(roomId.data3), id[7] = uint8_t(roomId.data3 >> 8);
    std::memcpy(id + 8, roomId.data4, 8);
    message.append(reinterpret_cast<const char*>(id), sizeof id);

    std::string code;
    uint8_t block[crypto_generichash_BYTES_MAX];
    // A block has 64 bytes, of which about 57 are usable on average. A longer code goes on with
    // the next counter, which changes the message and so the hash.
    for (unsigned counter = 0; int32_t(code.size()) < length; ++counter) {
        message[0] = char(counter);
        crypto_generichash(block, sizeof block, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                           key.data(), key.size());
        for (uint8_t byte : block)
            if (byte < kAcceptBelow && int32_t(code.size()) < length) code += kSet[byte % kSetSize];
    }
    // A plain memset on locals about to go out of scope may be optimised away; sodium_memzero is
    // not.
    sodium_memzero(key.data(), key.size());
    sodium_memzero(block, sizeof block);
    return code;
}
