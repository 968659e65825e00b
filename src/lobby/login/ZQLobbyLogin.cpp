// Login and logout at a member: the request, what it does with each of the
// host's answers, and the logins that go out without asking.
#include <sodium.h>
#include <strings.h>

#include <cstdio>

#include "engine/core/ZQLog.h"
#include "lobby/login/KLVLoginView.h"
#include "lobby/login/ZQLobbyLoginInternal.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/ZQLobbyCallback.h"
#include "lobby/service/ZQLobbyWire.h"
#include "net/ZQ2NetworkClock.h"

using namespace LobbyLogin;

namespace {

using namespace LobbyMsg;

constexpr int32_t kChatIn = 104, kChatNone = 100, kChatKeyRoom = 1;
constexpr uint16_t kPermissionBit = 0x02;
constexpr int32_t kBoxMs = 10000;

}  // namespace

namespace LobbyLogin {

void Wipe(std::string& text)
{
    sodium_memzero(text.data(), text.size());
    text.clear();
}

}  // namespace LobbyLogin

// ---------------------------------------------------------------- member side

void ZQLobbyCallback::Login(const ZQGuid& roomId, const std::string& name, const std::string& password,
                            const std::string& reserved, int32_t version, bool newPlayer, bool remember)
{
    // A login after the tries stopped starts them over, and waits for them.
    StartOver();
    if (mode == kClient && connectionState.GetState() == kConnecting && !IsClientConnected(serverLink)) {
        // The reconnect goes on: the login goes out once the room is back.
        DropHeldLogin();
        heldLogin = {true, roomId, name, password, reserved, version, newPlayer, remember};
        PostStatusLine("Not connected to the game room. Logging in once it is ...");
        return;
    }
    DropHeldLogin();
    connectionState.SetState(kAwaitingLogin, kLoginWaitMs, &StateExpired, this);
    connectionState.SetString(kLoginName, name);
    connectionState.SetString(kLoginReserved, reserved);
    connectionState.SetInt(kLoginVersion, version);
    connectionState.SetString(kLoginPassword, password);
    connectionState.SetInt(kLoginNewPlayer, newPlayer ? 1 : 0);
    connectionState.SetInt(kLoginRemember, remember ? 1 : 0);
    LoginAttempt request;
    request.roomId = roomId;
    request.version = uint32_t(version);
    request.name = name;
    request.reserved = reserved;
    request.password = password;
    request.newPlayer = newPlayer;
    SendLoginRequest(request);
    Wipe(request.password);
    PostStatusLine("Sending login information ...");
}

void ZQLobbyCallback::SendLoginRequest(const LoginAttempt& request)
{
    if (mode == kServer) {
        LoginAttempt own = request;
        OnLogin(kOwnClient, own);
        Wipe(own.password);
        return;
    }
    // The password goes only to the room the player chose; the stored
    // request follows once the room query has named it.
    if (!roomConfirmed) {
        StartRoomCheck();
        return;
    }
    ZQLobbyWire::Msg m(LobbyMsg::LoginRequest, 256);
    m.w.WriteBits(0, 32);
    m.w.WriteString(request.name.substr(0, kMaxPlayerName).c_str(), 8);
    m.w.WriteString(request.reserved.substr(0, kMaxReservedText).c_str(), 8);
    m.w.WriteBits(request.version, 32);
    m.w.WriteString(request.password.substr(0, ZQLobbyPlayer::kMaxPasswordBytes).c_str(), 8);
    m.w.WriteBits(request.newPlayer ? 1 : 0, 1);
    if (request.version > 10)
        m.w.WriteGuid(request.roomId);
    SendOrdered(serverLink, m.Data(), m.Length());
    sodium_memzero(m.bytes.data(), m.bytes.size());
    if (room)
        ZQLobby::Log(">>> Sending login request. (Player: %s, Version: %u, New: %d)", request.name.c_str(),
                     request.version, request.newPlayer ? 1 : 0);
}

void ZQLobbyCallback::OnLoginTimeout(TimedState& state)
{
    if (mode == kClient && connectionState.GetState() == kConnecting && !IsClientConnected(serverLink)) {
        autoLogin = 1;
        state.SetState(kConnecting, kReconnectWaitMs, &StateExpired, this);
        return;
    }
    // No login went yet: it waits, untimed, for the player's word.
    if (mode == kClient && !roomConfirmed) {
        state.Restart(0.0f);
        return;
    }
    PostStatusLine("Timed out waiting for login response. Trying again.");
    if (state.GetExpiryCount() >= 5 || !room) {
        ShowLoginBox("The game room is not responding. Please try again later.", KLVLoginView::kNoticeDialog,
                     KLVLoginView::kOkButton, 0);
        state.SetState(kConnected, 0.0f, &StateExpired, this);
        return;
    }
    SendStoredLogin();
    state.Restart(kLoginWaitMs);
}

void ZQLobbyCallback::SendStoredLogin()
{
    if (!room)
        return;
    LoginAttempt request;
    request.roomId = room->roomId;
    int32_t version = 0, newPlayer = 0;
    connectionState.GetString(kLoginName, request.name);
    connectionState.GetString(kLoginReserved, request.reserved);
    connectionState.GetString(kLoginPassword, request.password);
    connectionState.GetInt(kLoginVersion, version);
    connectionState.GetInt(kLoginNewPlayer, newPlayer);
    request.version = uint32_t(version);
    request.newPlayer = newPlayer != 0;
    SendLoginRequest(request);
    Wipe(request.password);
}

void ZQLobbyCallback::ShowLoginBox(const std::string& text, int32_t dialogId, int32_t buttons, int32_t timeoutMs)
{
    if (loginView)
        loginView->ShowMessageBox(text, dialogId, buttons, timeoutMs);
}

void ZQLobbyCallback::OnLoginResult(int32_t index, ZQBitReader& reader)
{
    // Only the answer to a login still waiting counts: a resent request
    // may be answered twice.
    if (connectionState.GetState() != kAwaitingLogin)
        return;
    const uint32_t result = ZQLobbyWire::Read32(reader);
    const uint32_t value = ZQLobbyWire::Read32(reader);
    // Most results carry no text.
    const std::string text = ZQLobbyWire::ReadTextIfSent(reader);
    if (CutShort(reader, index))
        return;
    OnLoginResult(result, value, text.empty() ? nullptr : &text);
}

void ZQLobbyCallback::OnLoginResult(uint32_t result, uint32_t value, const std::string* text)
{
    if (!room)
        return;
    if (result == LoginOk || result == LoginCreated) {
        LoginSucceeded(result, value);
        return;
    }
    std::string name;
    connectionState.GetString(kLoginName, name);
    PostStatusLine(result == LoginVersionMismatch ? "Login failed! Incorrect version!" : "Login failed!");
    ZQLobby::Log("<<< Login failed. (Response: %u, Value: %u)", result, value);
    autoLogin = 0;
    const ZQGuid roomId = room->roomId;
    int32_t nextState = kConnected;
    std::string box;
    switch (result) {
    case LoginNameTaken: {
        const std::string suggestion = text ? *text : std::string();
        connectionState.SetString(kLoginSuggestion, suggestion);
        // The scene answers the question; the wait stops until it does.
        connectionState.Restart(0.0f);
        if (!suggestion.empty())
            ShowLoginBox("There is already a player with that name on the server.\r\nWould you like to be " +
                             suggestion + "?\r\n\r\nOtherwise click 'No' to select a different name.",
                         KLVLoginView::kNameTakenDialog, KLVLoginView::kYesNoButtons, 0);
        else
            ShowLoginBox("Login failed\r\nThere is already a player with that name on the server.\r\nClick 'Local "
                         "Player' to select a new player.",
                         KLVLoginView::kNameTakenDialog, KLVLoginView::kOkButton, kBoxMs);
        return;
    }
    case LoginBadPassword:
        box = "Login failed\r\nIncorrect password.\r\nClick 'Change' to select a new player.";
        DeleteLogin(roomId, value);
        break;
    case LoginUnknownPlayer:
        box = "Login failed\r\n" + name + " could not be found on the server.\r\nClick 'Local Player' to select a new player.";
        DeleteLogin(roomId, value);
        break;
    case LoginVersionMismatch: {
        char numbers[160];
        std::snprintf(numbers, sizeof numbers,
                      "Login failed\r\nLocal lobby version (%d) does not match game room version (%u).\r\n",
                      LoginVersion(), value);
        box = std::string(numbers) + "Download the latest version at " + updateAddress;
        break;
    }
    case LoginAlreadyOnline:
        box = "Login " + name +
              " failed\r\nAnother user was already logged on as that player.\r\nClick 'Local Player' to select a new player.";
        break;
    case LoginPlayerDeleted:
        box = "Login failed\r\n" + name + " has been deleted from the game room.\r\nClick 'Local Player' to select a new player.";
        DeleteLogin(roomId, value);
        break;
    case LoginWrongRoom:
        box = "Login failed\r\nWrong Game Room.\r\nClick 'Local Player' to select a different game room.";
        nextState = kStopped;
        break;
    case LoginFailedText:
        box = "Login " + name + " failed\r\n" + (text ? *text : std::string("Unknown Error!"));
        break;
    default: {
        char line[160];
        std::snprintf(line, sizeof line,
                      "Login failed\r\nResponse Code: %u\r\nClick 'Local Player' to select a new player.", result);
        box = line;
        break;
    }
    }
    // A room of another room id answers every reconnect the same way.
    connectionState.SetState(nextState, 0.0f, &StateExpired, this);
    ShowLoginBox(box, KLVLoginView::kNoticeDialog, KLVLoginView::kOkButton, kBoxMs);
}

void ZQLobbyCallback::LoginSucceeded(uint32_t result, uint32_t playerId)
{
    std::string name, password, reserved;
    int32_t remember = 0;
    connectionState.GetString(kLoginName, name);
    connectionState.GetString(kLoginPassword, password);
    connectionState.GetString(kLoginReserved, reserved);
    connectionState.GetInt(kLoginRemember, remember);
    if (result == LoginCreated && localPlayer) {
        localPlayer->id = playerId;
        if (!room->FindPlayer(playerId) && ownedLocalPlayer.get() == localPlayer)
            room->AddPlayer(std::move(ownedLocalPlayer));
        if (mode == kServer && !ownVerifier.empty())
            localPlayer->SetVerifier(ownVerifier, room->RecordScope());
        ++room->playerListChanges;
        // The host's own new id is on disk before its login is remembered.
        if (mode == kServer)
            room->Save();
        else
            room->saveDue = true;
    }
    Wipe(ownVerifier);
    ZQLobbyPlayer* player = room->FindPlayer(playerId);
    // A record the room made (a host's own login) or listed (a member's)
    // before this answer stands for the new player: it takes the notes
    // typed for it.
    if (result == LoginCreated && localPlayer && player && player != localPlayer && player->notes.empty() &&
        !localPlayer->notes.empty()) {
        player->notes = CleanChatText(localPlayer->notes).substr(0, kMaxNotes);
        ++player->updateCounter;
    }
    if (!player) {
        // A room this member has not listed yet.
        auto made = CreatePlayer();
        made->id = playerId;
        made->name = name;
        made->status = ZQLobbyPlayer::kOnline;
        player = room->AddPlayer(std::move(made));
        ++room->playerListChanges;
        if (mode == kClient) {
            ZQLobbyWire::Msg ask(PlayerDetailsRequest, 64);
            ask.w.WriteBits(playerId, 32);
            SendOrdered(serverLink, ask.Data(), ask.Length());
        }
    } else if (mode == kClient && !name.empty() && strcasecmp(player->name.c_str(), name.c_str()) != 0) {
        // The room's list can name a new id before its answer comes, as a
        // "New Player" until details arrive: the id is the one this name
        // logged in as, and a remembered login must carry that name.
        room->RenamePlayer(player, name);
    }
    SetLocalPlayer(player);
    player->permissions |= kPermissionBit;
    PostStatusLine("Login successful!");
    player->status |= ZQLobbyPlayer::kOnline;
    if (mode == kServer) {
        room->BindClient(player, kOwnClient);
        player->address = 0;
        player->port = 0;
    }
    room->lastLocalPlayerId = playerId;
    ++room->playerListChanges;
    autoLogin = 1;
    if (mode == kClient) {
        SendOwnPlayerDetails();
        ZQLobbyWire::Msg list(PlayerListRequest, 256);
        list.w.WriteBits(0, 32);
        SendOrdered(serverLink, list.Data(), list.Length());
    }
    if (remember) {
        if (mode == kClient)
            player->SetPassword(password, room->RecordScope());
        SaveLogin(room, player);
    }
    sessionLogin.generation = roomGeneration;
    sessionLogin.playerId = playerId;
    sessionLogin.name = name;
    Wipe(sessionLogin.password);
    sessionLogin.password = password;
    sessionLogin.reserved = reserved;
    Wipe(password);
    ++room->playerListChanges;
    ++room->chatRoomListChanges;
    ++room->gameListChanges;
    ZQLobby::Log("<<< Login Successful. (PlayerID: %u)", playerId);
    connectionState.SetState(kLoggedIn, 0.0f, &StateExpired, this);
}

void ZQLobbyCallback::DropHeldLogin()
{
    Wipe(heldLogin.password);
    heldLogin.held = false;
}

void ZQLobbyCallback::SayStillHere(float elapsedMs)
{
    // Connected but not logged in (the player box open, its player typing,
    // or a login on its way): the room hears from this program well within
    // the time it gives a connection to log in.
    const int32_t state = connectionState.GetState();
    if (mode != kClient || !room || !roomConfirmed || (state != kConnected && state != kAwaitingLogin) ||
        !IsClientConnected(serverLink)) {
        stillHereCountdown = kStillHereMs;
        return;
    }
    stillHereCountdown -= elapsedMs;
    if (stillHereCountdown > 0.0f)
        return;
    stillHereCountdown = kStillHereMs;
    RequestLobbyInfo();
}

void ZQLobbyCallback::AutoLogin()
{
    if (heldLogin.held && room && heldLogin.roomId == room->roomId) {
        HeldLogin held = heldLogin;
        DropHeldLogin();
        Login(held.roomId, held.name, held.password, held.reserved, held.version, held.newPlayer, held.remember);
        Wipe(held.password);
        return;
    }
    if (!autoLogin || !room)
        return;
    const int32_t version = LoginVersion();
    // A reconnect: the player that logged in here this session, remembered
    // or not.
    if (localPlayer && sessionLogin.playerId == localPlayer->id && sessionLogin.generation == roomGeneration &&
        sessionLogin.playerId != 0) {
        Login(room->roomId, sessionLogin.name, sessionLogin.password, sessionLogin.reserved, version, false, false);
        return;
    }
    // Otherwise a password goes out unasked only when it was remembered
    // for this room at this address: a room id is public.
    std::vector<SavedLogin> logins;
    LoadLogin(room->roomId, logins);
    // A room this program hosts logs in the player it last hosted as, by a
    // login saved while hosting (no address is stored for a hosted room): no
    // password leaves the program, and no member's login of the same room,
    // saved by a copy of the game sharing these settings, is taken over.
    auto usable = [&](const SavedLogin& saved) {
        if (mode != kServer)
            return saved.IsBoundTo(room->address, room->port);
        return !saved.newPlayer && saved.playerId != 0 && saved.roomAddress.empty() &&
               uint32_t(saved.playerId) == room->lastLocalPlayerId;
    };
    auto boundFor = [&](uint32_t playerId) -> const SavedLogin* {
        for (const SavedLogin& saved : logins)
            if (uint32_t(saved.playerId) == playerId && usable(saved))
                return &saved;
        return nullptr;
    };
    if (localPlayer)
        if (const SavedLogin* saved = boundFor(localPlayer->id)) {
            Login(room->roomId, saved->name, saved->password, localPlayer->reserved, version, false, false);
            return;
        }
    if (ZQLobbyPlayer* last = room->GetLastLocalPlayer(); last && loginView)
        if (const SavedLogin* saved = boundFor(last->id)) {
            Login(room->roomId, saved->name, saved->password, "", version, false, false);
            PostStatusLine("Using last login ...");
            return;
        }
    if (logins.size() == 1 && usable(logins[0])) {
        Login(room->roomId, logins[0].name, logins[0].password, "", version, false, false);
        PostStatusLine("Local player found, logging in ...");
        return;
    }
    // The player chooses; without a scene to ask in, the flag stays. A
    // host's room opening asks nobody: its player logs in by hand.
    if (!loginView || mode == kServer)
        return;
    if (logins.empty()) {
        SetLocalPlayer(nullptr);
        auto made = CreatePlayer();
        made->reserved.clear();
        if (loginView->ShowCreatePlayer(std::move(made)))
            autoLogin = 0;
        return;
    }
    if (logins.size() > 1)
        PostStatusLine("Multiple local players found ...");
    if (loginView->ShowChangePlayer(logins))
        autoLogin = 0;
}

void ZQLobbyCallback::Logout(bool stayConnected)
{
    if (!localPlayer || !room)
        return;
    if (mode == kServer) {
        OnLogout(kOwnClient, localPlayer->id, localPlayer->name, stayConnected);
    } else {
        ZQLobbyWire::Msg m(LobbyMsg::Logout, 256);
        m.w.WriteBits(localPlayer->id, 32);
        ZQLobbyWire::WriteCut(m.w, localPlayer->name, 1);
        m.w.WriteBits(stayConnected ? 1 : 0, 1);
        SendOrdered(serverLink, m.Data(), m.Length());
        // The message must leave before the connection closes.
        if (ZQ2::PacketProcessor* processor = Packets(); processor && !stayConnected)
            processor->Flush(serverLink);
        PostStatusLine("Logging out ...");
        ZQLobby::Log(">>> Logging out. (PlayerID: %u)", localPlayer->id);
    }
    if (currentGame) {
        const int32_t gameId = currentGame->gameId;
        currentGame = nullptr;
        room->RemoveGame(gameId);
    }
    if (chatState.GetState() == kChatIn) {
        int32_t chatRoomId = 0;
        chatState.GetInt(kChatKeyRoom, chatRoomId);
        if (chatRoomId != 0 && mode == kServer)
            HostLeave(localPlayer, chatRoomId);
        chatState.SetState(kChatNone, 0.0f, nullptr, nullptr);
    }
    localPlayer->status = uint16_t(localPlayer->status & ~kSessionBits);
    SetLocalPlayer(nullptr);
    sessionLogin.playerId = 0;
    Wipe(sessionLogin.password);
    ++room->playerListChanges;
    ++room->gameListChanges;
    autoLogin = 0;
    connectionState.SetState(kConnected, 0.0f, &StateExpired, this);
}
