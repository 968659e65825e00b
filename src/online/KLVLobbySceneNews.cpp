// The lobby screen's news client: the news board's fetch and post, the
// cache of its items, the news list and the compose fields.
#include <algorithm>
#include <cstdio>

#include "app/GameSettings.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQSettingsManager.h"
#include "engine/core/ZQText.h"
#include "engine/files/ZQBuffer.h"
#include "engine/platform/ZQReplaceFile.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/room/KLVLobby.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQHttpRequest.h"
#include "online/KLVEntityLobbyScene.h"
#include "online/KLVLobbyNewsLine.h"
#include "online/NewsBoard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A field still showing its hint counts as untouched. FocusNewsField knows a hint by its opening
// "Click here to", so a reworded hint must keep that opening or it would stay in the field as if
// typed.
constexpr const char* kRecipientHint = "Click here to enter news recipient";
constexpr const char* kSubjectHint = "Click here to enter news subject";
constexpr const char* kMessageHint = "Click here to enter news message";
constexpr const char* kBodyHint = "Click here to enter news body";
// Compared with the recipient after upper-casing, as kRoomWide is, so both must stay in capitals
// to match.
constexpr const char* kGlobalPrefix = "GLOBAL:";
constexpr const char* kRoomWide = "ROOM: ALL";
// 4 << 20 is 4,194,304 bytes. A cache file of exactly that size is still read, one byte more is
// refused.
constexpr size_t kMaxCacheBytes = 4u << 20;
// The sides are given in the order left, right, top, bottom.
constexpr ZQRect kNewsArea{10, 620, 40, 350};
// While a player is logged in, each subject line's delete mark (26 px at
// x 13) sits at the line's start: three blanks of the list font's 10 px
// advance move the subject past it.
constexpr const char* kDeleteMarkRoom = "   ";

struct LineColour {
    uint8_t red, green, blue;
};
constexpr LineColour kSubjectColour{255, 255, 0};
constexpr LineColour kHeadingColour{255, 192, 192};
constexpr LineColour kBodyColour{0, 255, 255};

// Appends one line to the list. The colour goes in first because the add takes no colour of its
// own. Zero as data means the line carries none.
void AddLine(ZQEntity2DGUIElement* list, const std::string& text, LineColour colour, intptr_t data)
{
    list->SetIntProperty(GuiProp_ColourAlpha, 255);
    list->SetIntProperty(GuiProp_ColourRed, colour.red);
    list->SetIntProperty(GuiProp_ColourGreen, colour.green);
    list->SetIntProperty(GuiProp_ColourBlue, colour.blue);
    list->SetStringProperty(GuiProp_ListAddItem, text);
    if (!data)
        return;
    // The data call names no line, so the line just added is selected first: with 4 lines in the
    // list, index 3. This moves the selection, which ShowNewsList puts back when it has finished.
    int32_t count = 0;
    auto* items = dynamic_cast<ZQEntity2DGUIDataProperties*>(list);
    if (items && list->GetIntProperty(GuiProp_ListItemCount, &count) && count > 0) {
        list->SetIntProperty(GuiProp_ListSelection, count - 1);
        items->SetDataProperty(GuiProp_ListItemData, data);
    }
}

// Builds the second line of an item. A room post by ANNA reads "  Game Room Post From ANNA - "
// followed by date and time; an empty sender name becomes "Unknown".
std::string Heading(const NewsItem& item)
{
    const char* from = item.type == NewsItem::kGlobal    ? "  Global Post From "
                       : item.type == NewsItem::kRoom    ? "  Game Room Post From "
                       : item.type == NewsItem::kPrivate ? "  Private Post From "
                                                         : "  Global Post From: ";
    const std::string name = item.senderName.empty() ? "Unknown" : item.senderName;
    return from + name + " - " + NewsBoard::FormatDate(item.posted) + " " +
           NewsBoard::FormatTime(item.posted.hour, item.posted.minute);
}

std::string Upper(std::string text)
{
    ToUpperInPlace(text);
    return text;
}

// The fallback is used both when the element is missing and when it yields no text, so composing
// still works from the scene's own strings.
std::string ElementText(ZQEntity2DGUIElement* element, const std::string& fallback)
{
    std::string text;
    return element && element->GetStringProperty(GuiProp_TextGet, &text) ? text : fallback;
}

// True only when the whole file was read. After false, the buffer may hold part of it and must not
// be used.
bool ReadFileBytes(const std::string& path, ZQBuffer& out)
{
    // O_NOFOLLOW makes the open fail if the last path component is a symbolic link. O_NONBLOCK
    // keeps a pipe at this path from blocking the open before the check for a regular file turns
    // it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    // The size limit also keeps the cast to int32_t in the next step within range.
    bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= kMaxCacheBytes;
    if (read) {
        out.Allocate(int32_t(info.st_size), 0);
        size_t done = 0;
        // A read may deliver less than asked, so it repeats from where it stopped. An error, or an
        // end of file reached early, leaves done short of the size and the result false.
        while (done < size_t(info.st_size)) {
            const ssize_t got = ::read(fd, out.GetData() + done, size_t(info.st_size) - done);
            if (got <= 0)
                break;
            done += size_t(got);
        }
        read = done == size_t(info.st_size);
    }
    ::close(fd);
    return read;
}

// A given path wins over the user data folder. An empty result means there is no place for a
// cache, and both loading and saving then do nothing.
std::string CachePath(const std::string& given)
{
    if (!given.empty())
        return given;
    ZQSettingsManager* settings = ZQSettingsManager::GetSingleton();
    const std::string folder = settings ? settings->GetUserDataFolder("") : std::string();
    return folder.empty() ? std::string() : folder + "/" + NewsBoard::kCacheFile;
}

}  // namespace

std::string KLVEntityLobbyScene::NewsHost() const
{
    return newsServerAddress.empty() ? GameSettings::Get().newsServerAddress : newsServerAddress;
}

// Returns a reference into the local player's record while there is one, otherwise the scene's own
// list. The reference must not be held across a login or logout.
NewsList& KLVEntityLobbyScene::ShownNews()
{
    ZQLobbyPlayer* player = LocalPlayer();
    return player ? player->receivedNews : newsList;
}

void KLVEntityLobbyScene::RequestGlobalNews()
{
    if (!newsRequest)
        return;
    // Asked for while a post travels, the fetch follows the post at the
    // next poll.
    if (NewsPostUnderWay()) {
        // Makes the poll due at once: a countdown of 800 becomes 0, while one already below zero
        // stays as it is.
        newsPollCountdown = std::min(newsPollCountdown, 0.0f);
        return;
    }
    // The player's record and the scene each keep their own highest id. The one used must belong
    // to the list that ShownNews returns, or the board would be asked from the wrong place.
    ZQLobbyPlayer* player = LocalPlayer();
    const int32_t lastId = player ? player->lastGlobalNewsId : lastGlobalNewsId;
    if (KLVLobbyCallback* lobby = Lobby())
        lobby->PostStatusLine("Looking for new Global news");
    newsRequest->port = newsServerPort;
    newsRequest->Get(NewsHost() + NewsBoard::kFetchScript + std::to_string(lastId));
    newsRequestCountdown = kNewsRequestMs;
}

// Files each item of a reply into the scene's list and, with a player in a room, hands it to the
// lobby as well, then redraws once for the whole reply.
void KLVEntityLobbyScene::ParseGlobalNews(const std::string& reply)
{
    KLVLobbyCallback* lobby = Lobby();
    ZQLobby* room = Room();
    ZQLobbyPlayer* player = LocalPlayer();
    for (auto& item : NewsBoard::ParseReply(reply)) {
        lastGlobalNewsId = std::max(lastGlobalNewsId, item->id);
        // This has to come before InsertNews, which takes the item over by move and leaves nothing
        // here to pass on.
        if (lobby && room && player)
            lobby->OnRoomNews(player->id, *item);
        // InsertNews stands first so that it runs whichever tab is open; with the order turned
        // round, nothing would be stored while the news tab shows. An item it does not accept
        // raises no mark.
        if (InsertNews(std::move(item)) && currentTab != LobbyTab_News)
            newsNew = 1;
    }
    ShowNewsList();
}

bool KLVEntityLobbyScene::InsertNews(std::unique_ptr<NewsItem> item)
{
    return NewsBoard::Insert(newsList, std::move(item), lastGlobalNewsId);
}

// Rebuilds the whole list, four lines to an item: subject, heading, body and a blank one. Only the
// subject line carries data, the item's type and id packed by NewsLineData.
void KLVEntityLobbyScene::ShowNewsList()
{
    ZQEntity2DGUIElement* list = Element(KLVLS_NewsList);
    if (!list)
        return;
    list->SetIntProperty(GuiProp_ListClear, 1);
    const std::string lead = LocalPlayer() ? kDeleteMarkRoom : "";
    for (const auto& item : ShownNews()) {
        AddLine(list, lead + (item->subject.empty() ? "No Subject" : item->subject), kSubjectColour,
                NewsLineData(item->type, item->id));
        AddLine(list, Heading(*item), kHeadingColour, 0);
        AddLine(list, item->body.empty() ? "  Message Body is Blank" : "  " + item->body, kBodyColour, 0);
        AddLine(list, "    ", kBodyColour, 0);
    }
    list->SetIntProperty(GuiProp_ListSelection, 0);
    MarkDirty(kNewsArea);
    // Remembers what was drawn, so that FollowReceivedNews does not draw the same news again.
    newsShown = NewsShape();
}

// A short summary of the player's news: player, number of items, first and last item. It is all
// zeros without a player; the id is raised by one so that a player with id 0 still differs from
// that.
std::array<int64_t, 4> KLVEntityLobbyScene::NewsShape() const
{
    const ZQLobbyPlayer* player = LocalPlayer();
    if (!player)
        return {};
    const NewsList& list = player->receivedNews;
    // Type in the upper half, id in the lower: type value 2 with id 5 gives 8589934597. The cast
    // to uint32_t keeps a negative id from spreading its sign over the type.
    const auto key = [](const NewsItem& item) { return int64_t(item.type) << 32 | uint32_t(item.id); };
    return {int64_t(player->id) + 1, int64_t(list.size()), list.empty() ? -1 : key(*list.front()),
            list.empty() ? -1 : key(*list.back())};
}

void KLVEntityLobbyScene::FollowReceivedNews()
{
    const std::array<int64_t, 4> now = NewsShape();
    if (now == newsShown)
        return;
    // A different first value means a login, logout or change of player. That swaps the whole list
    // and is not marked as new.
    if (now[0] == newsShown[0] && currentTab != LobbyTab_News)
        newsNew = 1;
    ShowNewsList();
}

int32_t KLVEntityLobbyScene::RoomNewsLastId()
{
    ZQLobbyPlayer* player = LocalPlayer();
    auto* room = dynamic_cast<KLVLobby*>(Room());
    if (!player)
        return 0;
    // The first request since the room opened asks for all the room keeps:
    // items held twice are dropped on arrival, and the room empties the
    // mailbox at the next request, which names the highest id held.
    if (room && room->roomNewsAskedBy.insert(player->id).second)
        return 0;
    return player->lastRoomNewsId;
}

void KLVEntityLobbyScene::ResetNewsCompose()
{
    newsRecipient = kRecipientHint;
    newsSubject = kSubjectHint;
    newsMessage = kMessageHint;
    if (ZQEntity2DGUIElement* to = Element(KLVLS_NewsToTxt))
        to->SetStringProperty(GuiProp_TextSet, newsRecipient);
    if (ZQEntity2DGUIElement* subject = Element(KLVLS_NewsSubjectTxt))
        subject->SetStringProperty(GuiProp_TextSet, newsSubject);
    if (ZQEntity2DGUIElement* message = Element(KLVLS_NewsMsgTxt))
        message->SetStringProperty(GuiProp_TextSet, newsMessage);
    // 0 matches none of the three fields, so editing is switched off in all of them.
    FocusNewsField(0);
}

// Takes 1 for recipient, 2 for subject, 3 for message and 0 for none, following the order of the
// table below.
void KLVEntityLobbyScene::FocusNewsField(int32_t field)
{
    struct Field {
        int32_t element;
        std::string* text;
        const char* hint;
    };
    const Field fields[3] = {{KLVLS_NewsToTxt, &newsRecipient, kRecipientHint},
                             {KLVLS_NewsSubjectTxt, &newsSubject, kSubjectHint},
                             {KLVLS_NewsMsgTxt, &newsMessage, kBodyHint}};
    for (int32_t i = 0; i < 3; ++i) {
        const Field& f = fields[i];
        const bool focused = field == i + 1;
        // Only a hint is cleared on entry; text already typed stays for further editing.
        if (focused && f.text->rfind("Click here to", 0) == 0)
            f.text->clear();
        else if (!focused && NewsBoard::IsComposeEmpty(*f.text))
            *f.text = f.hint;
        if (ZQEntity2DGUIElement* element = Element(f.element)) {
            element->SetStringProperty(GuiProp_TextSet, *f.text);
            element->SetIntProperty(GuiProp_TextEditing, focused ? 1 : 0);
        }
    }
    newsComposeFocus = field;
}

// Checks the fields and sends by one of two ways: a recipient starting with "GLOBAL:" goes to the
// news board by HTTP, another one through the room. True means the post was handed on, not that it
// arrived.
bool KLVEntityLobbyScene::SendNews()
{
    const std::string to = ElementText(Element(KLVLS_NewsToTxt), newsRecipient);
    const std::string subjectText = ElementText(Element(KLVLS_NewsSubjectTxt), newsSubject);
    const std::string messageText = ElementText(Element(KLVLS_NewsMsgTxt), newsMessage);
    if (NewsBoard::IsComposeEmpty(to)) {
        ShowMessageBox("News Recipient Cannot be Empty.", 0, 1, nullptr, nullptr);
        return false;
    }
    if (NewsBoard::IsComposeEmpty(subjectText) && NewsBoard::IsComposeEmpty(messageText)) {
        ShowMessageBox("News Subject and Message Cannot be Empty.", 0, 1, nullptr, nullptr);
        return false;
    }
    // A field left on its hint is sent as empty text, so the hint itself is never posted.
    const std::string subject = Upper(NewsBoard::IsComposeEmpty(subjectText) ? "" : TrimBlanks(subjectText));
    const std::string body = Upper(NewsBoard::IsComposeEmpty(messageText) ? "" : TrimBlanks(messageText));
    ZQLobbyPlayer* player = LocalPlayer();
    const std::string senderName = player ? player->name : std::string();
    const int32_t senderId = player ? int32_t(player->id) : -1;
    const std::string recipient = Upper(TrimBlanks(to));
    if (recipient.rfind(kGlobalPrefix, 0) == 0) {
        // "global: main" has become "GLOBAL: MAIN"; dropping the 7 characters of the prefix and
        // trimming leaves "MAIN" as the board.
        const std::string board = Upper(TrimBlanks(recipient.substr(std::char_traits<char>::length(kGlobalPrefix))));
        return PostNews(board, senderId, senderName.empty() ? "MRV" : senderName, subject, body);
    }
    ZQLobby* room = Room();
    KLVLobbyCallback* lobby = Lobby();
    // Only room posts need the connection. A global post has already returned above and works
    // without a login, with sender id -1.
    if (!room || !lobby || !LocalPlayerOnline()) {
        ShowMessageBox("You must be connected and logged\r\ninto a Game Room before posting news", 0, 1, nullptr,
                       nullptr);
        return false;
    }
    lobby->SendNewsPost(room->roomId, recipient == kRoomWide ? "ALL" : recipient, player->id, subject, body);
    newsPollCountdown = 1000.0f;
    return true;
}

bool KLVEntityLobbyScene::PostNews(const std::string& to, int32_t senderId, const std::string& senderName,
                                   const std::string& subject, const std::string& body)
{
    if (!newsRequest)
        return false;
    // Fetch and post share this one request object, so it is reset before it carries the post.
    newsRequest->Reset();
    newsRequest->port = newsServerPort;
    newsRequest->Post(NewsHost() + NewsBoard::kPostScript, NewsBoard::PostBody(to, senderId, senderName, subject, body));
    if (KLVLobbyCallback* lobby = Lobby())
        lobby->PostStatusLine("Posting news to server");
    newsPosting = true;
    newsPollCountdown = 1000.0f;
    return true;
}

// Besides answering, this clears newsPosting once the request has left its active states, so the
// next fetch may go out.
bool KLVEntityLobbyScene::NewsPostUnderWay()
{
    if (!newsPosting)
        return false;
    // The fetch that brings the post back shares its request: issued
    // while the post still travels, it would cancel the post. A post the
    // board never answers fails at the request's own time limit.
    const int32_t state = newsRequest ? newsRequest->GetState() : ZQHttpRequest::StateIdle;
    // The comparison relies on the states from StateStarting to StateBody being numbered in a row.
    if (state >= ZQHttpRequest::StateStarting && state <= ZQHttpRequest::StateBody)
        return true;
    newsPosting = false;
    return false;
}

void KLVEntityLobbyScene::LoadGlobalNews()
{
    newsList.clear();
    lastGlobalNewsId = 0;
    const std::string path = CachePath(newsCachePath);
    ZQBuffer bytes;
    if (path.empty() || !ReadFileBytes(path, bytes))
        return;
    if (!NewsBoard::ReadCache(bytes, newsList, lastGlobalNewsId)) {
        LogMessage("News cache %s is damaged, foreign or newer; the news list starts empty", path.c_str());
        // With the id back at 0, the next fetch asks the board from the beginning.
        lastGlobalNewsId = 0;
        return;
    }
    ShowNewsList();
}

// Tell gives the number of bytes written, which is what gets saved. Mode 0600 lets only the owner
// read the file. A failure is logged with the step that failed and otherwise ignored.
void KLVEntityLobbyScene::SaveGlobalNews()
{
    const std::string path = CachePath(newsCachePath);
    if (path.empty())
        return;
    ZQBuffer out;
    NewsBoard::WriteCache(newsList, out);
    const char* step = nullptr;
    if (!ZQReplaceFile(path, out.GetData(), size_t(out.Tell()), 0600, &step))
        LogMessage("News cache %s not saved: %s failed", path.c_str(), step ? step : "?");
}

// lastGlobalNewsId stays, so a later fetch without a player asks only for news after the items
// dropped here.
void KLVEntityLobbyScene::ClearNews() { newsList.clear(); }
