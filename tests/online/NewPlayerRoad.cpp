// The online road of a new player: A comes to the lobby from an empty home,
// with no stored room and no profile. It picks the host's room out of the
// master server's list, makes its player and logs in for the first time,
// reads and posts news, hosts a game, lets the member in, plays and quits,
// and leaves. The room's host R and the member B are the headless peer
// program in processes of their own; the master server and the news board
// are the test's fixture. All run in real time, and every wait has a
// deadline.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../app/MenuTestSteps.h"
#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/scenes/KLVEntityHelpScene.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "app/scenes/menu/KLVEntityOptionsScene.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "app/scenes/select/KLVEntityAdvancedOptionsScene.h"
#include "app/scenes/select/ZQEntityCreatePlayerScene.h"
#include "engine/core/ZQGuid.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "gui/text/ZQEntity2DGUIText.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyGame.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "online/KLVEntityLobbyScene.h"
#include "online/LobbySceneTypes.h"
#include "online/dialogs/KLVEntityChangePlayerScene.h"
#include "online/dialogs/KLVEntityHostGameScene.h"
#include "online/rooms/GameRoomListEntry.h"
#include "online/rooms/ZQEntityChangeLobbyScene.h"
#include "support/FileTestFolder.h"
#include "support/GameRoad.h"
#include "support/LobbyRoadSteps.h"
#include "support/MasterServerFixture.h"
#include "support/OnlineRoad.h"
#include "support/PeerProcess.h"

namespace {

const char* const kTest = "NewPlayerRoad";
const char* const kRoomName = "Tidewater Hall";
const char* const kPassword = "Kelp4Tide";
using Clock = std::chrono::steady_clock;

std::string FileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool Lists(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

// The open message box of that id on the scene, when it shows a Yes.
ZQEntityMessageBox* Question(ZQEntity2DScene* scene, int32_t id)
{
    ZQEntityDialogBox* top = scene ? scene->GetTopDialog() : nullptr;
    auto* box = top && top->GetDialogId() == id ? dynamic_cast<ZQEntityMessageBox*>(top) : nullptr;
    return box && box->shown[ZQEntityMessageBoxType::YesButton] ? box : nullptr;
}

// R hosts a public room and registers it with the fixture; B is a logged-in
// member. A, the game in this process, starts from an empty home that knows
// only where the master server and the news board are.
class NewPlayerRoad : public OnlineRoad {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OnlineRoad::SetUp());
        ASSERT_TRUE(services.Start());
        services.AddNews({0, 0, "HARBOURMASTER", "TIDE TABLES", "HIGH WATER AT NOON"});
        services.AddNews({0, 0, "HARBOURMASTER", "STORM WARNING", "KEEP THE BOATS IN"});

        // R's room listens off the port A's home tries first; every
        // program's ports are the test's own.
        const std::string hostHome = homes.Join("r");
        ASSERT_NO_FATAL_FAILURE(WritePortSettings({hostHome, homes.Join("b")}));
        ASSERT_TRUE(ports.WriteSettings(HomeOfA(), ports.Unused()));
        host = StartPeer(hostHome, {"--computer"});
        ASSERT_NO_FATAL_FAILURE(WaitReady(*host));
        host->Send("master " + std::to_string(services.Port()));
        ASSERT_NO_FATAL_FAILURE(HostRoom(*host, kRoomName, "Rex harbour1"));

        member = StartPeer(homes.Join("b"), {"--computer"});
        ASSERT_NO_FATAL_FAILURE(WaitReady(*member));
        ASSERT_NO_FATAL_FAILURE(JoinAndLogIn(*member, "Bea meadow1"));

        // The room's registration reached the master server before A asks
        // for the list.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (services.Registrations().empty() && Clock::now() < deadline)
            ::usleep(20000);
        ASSERT_FALSE(services.Registrations().empty()) << "the room never registered:\n" << host->Said();
        const MasterServerFixture::Form form = services.Registrations().front();
        EXPECT_EQ(form.at("id"), roomId);
        EXPECT_EQ(form.at("name"), kRoomName);
        EXPECT_EQ(form.at("port"), roomPort);
        EXPECT_EQ(form.at("active"), "1");
        EXPECT_EQ(form.at("key").size(), 64u) << "the room's key is its hash in hexadecimal";

        // Only the test's ports and the two services' addresses in A's
        // settings; the rest of the home is empty.
        ZQFileSettingsManager settings{"Moravest", "Kolvane"};
        ASSERT_TRUE(settings.OpenDefault());
        settings.SetString("Master Server Address", "127.0.0.1");
        settings.SetString("News Server Address", "127.0.0.1");
        ASSERT_TRUE(settings.Flush());
    }

    void TearDown() override
    {
        if (member)
            member->Stop();
        if (host)
            host->Stop();
    }

    // Everything the peers said, for a failure's message.
    std::string PeersSaid() const
    {
        return "R said:\n" + (host ? host->Said() : std::string()) + "B said:\n" +
               (member ? member->Said() : std::string());
    }

    MasterServerFixture services;
    std::unique_ptr<PeerProcess> member;
};

TEST_F(NewPlayerRoad, NewPlayerPicksTheRoomLogsInPostsNewsHostsAGameAndLeaves)
{
    enum Step {
        ToMenu, ToLobby, OptionsBox, HelpBox, BoxesClosed, RoomList, RoomPicked, InRoom, LoginBox, ChangePlayer,
        CreatePlayer, Typed, LoggedIn, NewsShown, NewsTyped, GlobalPosted, RoomTyped, RoomPosted, GamesTab, HostBox,
        PackPicked, Carousel, Spectators, OptionsOpen, HostClosed, JoinAsked, Playing, QuitQuestion, BackInLobby,
        Leave, Menu, Done
    };
    RoadStages stages(kTest, WayInThen({
                                 {"the boxes closed", 30},
                                 {"the room in the room list", 60},
                                 {"the room selected", 30},
                                 {"the room joined, asking for a new player", 60},
                                 {"the boxes closed in the room", 30},
                                 {"the change-player box", 30},
                                 {"the create-player box", 30},
                                 {"the typed name and password", 30},
                                 {"the first login", 60},
                                 {"the board's news on the news tab", 60},
                                 {"the typed global post", 30},
                                 {"the global post back from the board", 60},
                                 {"the typed room post", 30},
                                 {"the room post shown", 60},
                                 {"the games tab", 30},
                                 {"the host-game box", 30},
                                 {"the pack picked", 30},
                                 {"the carousel moved", 30},
                                 {"two spectators", 30},
                                 {"the advanced options box", 30},
                                 {"the hosted game at the member", 60},
                                 {"the member's join question", 60},
                                 {"the match playing", 90},
                                 {"the quit question", 30},
                                 {"the lobby after the match", 60},
                                 {"the exit question", 30},
                                 {"the menu again", 60},
                                 {"done", 1},
                             }));
    int32_t& step = stages.step;
    int32_t& waited = stages.waited;
    auto lastTry = Clock::now();
    bool portsSet = false;
    std::string localName;
    int32_t roomLine = -1;
    int32_t carouselFrom = -1;
    int32_t playedFrames = 0;
    auto playStart = Clock::now();
    size_t postsBefore = 0;
    ZQPoint sliderAt{};
    stages.onNext = [&] { lastTry = Clock::now() - std::chrono::seconds(60); };
    // True at most every that many seconds: for a request that is sent
    // again until its answer shows.
    auto every = [&](int seconds) {
        if (Clock::now() - lastTry < std::chrono::seconds(seconds))
            return false;
        lastTry = Clock::now();
        return true;
    };

    RunRoad(stages, Done, [&] { return PeersSaid(); }, [&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
        // The two services' ports are the fixture's: the lobby takes
        // them before its first request.
        if (!portsSet)
            if (auto* early = dynamic_cast<KLVEntityLobbyScene*>(GameRoad::CurrentScene(game))) {
                early->newsServerPort = services.Port();
                if (KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton())
                    lobby->masterServerPort = services.Port();
                portsSet = true;
            }
        auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
        auto* lobby = GameRoad::Showing<KLVEntityLobbyScene>(game);
        // The options box and the help box are this road's own stages.
        if (step < OptionsBox && WayIntoLobby(stages, menu, lobby, {"01-menu", nullptr, nullptr}))
            return true;
        switch (step) {
        case OptionsBox: {
            // A's connection is DSL / Cable, two down from the modem
            // the box starts on: its games may have spectators.
            auto* options = TopBox<KLVEntityOptionsScene>(lobby);
            if (!options) {
                waited = 0;
                return true;
            }
            ZQRect combo;
            options->OptionsType()->connectionCombo->element->GetRect(&combo);
            if (waited == 10)
                GameRoad::Click(combo.left + 30, combo.top + 8);
            if (waited == 30) {
                GameRoad::SaveFrame(game, kTest, "02-connection-list");
                GameRoad::PushWheel(-1);
                GameRoad::PushWheel(-1);
            }
            if (waited == 40) {
                const ZQPoint aside = PlacementCentre(options->OptionsType()->instructions);
                GameRoad::Click(aside.x, aside.y);
            }
            if (waited < 60)
                return true;
            EXPECT_EQ(GameSettings::Get().internetConnection, 4) << "the connection was not chosen";
            stages.ShotThenClick("02-options-box", PlacementCentre(options->OptionsType()->okButton), HelpBox);
            return true;
        }
        case HelpBox: {
            auto* help = TopBox<KLVEntityHelpScene>(lobby);
            ZQEntity2DGUIElement* prompt = lobby ? lobby->Element(KLVLS_GameRoomTxt) : nullptr;
            if (!help || !prompt || waited < 20)
                return true;
            // No room yet: the room prompt pulses behind the boxes.
            EXPECT_EQ(TextOf(*lobby, KLVLS_GameRoomTxt), "Select Game Room");
            EXPECT_TRUE(prompt->IsPulsing());
            EXPECT_EQ(lobby->Room(), nullptr);
            EXPECT_EQ(lobby->LocalPlayer(), nullptr);
            stages.ShotThenClick("03-help-box", PlacementCentre(help->HelpType()->close), BoxesClosed);
            return true;
        }
        case BoxesClosed:
            // The home's default room is tried meanwhile; the player
            // picks a room of the list instead.
            if (!lobby || lobby->GetOpenDialogCount() != 0 || waited < 5)
                return true;
            stages.ShotThenClick("04-boxes-closed", CentreOf(*lobby, KLVLS_GameRoomBtn), RoomList);
            return true;
        case RoomList: {
            auto* list = TopBox<ZQEntityChangeLobbyScene>(lobby);
            if (!list || list->searchState != ZQEntityChangeLobbyScene::kIdle)
                return true;
            const std::vector<std::string> lines = ListTexts(list->ListType()->lobbyList->element.get());
            roomLine = -1;
            for (size_t i = 0; i < lines.size(); ++i)
                if (lines[i].find(kRoomName) != std::string::npos)
                    roomLine = int32_t(i);
            if (!ClickRoomLine(*list, roomLine, waited))
                return true;
            stages.Next(RoomPicked);
            return true;
        }
        case RoomPicked: {
            auto* list = TopBox<ZQEntityChangeLobbyScene>(lobby);
            const GameRoomListEntry* row = list ? list->Selected() : nullptr;
            if (!row || row->name != kRoomName || waited < 10)
                return true;
            // The row is the master server's: what R registered, at the
            // address the fixture saw it from.
            EXPECT_EQ(row->address, "127.0.0.1");
            EXPECT_EQ(std::to_string(row->port), roomPort);
            EXPECT_EQ(GuidToText(row->roomId), roomId);
            EXPECT_FALSE(row->local);
            std::string details;
            list->ListType()->detailsText->element->GetStringProperty(GuiProp_TextGet, &details);
            EXPECT_NE(details.find(kRoomName), std::string::npos) << details;
            EXPECT_NE(details.find("Port: " + roomPort), std::string::npos) << details;
            stages.ShotThenClick("05-room-list", PlacementCentre(list->ListType()->okButton), InRoom);
            return true;
        }
        case InRoom: {
            // Once the room answers, it asks a home without logins for
            // a new player by itself; the player cancels, to make one
            // from the login box instead.
            ZQLobby* room = lobby ? lobby->Room() : nullptr;
            KLVLobbyCallback* service = KLVLobbyCallback::GetSingleton();
            auto* asked = TopBox<ZQEntityCreatePlayerScene>(lobby);
            if (!room || !service || !service->IsClientConnected(service->serverLink) || !asked ||
                TextOf(*lobby, KLVLS_GameRoomTxt) != kRoomName || waited < 20)
                return true;
            EXPECT_EQ(GuidToText(room->roomId), roomId);
            stages.ShotThenClick("06-in-room", PlacementCentre(asked->CreateType()->cancelButton), LoginBox);
            return true;
        }
        case LoginBox:
            if (!lobby || lobby->GetOpenDialogCount() != 0 || waited < 10)
                return true;
            EXPECT_EQ(lobby->LocalPlayer(), nullptr);
            GameRoad::Click(CentreOf(*lobby, KLVLS_LocalPlayerBtn).x, CentreOf(*lobby, KLVLS_LocalPlayerBtn).y);
            stages.Next(ChangePlayer);
            return true;
        case ChangePlayer: {
            auto* change = TopBox<KLVEntityChangePlayerScene>(lobby);
            if (!change || waited < 10)
                return true;
            EXPECT_TRUE(change->entries.empty()) << "a new home remembers no login";
            stages.ShotThenClick("07-change-player", PlacementCentre(change->ChangeType()->createButton), CreatePlayer);
            return true;
        }
        case CreatePlayer: {
            auto* create = TopBox<ZQEntityCreatePlayerScene>(lobby);
            if (!create || waited < 10)
                return true;
            const ZQEntityCreatePlayerSceneType* parts = create->CreateType();
            const ZQPoint name = PlacementCentre(parts->nameBox);
            GameRoad::Click(name.x, name.y);
            GameRoad::TypeText("Kit");
            const ZQPoint password = PlacementCentre(parts->passwordBox);
            GameRoad::Click(password.x, password.y);
            GameRoad::TypeText(kPassword);
            const ZQPoint confirm = PlacementCentre(parts->confirmBox);
            GameRoad::Click(confirm.x, confirm.y);
            GameRoad::TypeText(kPassword);
            stages.Next(Typed);
            return true;
        }
        case Typed: {
            auto* create = TopBox<ZQEntityCreatePlayerScene>(lobby);
            if (!create || waited < 10)
                return true;
            const ZQEntityCreatePlayerSceneType* parts = create->CreateType();
            std::string typed;
            parts->confirm->element->GetStringProperty(GuiProp_TextGet, &typed);
            if (typed != kPassword)
                return true;
            // Both password fields draw stars only.
            for (const ScenePlacement* field : {parts->password, parts->confirm}) {
                auto* text = dynamic_cast<ZQEntity2DGUIText*>(field->element.get());
                EXPECT_TRUE(text && text->TextType()->password) << "a password field drawn in the clear";
            }
            stages.ShotThenClick("08-create-player", PlacementCentre(parts->okButton), LoggedIn);
            return true;
        }
        case LoggedIn: {
            if (!lobby || lobby->GetOpenDialogCount() != 0 || !lobby->LocalPlayerOnline() || waited < 20)
                return true;
            ZQLobbyPlayer* local = lobby->LocalPlayer();
            localName = local ? local->name : std::string();
            std::string upper = localName;
            ToUpperInPlace(upper);
            EXPECT_EQ(upper, "KIT");
            EXPECT_EQ(TextOf(*lobby, KLVLS_LocalPlayerTxt), localName);
            GameRoad::SaveFrame(game, kTest, "09-logged-in");
            // The password is in nothing written or said.
            const std::string log = FileText(road.home.LogFile());
            EXPECT_FALSE(log.empty()) << "no log at " << road.home.LogFile();
            EXPECT_EQ(log.find(kPassword), std::string::npos) << "the password is in the log";
            EXPECT_EQ(PeersSaid().find(kPassword), std::string::npos) << "a peer was told the password";
            for (const auto& form : services.Registrations())
                for (const auto& field : form)
                    EXPECT_EQ(field.second.find(kPassword), std::string::npos);
            // The host makes A an administrator, who may post to the room.
            host->Send("admin " + localName);
            const ZQPoint tab = CentreOf(*lobby, KLVLS_NewsTab);
            GameRoad::Click(tab.x, tab.y);
            stages.Next(NewsShown);
            return true;
        }
        case NewsShown: {
            if (!lobby || lobby->currentTab != LobbyTab_News)
                return true;
            const std::vector<std::string> lines = ListTexts(lobby->Element(KLVLS_NewsList));
            if (!Lists(lines, "TIDE TABLES") || !Lists(lines, "STORM WARNING")) {
                // The board is asked again, no sooner than the scene lets it.
                if (every(6)) {
                    const ZQPoint refresh = CentreOf(*lobby, KLVLS_NewsRefreshBtn);
                    GameRoad::Click(refresh.x, refresh.y);
                }
                return true;
            }
            EXPECT_TRUE(Lists(lines, "Global Post From HARBOURMASTER")) << "no heading of the board's item";
            EXPECT_TRUE(Lists(lines, "HIGH WATER AT NOON"));
            GameRoad::SaveFrame(game, kTest, "10-news");
            postsBefore = services.NewsPosts().size();
            // The recipient, subject and message fields, one under another.
            GameRoad::Click(100, 357);
            GameRoad::TypeText("GLOBAL: ALL");
            GameRoad::Click(100, 370);
            GameRoad::TypeText("Fresh crew");
            GameRoad::Click(100, 390);
            GameRoad::TypeText("Kit joins the harbour");
            stages.Next(NewsTyped);
            return true;
        }
        case NewsTyped:
            if (!lobby || lobby->newsMessage.size() < 21 || waited < 10)
                return true;
            GameRoad::SaveFrame(game, kTest, "11-news-typed");
            GameRoad::Click(CentreOf(*lobby, KLVLS_NewsSendBtn).x, CentreOf(*lobby, KLVLS_NewsSendBtn).y);
            stages.Next(GlobalPosted);
            return true;
        case GlobalPosted: {
            const std::vector<MasterServerFixture::Form> posts = services.NewsPosts();
            const std::vector<std::string> lines = ListTexts(lobby ? lobby->Element(KLVLS_NewsList) : nullptr);
            if (posts.size() <= postsBefore || !Lists(lines, "FRESH CREW") || waited < 10)
                return true;
            const MasterServerFixture::Form& post = posts.back();
            EXPECT_EQ(post.at("to"), "ALL");
            EXPECT_EQ(post.at("type"), "0");
            EXPECT_EQ(post.at("fromname"), localName);
            EXPECT_EQ(post.at("fromid"), std::to_string(lobby->LocalPlayer()->id));
            EXPECT_EQ(post.at("subject"), "FRESH CREW");
            EXPECT_EQ(post.at("body"), "KIT JOINS THE HARBOUR");
            EXPECT_TRUE(Lists(lines, "Global Post From " + localName));
            for (const auto& field : post)
                EXPECT_EQ(field.second.find(kPassword), std::string::npos);
            GameRoad::SaveFrame(game, kTest, "12-global-post");
            GameRoad::Click(100, 357);
            GameRoad::TypeText("ROOM: ALL");
            GameRoad::Click(100, 370);
            GameRoad::TypeText("Games tonight");
            GameRoad::Click(100, 390);
            GameRoad::TypeText("Meet at the pier");
            stages.Next(RoomTyped);
            return true;
        }
        case RoomTyped:
            if (!lobby || lobby->newsMessage.size() < 16 || waited < 10)
                return true;
            if (host->Take("admin ").empty())
                return true;
            GameRoad::Click(CentreOf(*lobby, KLVLS_NewsSendBtn).x, CentreOf(*lobby, KLVLS_NewsSendBtn).y);
            stages.Next(RoomPosted);
            return true;
        case RoomPosted: {
            const std::vector<std::string> lines = ListTexts(lobby ? lobby->Element(KLVLS_NewsList) : nullptr);
            if (!Lists(lines, "GAMES TONIGHT")) {
                // The room's items come with its own answer; the list
                // shows them with the board's next one.
                if (lobby && waited > 60 && every(6)) {
                    const ZQPoint refresh = CentreOf(*lobby, KLVLS_NewsRefreshBtn);
                    GameRoad::Click(refresh.x, refresh.y);
                }
                return true;
            }
            EXPECT_TRUE(Lists(lines, "Game Room Post From " + localName));
            EXPECT_EQ(services.NewsPosts().size(), postsBefore + 1) << "a room post went to the board";
            stages.ShotThenClick("13-room-post", CentreOf(*lobby, KLVLS_GamesTab), GamesTab);
            return true;
        }
        case GamesTab:
            if (!lobby || lobby->currentTab != LobbyTab_Games || waited < 10)
                return true;
            stages.ShotThenClick("14-games-tab", CentreOf(*lobby, KLVLS_HostBtn), HostBox);
            return true;
        case HostBox: {
            auto* hostBox = TopBox<KLVEntityHostGameScene>(lobby);
            if (!hostBox || hostBox->packs.empty() || waited < 10)
                return true;
            GameRoad::SaveFrame(game, kTest, "15-host-box");
            // The last pack listed.
            const int32_t line = std::min<int32_t>(int32_t(hostBox->packs.size()) - 1, 2);
            const ZQPoint at = ListLineAt(hostBox->Element(KLVHG_PackList), line);
            GameRoad::Click(at.x, at.y);
            stages.Next(PackPicked);
            return true;
        }
        case PackPicked: {
            auto* hostBox = TopBox<KLVEntityHostGameScene>(lobby);
            if (!hostBox || hostBox->selectedPack < 0 || !hostBox->CurrentEntry() || waited < 10)
                return true;
            carouselFrom = hostBox->currentIndex;
            const ZQPoint right = PlacementCentre(hostBox->HostType()->elements[KLVHG_RightBtn]);
            GameRoad::Click(right.x, right.y);
            stages.Next(Carousel);
            return true;
        }
        case Carousel: {
            auto* hostBox = TopBox<KLVEntityHostGameScene>(lobby);
            if (!hostBox || hostBox->carouselDirection != KLVEntityHostGameScene::kStill || waited < 30)
                return true;
            EXPECT_TRUE(hostBox->CurrentEntry());
            EXPECT_NE(hostBox->currentIndex, carouselFrom) << "the carousel stayed on its board set";
            GameRoad::SaveFrame(game, kTest, "16-carousel");
            ZQRect slider;
            hostBox->Element(KLVHG_SpectatorSlider)->GetRect(&slider);
            sliderAt = {slider.left + 2, (slider.top + slider.bottom) / 2};
            GameRoad::PushMouseMove(sliderAt.x, sliderAt.y);
            GameRoad::PushButton(sliderAt.x, sliderAt.y, true);
            stages.Next(Spectators);
            return true;
        }
        case Spectators: {
            // The handle is dragged right until it stands at two.
            auto* hostBox = TopBox<KLVEntityHostGameScene>(lobby);
            if (!hostBox)
                return true;
            if (hostBox->maxSpectators < 2) {
                ADD_FAILURE() << "the connection allows " << hostBox->maxSpectators << " spectators";
                return false;
            }
            if (hostBox->spectators < 2) {
                sliderAt.x += 1;
                GameRoad::PushMouseMove(sliderAt.x, sliderAt.y);
                return true;
            }
            GameRoad::PushButton(sliderAt.x, sliderAt.y, false);
            if (waited < 10)
                return true;
            EXPECT_EQ(hostBox->spectators, 2u);
            GameRoad::SaveFrame(game, kTest, "17-spectators");
            const ZQPoint options = PlacementCentre(hostBox->HostType()->elements[KLVHG_Options]);
            GameRoad::Click(options.x, options.y);
            stages.Next(OptionsOpen);
            return true;
        }
        case OptionsOpen: {
            auto* options = TopBox<KLVEntityAdvancedOptionsScene>(lobby);
            if (!options || waited < 10)
                return true;
            stages.ShotThenClick("18-advanced-options", PlacementCentre(options->OptionsType()->okButton), HostClosed);
            return true;
        }
        case HostClosed: {
            auto* hostBox = TopBox<KLVEntityHostGameScene>(lobby);
            if (hostBox && waited == 10) {
                EXPECT_EQ(hostBox->spectators, 2u) << "the options box changed the spectators";
                const ZQPoint ok = PlacementCentre(hostBox->HostType()->elements[KLVHG_OK]);
                GameRoad::Click(ok.x, ok.y);
            }
            KLVLobbyCallback* service = KLVLobbyCallback::GetSingleton();
            if (!lobby || hostBox || !service || !service->currentGame)
                return true;
            // B asks once it knows the game.
            const int32_t hosted = service->currentGame->gameId;
            if (member->Take("game " + std::to_string(hosted) + " ").empty() || waited < 20)
                return true;
            GameRoad::SaveFrame(game, kTest, "19-game-hosted");
            member->Send("join-game " + localName);
            stages.Next(JoinAsked);
            return true;
        }
        case JoinAsked: {
            ZQEntityMessageBox* question = Question(lobby, LobbyDialog_JoinQuestion);
            if (!question || waited < 10)
                return true;
            stages.ShotThenClick("20-join-question", MessageButton(*question, ZQEntityMessageBoxType::YesButton),
                          Playing);
            return true;
        }
        case Playing: {
            auto* match = GameRoad::Showing<KLVEntityLocalGameScene>(game);
            KLVLobbyCallback* service = KLVLobbyCallback::GetSingleton();
            if (!match || !service || !service->currentGame ||
                service->currentGame->state != ZQLobbyGame::kPlaying)
                return true;
            // A couple of seconds of play, however slowly the frames come.
            if (playedFrames++ == 0)
                playStart = Clock::now();
            if (playedFrames < 30 || Clock::now() - playStart < std::chrono::seconds(2))
                return true;
            GameRoad::SaveFrame(game, kTest, "21-match");
            GameRoad::PressKey(SDLK_ESCAPE);
            stages.Next(QuitQuestion);
            return true;
        }
        case QuitQuestion: {
            auto* match = GameRoad::Showing<KLVEntityLocalGameScene>(game);
            ZQEntityMessageBox* question = Question(match, KLVEntityLocalGameScene::kQuitQuestion);
            if (!question || waited < 10)
                return true;
            stages.ShotThenClick("22-quit-question", MessageButton(*question, ZQEntityMessageBoxType::YesButton),
                          BackInLobby);
            return true;
        }
        case BackInLobby: {
            // A notice on the way back is read and closed.
            if (auto* match = GameRoad::Showing<KLVEntityLocalGameScene>(game)) {
                auto* notice = dynamic_cast<ZQEntityMessageBox*>(match->GetTopDialog());
                if (notice && waited % 30 == 29) {
                    GameRoad::SaveFrame(game, kTest, "23-match-notice");
                    GameRoad::PressKey(SDLK_RETURN);
                }
                return true;
            }
            if (!lobby || waited < 20)
                return true;
            if (lobby->GetOpenDialogCount() != 0) {
                if (waited % 30 == 29)
                    GameRoad::PressKey(SDLK_RETURN);
                return true;
            }
            EXPECT_TRUE(lobby->LocalPlayerOnline());
            stages.ShotThenClick("24-lobby-again", CentreOf(*lobby, KLVLS_BackBtn), Leave);
            return true;
        }
        case Leave: {
            ZQEntityMessageBox* question = Question(lobby, LobbyDialog_Exit);
            if (!question || waited < 10)
                return true;
            stages.ShotThenClick("25-exit-question", MessageButton(*question, ZQEntityMessageBoxType::YesButton), Menu);
            return true;
        }
        case Menu:
            if (!menu || waited < 10)
                return true;
            return stages.ShotThenEnd("26-menu-again", Done);
        default:
            return false;
        }
    });
}

}  // namespace
