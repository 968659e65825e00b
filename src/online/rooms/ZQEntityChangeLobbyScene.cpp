/*
 * Runs the dialog in which a game room is chosen, merging saved room files, network answers and
 * the master server's list into one set of rows. Think drives the search: StartSearch sends the
 * requests and loads the saved rooms, PollSearch waits for the HTTP reply, and answers from rooms
 * arrive separately through OnRoomFound. The three sources meet in AddGameRoom, which merges by
 * room id. The list widget holds indexes into rooms, so a change to rooms needs RebuildRoomList,
 * which also renews the selection and the details.
 */
#include "online/rooms/ZQEntityChangeLobbyScene.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "app/GameSettings.h"
#include "app/scenes/KLVSceneTools.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQSettingsManager.h"
#include "engine/core/ZQText.h"
#include "engine/files/ZQBuffer.h"
#include "engine/resources/ZQCheckedReader.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQRoomFields.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQHttpRequest.h"
#include "online/rooms/FindLobbyQuery.h"
#include "online/rooms/GameRoomListReply.h"
#include "online/rooms/ZQEntityFindLobbyScene.h"

namespace {

// A room file's head: two numbers, the room id and four texts at most.
constexpr size_t kRoomHeadBytes = 8 + 16 + 4 * (4 + ZQRoomFields::kMaxText);

// The first bytes of a regular file, at most kRoomHeadBytes; false when it
// cannot be read.
bool ReadRoomHead(const std::string& path, ZQBuffer& out)
{
    // O_NOFOLLOW refuses a symbolic link as the file itself, and O_NONBLOCK keeps the open from
    // waiting on a pipe without a writer. Whatever opens is then checked by fstat, and only a
    // regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // An empty file gives wanted 0: the loop is skipped and the result is true with an empty
    // buffer, which leaves the verdict to the header reader.
    const size_t wanted = ok ? std::min(size_t(info.st_size), kRoomHeadBytes) : 0;
    out.Allocate(int32_t(wanted), 0);
    size_t done = 0;
    // One read may return fewer bytes than asked, so the loop goes on until all have come. An
    // interrupted read is repeated; an end of file before wanted, as when the file shrinks
    // meanwhile, counts as failure.
    while (ok && done < wanted) {
        const ssize_t got = ::read(fd, out.GetData() + done, wanted - done);
        if (got < 0 && errno == EINTR)
            continue;
        ok = got > 0;
        done += ok ? size_t(got) : 0;
    }
    ::close(fd);
    return ok;
}

// The names of the folder's "*.kvl" files, sorted so that every machine
// lists them alike.
std::vector<std::string> RoomFileNames(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The length test comes first so that substr has four characters to take, and it leaves
        // out a file named just by the extension.
        if (name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), ".kvl"))
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

ZQEntityChangeLobbySceneType::ZQEntityChangeLobbySceneType(ZQDefinitionText* definition)
    : ZQEntity2DSceneType(definition)
{
    if (!definition)
        return;
    // The two arrays are matched by position: the name at an index fills the slot at the same
    // index. A new control must be added to both at the same place.
    ScenePlacement** slots[] = {&lobbyList,   &okButton,   &activateButton, &findButton,   &refreshButton,
                                &createButton, &cancelButton, &editButton,   &deleteButton, &nameText,
                                &nameBox,     &passwordText, &passwordBox,   &detailsText,  &statusText};
    const char* names[] = {"LobbyList", "OKBtn",   "ActivateBtn", "FindBtn",     "RefreshBtn",
                           "CreateBtn", "CancelBtn", "EditBtn",   "DelBtn",      "NameTxt",
                           "NameBox",   "PasswordTxt", "PasswordBox", "DetailsTxt", "StatusTxt"};
    for (size_t i = 0; i < std::size(names); ++i)
        *slots[i] = ReadScenePlacement(names[i], *definition, placements);
}

std::unique_ptr<ZQEntityBase> ZQEntityChangeLobbySceneType::CreateInstance()
{
    return std::make_unique<ZQEntityChangeLobbyScene>(this);
}

bool ZQEntityChangeLobbySceneType::IsA(uint32_t code) const
{
    return code == ZQKindChangeLobby || ZQEntity2DSceneType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> ZQEntityChangeLobbyScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntityChangeLobbySceneType>(&definition);
}

ZQEntityChangeLobbyScene::ZQEntityChangeLobbyScene(ZQEntityBaseType* entityType)
    : ZQOnlineDialogScene(entityType), request(std::make_unique<ZQHttpRequest>())
{
    // The server name and the folders are copied once, when the dialog is made. Without a
    // published lobby, or when its room folder is empty, the user's own GameRooms folder is used
    // instead.
    masterHost = GameSettings::Get().masterServerAddress;
    request->port = masterPort;
    const KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
    if (lobby) {
        roomFolder = lobby->roomFolder;
        secretKeyPath = lobby->secretKeyPath;
        installationKeyPath = lobby->installationKeyPath;
    }
    if (roomFolder.empty())
        if (ZQSettingsManager* settings = ZQSettingsManager::GetSingleton())
            roomFolder = settings->GetUserDataFolder("GameRooms");
    const ZQEntityChangeLobbySceneType* own = ListType();
    ShowText(own->nameText, "");
    ShowText(own->passwordText, "");
    // Until the first frame decides by the selected row.
    const bool loggedIn = lobby && lobby->connectionState.GetState() == ZQLobbyCallback::kLoggedIn;
    for (const ScenePlacement* button : {own->editButton, own->deleteButton})
        if (HasElement(button))
            button->element->SetDisabled(!loggedIn);
}

ZQEntityChangeLobbyScene::~ZQEntityChangeLobbyScene()
{
    request->Cancel(2);
}

const GameRoomListEntry* ZQEntityChangeLobbyScene::Selected() const
{
    // The pointer is borrowed from rooms and is good only until that row is erased. An index out
    // of range gives null, so callers test the result and not the index.
    return selected >= 0 && size_t(selected) < rooms.size() ? rooms[size_t(selected)].get() : nullptr;
}

namespace {

// Whether the address lies in the subnet of one of this machine's IPv4
// interfaces.
bool OnLocalNetwork(in_addr address)
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return false;
    bool local = false;
    for (const ifaddrs* i = interfaces; i && !local; i = i->ifa_next) {
        // An interface can come without an address or a netmask, and other address families have
        // another layout, so these are passed over before the casts.
        if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET)
            continue;
        const uint32_t own = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        const uint32_t mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
        // Both sides are in network byte order, so they can be masked and compared without
        // swapping. With a 24-bit mask, hosts 20 and 77 of one network both reduce to the same
        // network number and match.
        local = (own & mask) == (address.s_addr & mask);
    }
    freeifaddrs(interfaces);
    return local;
}

}  // namespace

bool ZQEntityChangeLobbyScene::TakesAnswerFrom(const sockaddr_in& from) const
{
    // While a find is running, an answer from the address asked is taken wherever that address
    // lies; the port is not compared. Any other sender must lie in a local subnet and answer
    // within the window that a broadcast opened.
    if (findCountdown > 0.0f && from.sin_addr.s_addr == findAddress.s_addr)
        return true;
    return lanAnswerWindow > 0.0f && OnLocalNetwork(from.sin_addr);
}

bool ZQEntityChangeLobbyScene::Think(float elapsedMs)
{
    const ZQEntityChangeLobbySceneType* own = ListType();
    // The window is counted down before the port check, so a window that ends in this frame causes
    // no further broadcast. It stops at zero.
    lanAnswerWindow = std::max(0.0f, lanAnswerWindow - elapsedMs);
    AskAgainFromMovedPort();
    if (!closed) {
        // A running find goes before the search: while it counts down, a search is neither started
        // nor polled, and its time stands still.
        if (findCountdown > 0.0f) {
            findCountdown -= elapsedMs;
            // The notice appears once, since the countdown is now at or below zero and the next
            // frame takes one of the other branches.
            if (findCountdown <= 0.0f)
                Notice("Kolvane could not find a Game Room at the given address");
            else
                ShowText(own->statusText, "Status: Finding Game Room ...");
        } else if (searchState == kStartSearch) {
            StartSearch();
        } else if (searchState == kSearching) {
            PollSearch(elapsedMs);
        } else {
            ShowText(own->statusText, "Status: Idle");
        }
        UpdateButtons();
    }
    return ZQEntity2DScene::Think(elapsedMs);
}

void ZQEntityChangeLobbyScene::StartSearch()
{
    // The port and the host are read anew for each search, so a changed master server setting
    // takes effect with the next Refresh. Rows from earlier searches are not cleared; new results
    // are merged into them.
    request->port = masterPort;
    request->Get(SearchHost() + listScript);
    BroadcastFindLobbyQuery();
    // The port is noted right after the broadcast, as AskAgainFromMovedPort compares against it to
    // see whether the answers can still arrive.
    queriedFromPort = FindLobbyQueryPort();
    lanAnswerWindow = kLanAnswerWindowMs;
    // The saved rooms are listed at once, without waiting for the server or the network.
    LoadSavedRooms();
    searchState = kSearching;
    ShowText(ListType()->statusText, "Searching for Game Rooms");
    findCountdown = 0.0f;
    searchTime = 0.0f;
}

void ZQEntityChangeLobbyScene::AskAgainFromMovedPort()
{
    // A member that cannot reach its room moves to another port now and
    // then: the answers to a query sent from the old one find nobody, so
    // the rooms are asked again from the new one, with a window of their own.
    const uint16_t now = FindLobbyQueryPort();
    // Port 0 means that there is no connection manager to ask through. Once the window is over, a
    // moved port no longer matters, because no broadcast answer is awaited.
    if (closed || !(lanAnswerWindow > 0.0f) || now == 0 || now == queriedFromPort)
        return;
    BroadcastFindLobbyQuery();
    queriedFromPort = now;
    lanAnswerWindow = kLanAnswerWindowMs;
}

void ZQEntityChangeLobbyScene::PollSearch(float elapsedMs)
{
    searchTime += elapsedMs;
    // Whole seconds are shown: 2500 ms gives 2. The text thus changes once a second, and ShowText
    // leaves the widget alone in between.
    ShowText(ListType()->statusText, "Searching for Game Rooms ... " + std::to_string(int32_t(searchTime / 1000.0f)));
    const bool failed = request->GetState() == ZQHttpRequest::StateFailed;
    // A master server out of reach waits for the local network's answers:
    // with rooms found there the list speaks for itself.
    if ((failed && lanAnswerWindow > 0.0f) || (!failed && searchTime < kSearchTimeoutMs && !request->IsFinished()))
        return;
    // From here on the search is over: it finished, ran out of time, or failed with the answer
    // window closed as well.
    std::string notice;
    if (failed || searchTime >= kSearchTimeoutMs) {
        // Saved rooms come from this machine's disk and say nothing about the connection, so only
        // rows without the local mark keep the error from being shown.
        const bool found = std::any_of(rooms.begin(), rooms.end(), [](const auto& row) { return !row->local; });
        if (!found)
            notice = "Error connecting to Master Server for Game Room List.\r\nMake sure you are connected to the "
                     "Internet\r\nand then click Refresh to try again.";
    } else if (request->GetStatusCode() == 200) {
        // The next search of this dialog goes straight to the server that
        // answered; the configured name stays, so that one forged name
        // answer does not outlive the dialog.
        if (const std::string address = request->GetConnectedAddress(); !address.empty())
            answeredAddress = address;
        ReadRoomListReply(request->GetReplyText());
    } else {
        notice = "Error retrieving Game Room list from Master Server.\r\nMake sure you are connected to the "
                 "Internet\r\nand then click Refresh to try again.";
    }
    // The request is reset and the state set to idle before any notice is shown, so that Refresh,
    // which acts only when idle, can start the next search.
    request->Reset();
    searchState = kIdle;
    // The status says so at once: a box over the dialog holds its frames.
    ShowText(ListType()->statusText, "Status: Idle");
    if (!notice.empty())
        Notice(notice);
}

std::string ZQEntityChangeLobbyScene::SearchHost() const
{
    const size_t schemeEnd = masterHost.find("://");
    const size_t hostStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    std::string scheme = masterHost.substr(0, hostStart);
    ToLowerCase(scheme);
    // A secure server is asked by its name, which its certificate is checked against.
    if (answeredAddress.empty() || scheme == "https://")
        return masterHost;
    // The search begins after the scheme, whose own colon would otherwise be found. For a
    // configured "master:81/list" only "master" is replaced, and ":81/list" is kept.
    const size_t hostEnd = masterHost.find_first_of(":/", hostStart);
    return masterHost.substr(0, hostStart) + answeredAddress +
           (hostEnd == std::string::npos ? std::string() : masterHost.substr(hostEnd));
}

void ZQEntityChangeLobbyScene::UpdateButtons()
{
    const ZQEntityChangeLobbySceneType* own = ListType();
    const GameRoomListEntry* row = Selected();
    // OK and Activate take turns: a local room shows Activate, any other row or no row shows OK.
    // Edit and Delete work on a saved file, so they are enabled for local rooms only.
    const bool local = row && row->local;
    if (HasElement(own->createButton))
        own->createButton->element->SetDisabled(false);
    for (const ScenePlacement* button : {own->editButton, own->deleteButton})
        if (HasElement(button))
            button->element->SetDisabled(!local);
    if (HasElement(own->okButton))
        own->okButton->element->SetVisible(!local);
    if (HasElement(own->activateButton))
        own->activateButton->element->SetVisible(local);
}

bool ZQEntityChangeLobbyScene::AddGameRoom(std::unique_ptr<GameRoomListEntry> entry, bool redraw)
{
    // The result is true only when a new row was added; a merged, refused or null entry gives
    // false. The entry is owned here, so one that is merged is freed after its fields are copied.
    if (!entry)
        return false;
    entry->DropControlBytes();
    // This stands before the merge, so that a room asked for by address is announced even when it
    // is already listed. Saved rooms do not end the wait, since they are no answer.
    if (findCountdown > 0.0f && !entry->local) {
        findCountdown = 0.0f;
        ShowText(ListType()->statusText, searchState == kSearching ? "Searching for Game Rooms" : "Status: Idle");
        Notice("Game Room '" + entry->name + "'\r\n found at " +
               (entry->lanAddress.empty() ? entry->address : entry->lanAddress));
    }
    const auto same = std::find_if(rooms.begin(), rooms.end(),
                                   [&](const auto& row) { return row->roomId == entry->roomId; });
    if (same != rooms.end()) {
        GameRoomListEntry& row = **same;
        // An entry with a LAN address and no server address came from a room's own answer. Such an
        // answer must not change a row the master server has given, so it is dropped before any
        // field is copied.
        const bool lanAnswer = !entry->lanAddress.empty() && entry->address.empty();
        if (lanAnswer && !row.address.empty())
            return false;
        // The master server's word replaces what a LAN answer claimed.
        if (!entry->address.empty() && row.address.empty() && !row.lanAddress.empty()) {
            // Emptying the LAN address is what turns the row into an Internet one, because GetKind
            // looks at that text before it falls back to the Internet kind.
            row.lanAddress.clear();
            row.lanPort = 0;
            row.notes = entry->notes;
            row.totalPlayers = entry->totalPlayers;
        }
        row.name = entry->name;
        row.location = entry->location;
        row.onlinePlayers = entry->onlinePlayers;
        if (!entry->address.empty()) {
            row.address = entry->address;
            row.port = entry->port;
        }
        if (!entry->lanAddress.empty()) {
            row.lanAddress = entry->lanAddress;
            row.lanPort = entry->lanPort;
        }
        // Once local, a row stays local whatever source reports the room later, and GetKind tests
        // this mark first. Such a row can carry a network address too.
        row.local |= entry->local;
        if (redraw)
            RebuildRoomList();
        return false;
    }
    // The limit is tested after the merge, so a full list still takes news of the rooms it holds.
    // The log line is written once per dialog and not for each room refused.
    if (rooms.size() >= kMaxRooms) {
        if (!fullLogged)
            LogMessage("The game-room list holds %zu rooms; further rooms are left out", kMaxRooms);
        fullLogged = true;
        return false;
    }
    rooms.push_back(std::move(entry));
    if (redraw)
        RebuildRoomList();
    return true;
}

void ZQEntityChangeLobbyScene::ReadRoomListReply(std::string_view body)
{
    GameRoomListReply reply = ReadGameRoomListReply(body);
    // The rows are added without redrawing, and the list is rebuilt once at the end. When there is
    // a message, rooms read before it are kept in rooms though the list shows only the message.
    for (auto& row : reply.rooms)
        AddGameRoom(std::move(row), false);
    if (reply.message.empty()) {
        RebuildRoomList();
        return;
    }
    // The message stands alone in the list until the next rebuild; no row
    // is chosen meanwhile.
    if (HasElement(ListType()->lobbyList)) {
        ZQEntity2DGUIElement* list = ListType()->lobbyList->element.get();
        list->SetIntProperty(GuiProp_ListClear, 0);
        list->SetIntProperty(GuiProp_ListScrollOnly, 1);
        list->SetStringProperty(GuiProp_ListAddItem, reply.message);
        list->SetIntProperty(GuiProp_ListSelection, 0);
        // The item data -1 marks the line as no room: ReadSelection turns it into no selection, so
        // a click on the message chooses nothing.
        list->SetIntProperty(GuiProp_ListItemData, -1);
    }
    selected = -1;
    ShowRoomDetails();
}

void ZQEntityChangeLobbyScene::RebuildRoomList()
{
    // Each line carries its index in rooms, which is how a click finds its entry. After rows are
    // added or erased the old indexes may be wrong, so the whole list is cleared and filled again.
    ZQEntity2DGUIElement* list = HasElement(ListType()->lobbyList) ? ListType()->lobbyList->element.get() : nullptr;
    if (list) {
        list->SetIntProperty(GuiProp_ListClear, 0);
        list->SetIntProperty(GuiProp_ListScrollOnly, 0);
    }
    for (size_t i = 0; i < rooms.size(); ++i) {
        const std::string line = GameRoomListLine(*rooms[i]);
        if (!list)
            continue;
        // An added line is the current one, which takes the row's index;
        // selecting it again would only redraw the list once more a row.
        list->SetStringProperty(GuiProp_ListAddItem, line);
        list->SetIntProperty(GuiProp_ListItemData, int32_t(i));
    }
    if (list)
        list->SetIntProperty(GuiProp_ListSelection, 0);
    // The first line has just been selected, so every rebuild moves the choice to the first room,
    // or to none when there are no rooms.
    ReadSelection();
}

void ZQEntityChangeLobbyScene::ReadSelection()
{
    // Without a list widget the first room counts as chosen. With one, data starts at -1, so a
    // list that supplies no value means no selection.
    int32_t data = rooms.empty() ? -1 : 0;
    if (HasElement(ListType()->lobbyList)) {
        data = -1;
        ListType()->lobbyList->element->GetIntProperty(GuiProp_ListItemData, &data);
    }
    // The range check keeps an index left in the widget from reaching past the end of rooms.
    selected = data >= 0 && size_t(data) < rooms.size() ? data : -1;
    ShowRoomDetails();
}

void ZQEntityChangeLobbyScene::ShowRoomDetails()
{
    ShowText(ListType()->detailsText, GameRoomDetails(Selected()));
}

void ZQEntityChangeLobbyScene::LoadSavedRooms()
{
    // The slash is added to the member itself and stays there, as DeleteSelectedRoom joins the
    // folder and the file name without adding one. An empty folder stays empty, so that it does
    // not become the root folder.
    if (!roomFolder.empty() && roomFolder.back() != '/')
        roomFolder += '/';
    for (const std::string& name : RoomFileNames(roomFolder)) {
        ZQBuffer head;
        if (!ReadRoomHead(roomFolder + name, head))
            continue;
        // A room of its own for each file: a head that ends early must not
        // leave the fields of the file before.
        ZQLobby room;
        if (!secretKeyPath.empty() || !installationKeyPath.empty())
            room.SetKeyFiles(secretKeyPath, installationKeyPath);
        ZQCheckedReader in(head);
        // A file whose header cannot be read is passed over, and the remaining files are still
        // listed.
        if (!room.ReadHeader(in))
            continue;
        auto entry = std::make_unique<GameRoomListEntry>();
        entry->roomId = room.roomId;
        entry->name = room.name;
        entry->location = room.location;
        // Only the id, the name and the location are taken from the file; the notes, the counts
        // and the addresses keep their defaults.
        entry->local = 1;
        AddGameRoom(std::move(entry), false);
    }
    RebuildRoomList();
}

void ZQEntityChangeLobbyScene::Finish(int32_t result)
{
    // The search is cancelled before the dialog closes, whatever result it closes with.
    request->Cancel(2);
    CloseWith(result);
}

void ZQEntityChangeLobbyScene::OpenFindDialog()
{
    std::unique_ptr<ZQEntityDialogScene> dialog = CreateCentredDialog("findlobbybox");
    if (!dialog)
        return;
    ZQEntity2DScene* inner = dialog->GetScene();
    // The address is filled in only when the box really holds the find scene; another scene is
    // shown as it is. This must come before ShowDialog, which takes over the dialog.
    if (auto* find = dynamic_cast<ZQEntityFindLobbyScene*>(inner); find && find->GetType()->IsA(ZQKindFindLobby))
        find->SetAddress(lanAddress, port);
    Owner()->ShowDialog(kFindDialogId, std::move(dialog), DefaultDialogClosedCallback, nullptr, true);
}

void ZQEntityChangeLobbyScene::DeleteSelectedRoom()
{
    const GameRoomListEntry* row = Selected();
    if (!row || !row->local)
        return;
    // The path is complete before the row is erased, because erasing frees the entry that row
    // points to.
    const std::string path = roomFolder + GuidToText(row->roomId) + ".kvl";
    // A file that is already gone counts as deleted and is not logged.
    if (std::remove(path.c_str()) != 0 && errno != ENOENT)
        LogMessage("Game room file %s not deleted: %s", path.c_str(), std::strerror(errno));
    // Erasing moves the later rows down by one, so the indexes in the widget are stale until
    // RebuildRoomList has run.
    rooms.erase(rooms.begin() + selected);
    selected = -1;
    RebuildRoomList();
}

int32_t ZQEntityChangeLobbyScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    // The base scene has the first claim on the click. After that the placements are tried in
    // turn, and the first one hit is the only one to act.
    if (ZQOnlineDialogScene::OnMouseUp(point, button))
        return 1;
    if (closed)
        return 0;
    const ZQEntityChangeLobbySceneType* own = ListType();
    if (ClickPlacement(own->lobbyList, point)) {
        ReadSelection();
    } else if (ClickPlacement(own->refreshButton, point)) {
        // Refresh only marks the search as wanted, and Think starts it on a later frame. During a
        // search the click does nothing, so a request under way is not started twice.
        if (searchState == kIdle)
            searchState = kStartSearch;
    } else if (ClickPlacement(own->findButton, point)) {
        OpenFindDialog();
    } else if (ClickPlacement(own->createButton, point)) {
        Finish(kCreate);
    } else if (ClickPlacement(own->deleteButton, point)) {
        // Nothing is deleted yet: the answer comes back through OnDialogClosed under this id, and
        // DeleteSelectedRoom then looks up the selected row again.
        if (const GameRoomListEntry* row = Selected(); row && row->local)
            Owner()->ShowMessageBox("Are you sure you want to delete this Game Room?", kDeleteQuestionId, 6,
                                    DefaultDialogClosedCallback, this);
    } else if (ClickPlacement(own->editButton, point)) {
        // The selection is read from the widget again, so that the result goes with the line the
        // list has selected now.
        ReadSelection();
        if (const GameRoomListEntry* row = Selected(); row && row->local)
            Finish(kEdit);
    } else if (ClickPlacement(own->cancelButton, point)) {
        Finish(kCancelled);
    } else if (ClickPlacement(own->okButton, point) || ClickPlacement(own->activateButton, point)) {
        ReadSelection();
        Finish(kJoin);
    }
    return 0;
}

int32_t ZQEntityChangeLobbyScene::OnMouseWheel(int32_t delta)
{
    if (ZQEntity2DScene::OnMouseWheel(delta))
        return 1;
    if (closed || modal || !HasElement(ListType()->lobbyList))
        return 0;
    // A positive delta moves up, any other moves down. The selection is read again afterwards, so
    // that the details follow the list.
    ListType()->lobbyList->element->SetIntProperty(delta > 0 ? GuiProp_ListLineUp : GuiProp_ListLineDown, 0);
    ReadSelection();
    return 0;
}

int32_t ZQEntityChangeLobbyScene::OnKeyDown(int32_t key)
{
    if (ZQEntity2DScene::OnKeyDown(key))
        return 1;
    // Escape is left to the dialog too.
    if (!closed && key == 27)
        Finish(kCancelled);
    return 0;
}

bool ZQEntityChangeLobbyScene::OnDialogClosed(ZQEntityDialogBox* dialog)
{
    // Only a Yes to the delete question acts here; the base handling still runs for each dialog
    // that closes.
    if (dialog && dialog->GetDialogId() == kDeleteQuestionId && dialog->GetResult() == ZQDialogResult_Yes)
        DeleteSelectedRoom();
    return ZQEntity2DScene::OnDialogClosed(dialog);
}

void ZQEntityChangeLobbyScene::OnRoomFound(const sockaddr_in& from, const ZQGuid& roomId, const std::string& name,
                                           const std::string& location, const std::string& notes,
                                           uint32_t visiblePlayers, uint32_t onlinePlayers)
{
    // Answers come to a list that asked, from where it asked.
    if (!TakesAnswerFrom(from))
        return;
    auto entry = std::make_unique<GameRoomListEntry>();
    entry->roomId = roomId;
    entry->name = name;
    entry->location = location;
    entry->notes = notes;
    // Counts from the network are capped before the cast: 3000000000 becomes 2147483647 instead of
    // a negative number.
    entry->totalPlayers = int32_t(std::min<uint32_t>(visiblePlayers, INT_MAX));
    entry->onlinePlayers = int32_t(std::min<uint32_t>(onlinePlayers, INT_MAX));
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, dotted, sizeof dotted);
    // The address and the port are those the packet came from, not something the room states. The
    // entry's server address stays empty, which is how AddGameRoom knows a LAN answer.
    entry->lanAddress = dotted;
    entry->lanPort = ntohs(from.sin_port);
    // Answers arrive one at a time, outside the search's own rebuilds, so each one redraws the
    // list itself.
    AddGameRoom(std::move(entry), true);
}
