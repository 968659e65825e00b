// Login and logout at the room host: the decision on a request, its password
// work on the worker thread, and the limits per connection and per name.
#include <arpa/inet.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/core/ZQLog.h"
#include "lobby/login/ZQLobbyLoginInternal.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/ZQLobbyCallback.h"
#include "lobby/service/ZQLobbyWire.h"
#include "net/ZQ2NetworkClock.h"

using namespace LobbyLogin;

namespace {

using namespace LobbyMsg;

// Text for the log line in ReplyLogin only. Codes without an entry of their own, LoginFailedText
// among them, read "refused".
const char* OutcomeName(uint32_t result)
{
    switch (result) {
    case ZQLobbyCallback::LoginOk: return "logged in";
    case ZQLobbyCallback::LoginCreated: return "created";
    case ZQLobbyCallback::LoginNameTaken: return "name taken";
    case ZQLobbyCallback::LoginBadPassword: return "wrong password";
    case ZQLobbyCallback::LoginUnknownPlayer: return "unknown player";
    case ZQLobbyCallback::LoginVersionMismatch: return "wrong version";
    case ZQLobbyCallback::LoginAlreadyOnline: return "already online";
    case ZQLobbyCallback::LoginPlayerDeleted: return "player deleted";
    case ZQLobbyCallback::LoginWrongRoom: return "wrong room";
    default: return "refused";
    }
}

}  // namespace

// ---------------------------------------------------------------- host side

void ZQLobbyCallback::OnLogin(int32_t clientIndex, ZQBitReader& reader)
{
    // The fields are read in the order they lie on the wire, so adding or moving one here changes
    // the message format.
    LoginAttempt request;
    ZQLobbyWire::Read32(reader);  // the leading word: senders write 0, and nothing reads it
    request.name = ZQLobbyWire::ReadText(reader);
    request.reserved = ZQLobbyWire::ReadText(reader);
    request.version = ZQLobbyWire::Read32(reader);
    request.password = ZQLobbyWire::ReadText(reader);
    request.newPlayer = ZQLobbyWire::ReadBits(reader, 1) != 0;
    // Older programs send no room id.
    if (request.version > 10)
        request.roomId = ZQLobbyWire::ReadGuid(reader);
    // Tested once after the last read, so a message that ended early is dropped whole instead of
    // being judged on half-read fields.
    if (!CutShort(reader, clientIndex))
        OnLogin(clientIndex, request);
    // Reached whether or not the request was acted on. QueuePasswordWork has made its own copy of
    // the password by then, so wiping this one does not disturb a queued check.
    Wipe(request.password);
}

// Logs the outcome, then delivers it in one of two ways: the host's own player gets a direct call
// to OnLoginResult, anyone else an ordered LoginResult message. What value and text mean depends
// on the result code, such as a player id with LoginOk or the host's version with
// LoginVersionMismatch.
void ZQLobbyCallback::ReplyLogin(int32_t clientIndex, uint32_t result, uint32_t value, const std::string* text,
                                 const std::string& name)
{
    ZQLobby::Log("*** Login %s. (Player: %s, Result: %u, ClientID: %d)", OutcomeName(result), name.c_str(), result,
                 clientIndex);
    // The handler runs inside this call, so a caller must not be in the middle of walking a list
    // that the handler could change.
    if (clientIndex == kOwnClient) {
        OnLoginResult(result, value, text);
        return;
    }
    // Only accounts made for remote members are counted, because the host's own player has already
    // returned above.
    if (result == LoginCreated)
        guard.MadeAccount(value, ZQ2::NetworkClock());
    ZQLobbyWire::Msg m(LobbyMsg::LoginResult, 256);
    m.w.WriteBits(result, 32);
    m.w.WriteBits(value, 32);
    // A null text writes nothing at all, so the message then ends after the two 32-bit values.
    if (text)
        ZQLobbyWire::WriteCut(m.w, *text);
    SendOrdered(clientIndex, m.Data(), m.Length());
}

// Decides what can be decided without the password and hands the rest to the worker. A refusal is
// answered here; an accepted request gets no reply until FinishLogins picks up the worker's
// answer.
void ZQLobbyCallback::OnLogin(int32_t clientIndex, LoginAttempt& request)
{
    if (mode != kServer || !room || !AdmitLogin(clientIndex))
        return;
    const std::string& name = request.name;
    // The same version limit as in the reader: a sender of version 10 or lower gave no room id, so
    // it skips this test and is judged by the version test below.
    if (request.version > 10 && !(request.roomId == room->roomId)) {
        PostStatusLine("Client Login Failed - Wrong game room");
        ReplyLogin(clientIndex, LoginWrongRoom, 0, &room->name, name);
        return;
    }
    if (request.version != uint32_t(LoginVersion())) {
        PostStatusLine("Client Login Failed - Wrong version");
        ReplyLogin(clientIndex, LoginVersionMismatch, uint32_t(LoginVersion()), nullptr, name);
        return;
    }
    // One connection, one player: a second name on a connection that
    // holds a player is refused.
    if (ZQLobbyPlayer* held = PlayerOnConnection(clientIndex); held && Upper(held->name) != Upper(name)) {
        PostStatusLine("Someone already logged on as player ...");
        ReplyLogin(clientIndex, LoginAlreadyOnline, held->id, nullptr, name);
        return;
    }
    std::string waitText;
    if (NameLocked(name, clientIndex, waitText)) {
        ReplyLogin(clientIndex, LoginFailedText, 0, &waitText, name);
        return;
    }
    // A snapshot of who asked and on which link. The answer comes later, when the index may belong
    // to another link, and the generation number is what tells the two apart.
    PendingLogin pending;
    pending.clientIndex = clientIndex;
    pending.clientGeneration = ClientGeneration(clientIndex);
    pending.name = name;
    pending.reserved = request.reserved.substr(0, kMaxReservedText);
    ZQLobbyPlayer* named = room->FindPlayerByName(name);
    // Asking for a new player under a name that exists is not refused here. It falls through to a
    // password check as kCheckTaken, and the right password then simply logs in to that account.
    if (request.newPlayer && !named) {
        std::string checked = name, message;
        // The name has to pass both tests. ValidateName works on a copy, and if neither test
        // supplied a message the general one below is sent.
        if (!IsAcceptableName(name, kMaxPlayerName) || !ValidateName(checked, &message, request.guest)) {
            if (message.empty())
                message = "That name cannot be used in this game room.";
            ReplyLogin(clientIndex, LoginFailedText, 0, &message, name);
            return;
        }
        // Comes after the name tests, so a bad name does not use up the allowance for new
        // accounts. QueuePasswordWork gives the allowance back if it has to drop the job.
        if (std::string refusal; !AdmitNewAccount(clientIndex, refusal)) {
            ReplyLogin(clientIndex, LoginFailedText, 0, &refusal, name);
            return;
        }
        pending.step = kMakeNew;
        QueuePasswordWork(std::move(pending), std::string(), request.password);
        return;
    }
    if (!named) {
        PostStatusLine("Client Login Failed - Player not found");
        ReplyLogin(clientIndex, LoginUnknownPlayer, 0, nullptr, name);
        return;
    }
    // Only a plain login learns this without a password. A request for a new player under a
    // deleted name goes through the check first, and FinishLogin tells it about the deletion only
    // on a match.
    if (!request.newPlayer && (named->status & ZQLobbyPlayer::kDeleted)) {
        PostStatusLine("Can't login, player deleted.");
        ReplyLogin(clientIndex, LoginPlayerDeleted, named->id, nullptr, name);
        return;
    }
    // The host's own player and a member coming back to a lost session are exempt from the limit
    // on logins per account.
    if (clientIndex != kOwnClient && !ResumesLostSession(named->id) && AccountLoginsSpent(named->id, waitText)) {
        ReplyLogin(clientIndex, LoginFailedText, 0, &waitText, name);
        return;
    }
    pending.step = request.newPlayer ? kCheckTaken : kCheckExisting;
    pending.playerId = named->id;
    // The attempt is booked as a failure before its result is known, so several guesses in flight
    // at once already count against the limit. FinishLogin takes the entry back on a match, using
    // countedAt to name which one.
    if (clientIndex != kOwnClient) {
        pending.countedAt = ZQ2::NetworkClock();
        pending.counted = true;
        CountLoginFailure(clientIndex, name, pending.countedAt);
    }
    std::string secret = named->StoredSecret(room->RecordScope());
    QueuePasswordWork(std::move(pending), secret, request.password);
    // The job holds its own copy of the secret, so this one is no longer needed.
    Wipe(secret);
}

// Puts a check in line, or drops it without a reply when the line is full. The ticket is the only
// tie between the worker's answer and the PendingLogin kept on this side.
void ZQLobbyCallback::QueuePasswordWork(PendingLogin pending, const std::string& secret,
                                        const std::string& password)
{
    ZQPasswordWorker::Job job;
    job.ticket = pending.ticket = nextLoginTicket++;
    job.makeVerifier = pending.step == kMakeNew;
    job.secret = secret;
    job.attempt = password;
    // A change of room while the check runs makes this number stale, and FinishLogins then
    // discards the answer.
    pending.generation = roomGeneration;
    pending.address = pending.clientIndex == kOwnClient ? 0 : ClientAddress(pending.clientIndex);
    // Counts checks still in line, not those already running: FeedPasswordWorker erases an entry
    // from waitingChecks when it hands the job over.
    const size_t waitingHere = size_t(std::count_if(waitingChecks.begin(), waitingChecks.end(),
                                                    [&](const WaitingCheck& w) { return w.address == pending.address; }));
    if (waitingChecks.size() >= kMaxWaitingChecks || waitingHere >= kWaitingChecksPerAddress) {
        // The member resends after its wait.
        LogMessage("Login from connection %d dropped: %zu password checks wait from its address, %zu in all",
                   pending.clientIndex, waitingHere, waitingChecks.size());
        // A dropped check was never tried, so what OnLogin booked for it is undone: the failure
        // for an existing name, the allowance for a new one.
        if (pending.counted)
            TakeBackLoginFailure(pending.clientIndex, pending.name, pending.countedAt);
        if (pending.step == kMakeNew)
            TakeBackNewAccount(pending.clientIndex);
        // The job is not yet inside a WaitingCheck, whose destructor would do this wiping.
        Wipe(job.secret);
        Wipe(job.attempt);
        return;
    }
    WaitingCheck waiting;
    waiting.ticket = job.ticket;
    waiting.address = pending.address;
    waiting.job = std::move(job);
    waitingChecks.push_back(std::move(waiting));
    // Must be in the list before the call below, which finds the entry by its ticket to mark it
    // submitted.
    pendingLogins.push_back(std::move(pending));
    FeedPasswordWorker();
}

// Wipes whatever the entry still holds when it is destroyed, including a check that is discarded
// before it reached the worker.
ZQLobbyLoginState::WaitingCheck::~WaitingCheck()
{
    Wipe(job.secret);
    Wipe(job.attempt);
}

// Moves checks from the line to the worker until the line is empty or the places are taken. It
// picks by address rather than by arrival, so one address with many logins cannot hold up the
// others.
void ZQLobbyCallback::FeedPasswordWorker()
{
    // Logins leave the edits' places free, as the worker's own bound does.
    const size_t loginPlaces = ZQPasswordWorker::kMaxJobs - ZQPasswordWorker::kMaxEditJobs;
    while (!waitingChecks.empty()) {
        size_t running = 0;
        for (const PendingLogin& p : pendingLogins)
            running += p.submitted ? 1 : 0;
        // Two limits: logins alone may fill only loginPlaces, and logins together with password
        // edits may not exceed kMaxJobs.
        if (running >= loginPlaces || PasswordWorker().Outstanding() >= ZQPasswordWorker::kMaxJobs)
            return;
        // The address with the fewest checks running goes first, and of
        // those the one whose last check started longest ago.
        const uint32_t now = ZQ2::NetworkClock();
        // Smaller ranks go first, compared by running checks and then by idle time turned upside
        // down. With equal running counts, an address idle for 500 ticks gets UINT32_MAX - 500 and
        // one that never started gets 0, so the newcomer wins.
        auto rank = [&](uint32_t address) {
            const size_t running = size_t(std::count_if(pendingLogins.begin(), pendingLogins.end(), [&](const PendingLogin& p) {
                return p.submitted && p.address == address;
            }));
            const auto last = checkStarts.find(address);
            // Unsigned subtraction keeps this right when the clock wraps: a start at 0xFFFFFFFB
            // seen at 5 gives an idle time of 10.
            const uint32_t idle = last == checkStarts.end() ? UINT32_MAX : uint32_t(now - last->second);
            return std::make_pair(running, UINT32_MAX - idle);
        };
        auto next = waitingChecks.begin();
        auto best = rank(next->address);
        // The strict comparison keeps the earlier entry on a tie, so checks from one address run
        // in the order they came.
        for (auto it = std::next(next); it != waitingChecks.end(); ++it)
            if (const auto r = rank(it->address); r < best) {
                next = it;
                best = r;
            }
        checkStarts[next->address] = now;
        // Ticket and job are taken out first, because the erase invalidates next.
        const uint64_t ticket = next->ticket;
        ZQPasswordWorker::Job job = std::move(next->job);
        waitingChecks.erase(next);
        // Only this thread hands in work, so the room seen above is there.
        PasswordWorker().Submit(std::move(job));
        // The mark is what the next round counts as running. Without it the login limit and the
        // ranking would not see the job just handed in.
        for (PendingLogin& p : pendingLogins)
            if (p.ticket == ticket)
                p.submitted = true;
    }
}

// Made on first use. FinishLogins tests the pointer itself instead of calling this, so a host that
// has had no password work starts no worker.
ZQPasswordWorker& ZQLobbyCallback::PasswordWorker()
{
    if (!passwordWorker)
        passwordWorker = std::make_unique<ZQPasswordWorker>();
    return *passwordWorker;
}

// Edits skip the waiting line and go straight to the worker, marked forEdit. Their tickets come
// from the same counter as logins, so an answer can belong to only one of the two lists.
void ZQLobbyCallback::QueueNewPassword(const ZQLobbyPlayer& player, const std::string& password)
{
    ZQPasswordWorker::Job job;
    job.ticket = nextLoginTicket++;
    job.makeVerifier = true;
    job.forEdit = true;
    job.attempt = password;
    const PendingPassword pending{job.ticket, roomGeneration, player.id};
    // The pending entry is stored only after the worker accepts the job, so a refused edit leaves
    // nothing waiting for an answer.
    if (!PasswordWorker().Submit(std::move(job))) {
        // The old password stays; the player may send the edit again.
        LogMessage("New password of player %u dropped: %zu password jobs are waiting", player.id,
                   ZQPasswordWorker::kMaxJobs);
        PostStatusLine("Password change for " + player.name + " not made: the room is busy");
        return;
    }
    pendingPasswords.push_back(pending);
}

// Receives the answers that match no pending login. A ticket that is unknown here too is ignored.
void ZQLobbyCallback::FinishNewPassword(const ZQPasswordWorker::Answer& answer)
{
    const auto found = std::find_if(pendingPasswords.begin(), pendingPasswords.end(),
                                    [&](const PendingPassword& p) { return p.ticket == answer.ticket; });
    if (found == pendingPasswords.end())
        return;
    const PendingPassword pending = *found;
    pendingPasswords.erase(found);
    if (pending.generation != roomGeneration || !room || mode != kServer)
        return;
    ZQLobbyPlayer* player = room->FindPlayer(pending.playerId);
    // The player may have gone while the verifier was made. An empty verifier changes nothing, so
    // the old password stays in force.
    if (!player || answer.verifier.empty() || !player->SetVerifier(answer.verifier, room->RecordScope()))
        return;
    room->saveDue = true;
    ZQLobby::Log("<<< New password set (PlayerID: %u)", player->id);
}

// Collects finished work on the lobby's side, and needs calling regularly since nothing else shown
// here takes the worker's answers. Results for another room or a replaced link are dropped without
// a reply.
void ZQLobbyCallback::FinishLogins()
{
    // Comes before the worker test, because accounts waiting for their record to be saved do not
    // depend on the worker.
    AnswerKeptAccounts();
    if (!passwordWorker)
        return;
    StepTakeOvers();
    // Whatever happens below, the worker's free places go to the next in line.
    struct Feed {
        ZQLobbyCallback& lobby;
        ~Feed() { lobby.FeedPasswordWorker(); }
    } feed{*this};
    for (ZQPasswordWorker::Answer& answer : passwordWorker->TakeAnswers()) {
        const auto found = std::find_if(pendingLogins.begin(), pendingLogins.end(),
                                        [&](const PendingLogin& p) { return p.ticket == answer.ticket; });
        if (found != pendingLogins.end()) {
            // Moved out and erased before it is acted on: a reply to the host's own player runs
            // its handler at once, and a login queued from there would invalidate the iterator.
            const PendingLogin pending = std::move(*found);
            pendingLogins.erase(found);
            // A check outlives its connection only when the link was let
            // go without a word: the answer is nobody's then.
            const bool linkStands =
                pending.clientIndex == kOwnClient || pending.clientGeneration == ClientGeneration(pending.clientIndex);
            if (pending.generation == roomGeneration && room && mode == kServer && linkStands)
                FinishLogin(pending, answer);
        } else {
            FinishNewPassword(answer);
        }
        Wipe(answer.verifier);
    }
}

// Turns the worker's answer into a reply or an admission. The room may have changed while the
// check ran, so the name or the player is looked up again instead of relying on what OnLogin
// found.
void ZQLobbyCallback::FinishLogin(const PendingLogin& pending, const ZQPasswordWorker::Answer& answer)
{
    const std::string& name = pending.name;
    if (pending.step == kMakeNew) {
        // Another login may have taken the name while the verifier was made.
        if (!room->IsNameFree(name)) {
            const std::string suggestion = SuggestName(name);
            PostStatusLine("Client Login Failed - Name is not unique");
            ReplyLogin(pending.clientIndex, LoginNameTaken, 0, suggestion.empty() ? nullptr : &suggestion, name);
            return;
        }
        CreateNewPlayer(pending, answer.verifier);
        return;
    }
    ZQLobbyPlayer* player = room->FindPlayer(pending.playerId);
    if (!player) {
        PostStatusLine("Client Login Failed - Player not found");
        ReplyLogin(pending.clientIndex, LoginUnknownPlayer, 0, nullptr, name);
        return;
    }
    // Only a match removes the failure booked in OnLogin; after a wrong password it stays and
    // counts.
    if (answer.match && pending.counted)
        TakeBackLoginFailure(pending.clientIndex, name, pending.countedAt);
    if (!answer.match) {
        // Same mismatch, two answers: someone who wanted a new player hears that the name is taken
        // and gets a suggestion, someone logging in hears that the password is wrong.
        if (pending.step == kCheckTaken) {
            const std::string suggestion = SuggestName(name);
            PostStatusLine("Client Login Failed - Name is not unique");
            ReplyLogin(pending.clientIndex, LoginNameTaken, 0, suggestion.empty() ? nullptr : &suggestion, name);
        } else {
            PostStatusLine("Client Login Failed - Incorrect login data");
            ReplyLogin(pending.clientIndex, LoginBadPassword, player->id, nullptr, name);
        }
        return;
    }
    // A new account is nobody's until its record is on disk, and its id is
    // told to its maker first.
    if (room->IsKeepingNewPlayer(player->id)) {
        const std::string wait = "That player is still being made.\r\nPlease try again in a moment.";
        ReplyLogin(pending.clientIndex, LoginFailedText, 0, &wait, name);
        return;
    }
    // An old clear password that matched is kept as a verifier from now on.
    if (!answer.verifier.empty())
        player->SetVerifier(answer.verifier, room->RecordScope());
    // Tested again here because the player may have been deleted during the check, and because a
    // request for a new player skipped the earlier test.
    if (player->status & ZQLobbyPlayer::kDeleted) {
        if (pending.clientIndex != kOwnClient)
            SpendAccountLogin(player->id);
        PostStatusLine("Can't login, player deleted.");
        ReplyLogin(pending.clientIndex, LoginPlayerDeleted, player->id, nullptr, name);
        return;
    }
    AdmitPlayer(pending, player);
}

// Puts a player whose password matched on the connection, unless either side is already taken.
// With tookOver set, the login closes a lost session instead of being spent against the account's
// limit.
void ZQLobbyCallback::AdmitPlayer(const PendingLogin& pending, ZQLobbyPlayer* player, bool tookOver)
{
    const int32_t held = player->clientIndex;
    ZQLobbyPlayer* onConnection = PlayerOnConnection(pending.clientIndex);
    const bool otherOnConnection = onConnection && onConnection != player;
    // The host's own player is alive whenever it is asked; a member's link
    // is asked whether it still is, and the login counts once that is known.
    if (!otherOnConnection && HeldByAnotherMember(*player, pending.clientIndex) && StartTakeOver(pending, *player))
        return;
    if (pending.clientIndex != kOwnClient) {
        if (tookOver)
            lostSessions.erase(player->id);
        else
            SpendAccountLogin(player->id);
    }
    // Both -1 and kNoClient mean that no connection holds the player. A player held by connection
    // 7 is refused to connection 9, but connection 7 itself may log in again.
    if ((held != -1 && held != kNoClient && held != pending.clientIndex) || otherOnConnection) {
        PostStatusLine("Someone already logged on as player ...");
        ReplyLogin(pending.clientIndex, LoginAlreadyOnline, player->id, nullptr, pending.name);
        return;
    }
    ++player->updateCounter;
    player->lastLogin = ZQSystemTime::Now();
    PostStatusLine(pending.name + " logs in!");
    ++room->playerListChanges;
    room->saveDue = true;
    if (pending.clientIndex == kOwnClient) {
        ReplyLogin(kOwnClient, LoginOk, player->id, nullptr, pending.name);
        room->BindClient(player, kOwnClient);
        player->address = 0;
        player->port = 0;
        return;
    }
    player->status |= ZQLobbyPlayer::kOnline;
    room->BindClient(player, pending.clientIndex);
    if (ZQ2::PacketProcessor* processor = Packets()) {
        player->address = processor->GetAddress(pending.clientIndex);
        player->port = processor->GetPort(pending.clientIndex);
    }
    // Sent after the bind, and with the name as the record has it rather than as it was typed.
    ReplyLogin(pending.clientIndex, LoginOk, player->id, &player->name, pending.name);
}

void ZQLobbyCallback::CreateNewPlayer(const PendingLogin& pending, const std::string& verifier)
{
    const std::string& name = pending.name;
    PostStatusLine(name + " logs in for the first time!");
    ++room->playerListChanges;
    // The host's own player already exists as localPlayer, so it only gets an id and its verifier
    // is kept in ownVerifier. It is answered at once, without the wait for a saved record below.
    if (pending.clientIndex == kOwnClient && localPlayer) {
        localPlayer->clientIndex = kOwnClient;
        localPlayer->address = 0;
        localPlayer->port = 0;
        localPlayer->lastLogin = ZQSystemTime::Now();
        localPlayer->id = room->nextPlayerId++;
        Wipe(ownVerifier);
        ownVerifier = verifier;
        ReplyLogin(kOwnClient, LoginCreated, localPlayer->id, &name, name);
        return;
    }
    auto made = CreatePlayer();
    made->name = name;
    made->reserved = pending.reserved;
    // An empty password makes no verifier: such a player has none.
    if (!verifier.empty())
        made->SetVerifier(verifier, room->RecordScope());
    // Online on its connection only once it is told: until then nothing
    // the connection sends is the new player's.
    made->clientIndex = kNoClient;
    if (ZQ2::PacketProcessor* processor = Packets(); processor && pending.clientIndex != kOwnClient) {
        made->address = processor->GetAddress(pending.clientIndex);
        made->port = processor->GetPort(pending.clientIndex);
    }
    made->lastLogin = ZQSystemTime::Now();
    ZQLobbyPlayer* added = room->AddNewPlayer(std::move(made));
    // Null means the room did not take the player, so there is no record to keep and the refusal
    // goes out now.
    if (!added) {
        const std::string full = "The game room cannot take any more players.";
        ReplyLogin(pending.clientIndex, LoginFailedText, 0, &full, name);
        return;
    }
    // The id is told only once the record is on disk, or a host that dies
    // first hands it to a stranger; the frames go on meanwhile. New players
    // are bounded per address and hour, so the writes they cost are too.
    room->KeepNewPlayer(added);
    // A copy, since the caller's entry is const and was made before the player had an id.
    PendingLogin keeping = pending;
    keeping.playerId = added->id;
    keepingAccounts.push_back(std::move(keeping));
    // A record that is settled already is answered right away instead of at the next FinishLogins.
    AnswerKeptAccounts();
}

// Works in two passes: the first takes settled accounts off the list, the second replies and puts
// the player online. Accounts still being written stay for a later call.
void ZQLobbyCallback::AnswerKeptAccounts()
{
    // Answered after the walk: an answer to this program's own player runs
    // its login handler.
    std::vector<std::pair<PendingLogin, ZQLobby::Keeping>> answers;
    for (auto it = keepingAccounts.begin(); it != keepingAccounts.end();) {
        // If the room is gone or this program no longer hosts, the save counts as failed, so the
        // entry cannot wait forever.
        const ZQLobby::Keeping kept = it->generation == roomGeneration && room && mode == kServer
                                          ? room->NewPlayerKept(it->playerId)
                                          : ZQLobby::Keeping::kFailed;
        if (kept == ZQLobby::Keeping::kWaiting) {
            ++it;
            continue;
        }
        // Entries from an earlier room are removed without an answer.
        if (it->generation == roomGeneration)
            answers.emplace_back(std::move(*it), kept);
        it = keepingAccounts.erase(it);
    }
    for (const auto& [done, kept] : answers) {
        // A link let go meanwhile hears nothing; the account stands, and
        // its owner logs in to it.
        if (done.clientIndex != kOwnClient && done.clientGeneration != ClientGeneration(done.clientIndex))
            continue;
        ZQLobbyPlayer* added = room ? room->FindPlayer(done.playerId) : nullptr;
        if (kept == ZQLobby::Keeping::kFailed || !added) {
            const std::string failed = "The game room could not save the new player.\r\nPlease try again later.";
            ReplyLogin(done.clientIndex, LoginFailedText, 0, &failed, done.name);
            continue;
        }
        // The connection took another player meanwhile, or this one went
        // online elsewhere: one connection, one player.
        const ZQLobbyPlayer* onConnection = PlayerOnConnection(done.clientIndex);
        const int32_t held = added->clientIndex;
        if ((onConnection && onConnection != added) || (held != -1 && held != kNoClient && held != done.clientIndex)) {
            PostStatusLine("Someone already logged on as player ...");
            ReplyLogin(done.clientIndex, LoginAlreadyOnline, onConnection ? onConnection->id : added->id, nullptr,
                       done.name);
            continue;
        }
        // The new player goes online only here, after the save, and is bound before the reply so
        // that messages sent in response find it on its connection.
        added->status |= ZQLobbyPlayer::kOnline;
        room->BindClient(added, done.clientIndex);
        ++room->playerListChanges;
        ReplyLogin(done.clientIndex, LoginCreated, done.playerId, &added->name, done.name);
    }
}

// Finds a free name by putting a number after the start of the wanted one, within 10 characters.
// "Alexandrina" gives "Alexandri2" first, and "Alexandr10" once 2 to 9 are taken; "Bob" gives
// "Bob2". An empty result means that no number was free, and the callers then send no suggestion.
std::string ZQLobbyCallback::SuggestName(const std::string& name) const
{
    for (uint32_t n = 2; n < 100000; ++n) {
        const std::string number = std::to_string(n);
        const size_t stem = number.size() < 10 ? 10 - number.size() : 0;
        const std::string candidate = name.substr(0, stem) + number;
        if (room->IsNameFree(candidate))
            return candidate;
    }
    return {};
}

void ZQLobbyCallback::OnLogout(int32_t index, ZQBitReader& reader)
{
    const uint32_t playerId = ZQLobbyWire::Read32(reader);
    const std::string name = ZQLobbyWire::ReadText(reader);
    const uint32_t stay = ZQLobbyWire::ReadBits(reader, 1);
    if (!CutShort(reader, index))
        OnLogout(index, playerId, name, stay != 0);
}

// Checks that the request fits the player and comes from its connection, then clears up its game
// and chat room. After that it either frees the connection for another login or closes it.
void ZQLobbyCallback::OnLogout(int32_t clientIndex, uint32_t playerId, const std::string& name, bool stayConnected)
{
    if (mode != kServer || !room)
        return;
    ZQLobbyPlayer* player = room->FindPlayer(playerId);
    if (!player) {
        ZQLobby::Log("<<< Logout of an unknown player. (PlayerID: %u, ClientID: %d)", playerId, clientIndex);
        return;
    }
    // The name has to match the record exactly, including case, and the player must be online.
    if (!(player->status & ZQLobbyPlayer::kOnline) || player->name != name) {
        PostStatusLine("Invalid player logout information ...");
        ZQLobby::Log("<<< Invalid logout information. (PlayerID: %u, ClientID: %d)", playerId, clientIndex);
        return;
    }
    // The host's own player may log out anyone; a member only the player on its own connection.
    if (clientIndex != kOwnClient && player->clientIndex != clientIndex) {
        PostStatusLine("Logout did not come from player ...");
        ZQLobby::Log("<<< Logout did not come from the player. (PlayerID: %u, ClientID: %d)", playerId, clientIndex);
        return;
    }
    auto dropHostedGame = [&] {
        if (!player->hostedGame)
            return;
        // The id is copied and the pointers are cleared before RemoveGame, so neither still points
        // to the game once it is removed.
        const int32_t gameId = player->hostedGame->gameId;
        if (currentGame == player->hostedGame)
            currentGame = nullptr;
        player->hostedGame = nullptr;
        room->RemoveGame(gameId);
    };
    // A hosted game whose host is not in play is dropped on both ways out. One in play is dropped
    // here only if the connection stays.
    if ((player->status & ZQLobbyPlayer::kHosting) && !(player->status & ZQLobbyPlayer::kInGame))
        dropHostedGame();
    if (const int32_t chatRoomId = room->FindChatRoomOfPlayer(player->id); chatRoomId > 0)
        HostLeave(player, chatRoomId);
    // Copied because the loop below rebinds this very player, after which player->clientIndex
    // could no longer be compared with the other records.
    const int32_t connection = player->clientIndex;
    if (stayConnected || connection == kOwnClient) {
        dropHostedGame();
        // Every record on the connection lets go of it.
        for (const auto& owned : room->players)
            if (owned->clientIndex == connection) {
                room->BindClient(owned.get(), kNoClient);
                // The complement is computed as int, hence the cast back to the 16 bits of the
                // field.
                owned->status = uint16_t(owned->status & ~kSessionBits);
                owned->hostedGame = nullptr;
            }
        ++room->playerListChanges;
        ZQLobby::Log("<<< Logged out, staying connected. (PlayerID: %u, ClientID: %d)", playerId, clientIndex);
        return;
    }
    // Closes the link the player is on, which is not the requester's when the host logs out
    // somebody else.
    if (ZQ2::PacketProcessor* processor = Packets())
        processor->Disconnect(connection, this, ZQ2::ReasonLinkClosed);
    ZQLobby::Log("<<< Logged out. (PlayerID: %u, ClientID: %d)", playerId, clientIndex);
}
