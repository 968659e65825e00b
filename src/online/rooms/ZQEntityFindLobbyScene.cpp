/*
 * Asks for an address and a port and sends a find query to that one host. The scene keeps both
 * texts as strings beside their widgets; keys and clicks move the focus, which Think turns into
 * edit mode. Enter and the OK button both lead to SendQuery, which resolves the address, sends the
 * query and starts the wait in the room list scene. The answer is taken there, so this dialog
 * closes as soon as the query is out.
 */
#include "online/rooms/ZQEntityFindLobbyScene.h"

#include <arpa/inet.h>

#include "engine/core/ZQText.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "net/ZQ2PacketProcessor.h"
#include "online/rooms/FindLobbyQuery.h"
#include "online/rooms/ZQEntityChangeLobbyScene.h"

namespace {

// A decimal port of 1 to 65535, blanks around it allowed; 0 for anything else.
uint16_t ParsePort(const std::string& text)
{
    const std::string digits = TrimBlanks(text);
    // The length and digit checks keep std::stoul from throwing: at most 99999 reaches it, and a
    // sign or a letter is refused. "70000" passes here and is turned down by the range check
    // below.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const unsigned long value = std::stoul(digits);
    return value <= 65535 ? uint16_t(value) : 0;
}

}  // namespace

ZQEntityFindLobbySceneType::ZQEntityFindLobbySceneType(ZQDefinitionText* definition)
    : ZQEntity2DSceneType(definition)
{
    if (!definition)
        return;
    // Paired with the names by index, so both arrays must keep the same order.
    ScenePlacement** slots[] = {&addressText, &addressBox, &portText, &portBox, &okButton, &cancelButton};
    const char* names[] = {"AddressTxt", "AddressBox", "PortTxt", "PortBox", "OKButton", "CancelButton"};
    for (size_t i = 0; i < std::size(names); ++i)
        *slots[i] = ReadScenePlacement(names[i], *definition, placements);
}

std::unique_ptr<ZQEntityBase> ZQEntityFindLobbySceneType::CreateInstance()
{
    return std::make_unique<ZQEntityFindLobbyScene>(this);
}

bool ZQEntityFindLobbySceneType::IsA(uint32_t code) const
{
    return code == ZQKindFindLobby || ZQEntity2DSceneType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> ZQEntityFindLobbyScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntityFindLobbySceneType>(&definition);
}

ZQEntityFindLobbyScene::ZQEntityFindLobbyScene(ZQEntityBaseType* entityType) : ZQOnlineDialogScene(entityType)
{
    // Hands the members to their own setter, which leaves them unchanged but puts their initial
    // values into the widgets.
    SetAddress(address, port);
}

void ZQEntityFindLobbyScene::SetAddress(const std::string& newAddress, const std::string& newPort)
{
    address = newAddress;
    port = newPort;
    ShowText(FindType()->addressText, address);
    ShowText(FindType()->portText, port);
}

bool ZQEntityFindLobbyScene::Think(float elapsedMs)
{
    // Only the focused text is in edit mode; switched when the focus moves.
    if (editFocus != focus) {
        SetEditing(FindType()->addressText, focus == kFocusAddress);
        SetEditing(FindType()->portText, focus == kFocusPort);
        editFocus = focus;
    }
    return ZQOnlineDialogScene::Think(elapsedMs);
}

void ZQEntityFindLobbyScene::SendQuery()
{
    const ZQEntityFindLobbySceneType* own = FindType();
    // The widgets are read back first, so the query uses what the fields show.
    address = TextOf(own->addressText, address);
    port = TextOf(own->portText, port);
    sockaddr_in to{};
    const uint16_t portNumber = ParsePort(port);
    // The port field's number stands, whatever port the address names.
    if (!ZQ2::ResolveAddress(address.c_str(), &to) || portNumber == 0) {
        // An unusable port ends here just like an address that does not resolve. Nothing was sent,
        // and the dialog stays open for another try.
        Notice("Could not find server '" + address + "'");
        return;
    }
    // The socket address wants network byte order: 25121 is 0x6221 and is stored as the bytes 62
    // 21.
    to.sin_port = htons(portNumber);
    SendFindLobbyQuery(to);
    // The cast yields null when no room list is found; the query has gone out by then and the
    // dialog still closes.
    if (auto* list = dynamic_cast<ZQEntityChangeLobbyScene*>(Owner()->FindDialogScene(ZQKindChangeLobby))) {
        // Both values are set together, since the list matches an answer against this address
        // while the countdown runs. A further query restarts the 10000 ms and replaces the
        // address.
        list->findCountdown = ZQEntityChangeLobbyScene::kFindTimeoutMs;
        list->findAddress = to.sin_addr;
    }
    CloseWith(kSent);
}

int32_t ZQEntityFindLobbyScene::OnKeyDown(int32_t key)
{
    if (ZQOnlineDialogScene::OnKeyDown(key))
        return 1;
    if (closed)
        return 0;
    // With two fields Tab simply switches between them.
    if (key == 9)
        focus = focus == kFocusAddress ? kFocusPort : kFocusAddress;
    else if (key == 27) {
        Cancel();
        return 0;
    }
    const ZQEntityFindLobbySceneType* own = FindType();
    if (focus == kFocusAddress)
        EditPlacementText(own->addressText, key, &address, kMaxAddress);
    else
        EditPlacementText(own->portText, key, &port, kMaxPort);
    // The key has already gone through the focused field, so SendQuery reads the finished text.
    if (key == 13)
        SendQuery();
    return 0;
}

int32_t ZQEntityFindLobbyScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    if (ZQOnlineDialogScene::OnMouseUp(point, button))
        return 1;
    if (closed)
        return 0;
    const ZQEntityFindLobbySceneType* own = FindType();
    // One chain, so a click acts on the first placement it hits and cannot both move the focus and
    // send.
    if (ClickPlacement(own->addressBox, point))
        focus = kFocusAddress;
    else if (ClickPlacement(own->portBox, point))
        focus = kFocusPort;
    else if (ClickPlacement(own->cancelButton, point))
        Cancel();
    else if (ClickPlacement(own->okButton, point))
        SendQuery();
    return 0;
}
