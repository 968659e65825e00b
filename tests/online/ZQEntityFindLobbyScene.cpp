// The find dialog of the content pack: Tab between the two fields, the
// query sent to the port of the port field, the addresses and ports it
// refuses, and its two ways to cancel.
#include "online/rooms/ZQEntityFindLobbyScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/RoomDialogWorld.h"

namespace {

const char* const kTest = "FindRoomDialog";

class FindRoom : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(r.w.world.definitions, 0) << "the content pack is missing";
        ASSERT_TRUE(r.started);
        PlayerDialogWorld::Outcome() = {};
        // The 21 is the dialog id, which comes back as Outcome().id when the dialog answers.
        find = r.w.Open<ZQEntityFindLobbyScene>("findlobbybox", 21);
        ASSERT_NE(find, nullptr);
        ASSERT_TRUE(find->GetType()->IsA(ZQKindFindLobby));
        r.w.Step();
    }

    std::string Address() const { return RoomDialogWorld::Text(find->FindType()->addressText); }
    std::string Port() const { return RoomDialogWorld::Text(find->FindType()->portText); }
    // Replaces the focused field's text by typing.
    void Retype(const std::string& text)
    {
        for (int i = 0; i < 16; ++i)
            r.w.Key(8);
        r.w.Type(text);
    }
    // sin_port is in network byte order. Without ntohs a little-endian machine would turn port
    // 25121 (0x6221) into 8546 (0x2162), and the query would miss this socket.
    std::string LanPort() const { return std::to_string(ntohs(r.lan.Address().sin_port)); }

    RoomDialogWorld r;
    ZQEntityFindLobbyScene* find = nullptr;
};

}  // namespace

TEST_F(FindRoom, TabAlternatesBetweenTheAddressAndThePort)
{
    EXPECT_EQ(Address(), "192.168.1.1");
    EXPECT_EQ(Port(), "25121");
    Retype("lan-host");
    r.w.Key(9);
    EXPECT_EQ(find->focus, ZQEntityFindLobbyScene::kFocusPort);
    // The x is dropped, and the 7 would then be a sixth digit, so "24100" is left.
    Retype("24100x7");
    r.w.Key(9);
    EXPECT_EQ(find->focus, ZQEntityFindLobbyScene::kFocusAddress);
    // Typed without Retype, so it is added to "lan-host". This shows that Tab keeps the text and
    // that typing goes on at its end.
    r.w.Type(".local");
    EXPECT_EQ(Address(), "lan-host.local");
    EXPECT_EQ(Port(), "24100") << "digits only, at most five";
    r.w.Save(kTest, "find");
}

TEST_F(FindRoom, TheQueryGoesToThePortFieldsPortAndTheOpenListWaitsForTheAnswer)
{
    // The list the answer will show up in; its own broadcast is not the query.
    ZQEntityChangeLobbyScene* list = r.OpenList();
    ASSERT_NE(list, nullptr);
    r.w.Step();
    // Empties the socket of what opening the list sent, so that the count below covers only what
    // Enter sends.
    r.lan.ReceiveAll();
    find->SetAddress("127.0.0.1:9", LanPort());
    // The key is handed to the find scene itself, not sent through r.w.Key, because the list was
    // opened after it.
    find->OnKeyDown(13);
    const auto heard = r.lan.ReceiveAll();
    ASSERT_EQ(heard.size(), 1u) << "the port 9 of the address is overruled by the port field";
    std::vector<uint8_t> query = Be32(LobbyMsg::Type(LobbyMsg::FindLobby));
    const std::vector<uint8_t> version = Be32(r.lobby.protocolVersion);
    query.insert(query.end(), version.begin(), version.end());
    // Only the last 8 bytes are compared, 4 of message type and 4 of protocol version, both
    // big-endian. Whatever precedes them in the datagram is left unchecked.
    EXPECT_EQ(std::vector<uint8_t>(heard[0].end() - 8, heard[0].end()), query);
    EXPECT_EQ(PlayerDialogWorld::Outcome().id, 21);
    EXPECT_EQ(PlayerDialogWorld::Outcome().result, ZQEntityFindLobbyScene::kSent);
    // No r.w.Step runs between the send and this check, so the countdown must still stand at its
    // full value.
    EXPECT_EQ(list->findCountdown, ZQEntityChangeLobbyScene::kFindTimeoutMs);
}

TEST_F(FindRoom, AnAddressThatDoesNotResolveOrABadPortIsRefusedAndTheDialogStays)
{
    // Each row has one bad part: no address, a port inside the address above 65535, then a port
    // field of 0, of one past the highest port, and empty. The second row shows that a bad port in
    // the address is refused even though the field would overrule it.
    const struct {
        const char* address;
        const char* port;
    } rows[] = {
        {"", "25121"},
        {"127.0.0.1:99999", "25121"},
        {"127.0.0.1", "0"},
        {"127.0.0.1", "65536"},
        {"127.0.0.1", ""},
    };
    for (const auto& row : rows) {
        find->SetAddress(row.address, row.port);
        r.w.Click(find->FindType()->okButton);
        EXPECT_EQ(r.w.NoticeText(), "Could not find server '" + std::string(row.address) + "'") << row.port;
        EXPECT_EQ(PlayerDialogWorld::Outcome().closes, 0) << row.address << " " << row.port;
        EXPECT_TRUE(r.lan.ReceiveAll().empty());
        // Dismisses the notice, so that the next row's click on OK reaches the dialog.
        r.w.Key(13);
    }
    EXPECT_TRUE(r.w.IsOpen(r.w.box));
}

TEST_F(FindRoom, EscapeCancelAndTheCloseBoxAnswerCancelled)
{
    const struct {
        const char* way;
        // A positive value is a key to press, 0 means the cancel button and -1 the close box.
        int32_t key;
    } rows[] = {{"escape", 27}, {"cancel", 0}, {"close box", -1}};
    for (const auto& row : rows) {
        // The first row uses the dialog SetUp opened; later rows find the pointer cleared and open
        // their own.
        if (!find) {
            find = r.w.Open<ZQEntityFindLobbyScene>("findlobbybox", 21);
            ASSERT_NE(find, nullptr);
            r.w.Step();
        }
        PlayerDialogWorld::Outcome() = {};
        if (row.key > 0) {
            r.w.Key(row.key);
        } else if (row.key == 0) {
            r.w.Click(find->FindType()->cancelButton);
        } else {
            ZQRect rect;
            r.w.box->GetRect(&rect);
            // The close box is hit by position, 20 left of the dialog's right edge and 16 below
            // its top, so this point depends on the frame's layout.
            r.w.world.Click(*r.w.host, {rect.right - 20, rect.top + 16});
        }
        EXPECT_EQ(PlayerDialogWorld::Outcome().closes, 1) << row.way;
        EXPECT_EQ(PlayerDialogWorld::Outcome().result, ZQEntityFindLobbyScene::kCancelled) << row.way;
        EXPECT_TRUE(r.lan.ReceiveAll().empty()) << row.way;
        find = nullptr;
        r.w.Step();
    }
}
