/*
 * Reports balls that reach the zone to the game, and brings the shown state in line with the
 * defender's colour before each think and draw.
 */
#include "board/objects/KLVEntityEndZone.h"

#include "board/match/KLVGameInstance.h"

std::unique_ptr<ZQEntityBase> KLVEntityEndZoneType::CreateInstance()
{
    return std::make_unique<KLVEntityEndZone>(this);
}

bool KLVEntityEndZoneType::IsA(uint32_t code) const
{
    return code == KLVKindEndZone || KLVEntityBoardObjectType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> KLVEntityEndZonePrototype::CreateType(ZQDefinitionText& definition) const
{
    auto zoneType = std::make_unique<KLVEntityEndZoneType>();
    if (!zoneType->ReadObjectKeys(definition))
        return nullptr;
    return zoneType;
}

KLVEntityEndZone::KLVEntityEndZone(KLVEntityEndZoneType* zoneType) : KLVEntityBoardObject(zoneType)
{
    flags |= KLVObjectFlag::Solid;
    flags &= ~KLVObjectFlag::Bouncy;
}

bool KLVEntityEndZone::Think(float elapsedMs)
{
    ShowColour();
    return KLVEntityBoardObject::Think(elapsedMs);
}

bool KLVEntityEndZone::DrawOn(ZQScreen2D* screen, int32_t pass)
{
    ShowColour();
    return KLVEntityBoardObject::DrawOn(screen, pass);
}

void KLVEntityEndZone::ShowColour()
{
    // With a single state, colour 1 fails the range test and the zone keeps its look. The second
    // test avoids entering the same state again on every frame.
    if (colour < states.size() && int32_t(colour) != stateIndex)
        SetState(int32_t(colour), true);
}

void KLVEntityEndZone::OnCollide(KLVEntityBoardObject* mover, KLVContact* contact)
{
    // Other movers are ignored; scoring is left to the game.
    if (mover && mover->IsA(KLVKindBall) && game)
        game->OnBallLost(this, mover, contact);
}
