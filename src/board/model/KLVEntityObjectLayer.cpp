/*
 * Supplies the layer that other layers build on: its type reads the two shared keys, and an
 * instance draws nothing yet reports success.
 */
#include "board/model/KLVEntityObjectLayer.h"

#include "board/model/KLVBoardKinds.h"
#include "board/objects/KLVEntityBoardObject.h"
#include "board/objects/KLVEntityObjectState.h"
#include "engine/files/ZQDefinitionText.h"

std::unique_ptr<ZQEntityBase> KLVEntityObjectLayerType::CreateInstance()
{
    return std::make_unique<KLVEntityObjectLayer>(this);
}

bool KLVEntityObjectLayerType::IsA(uint32_t code) const
{
    return code == KLVKindLayer || ZQEntityBaseType::IsA(code);
}

void KLVEntityObjectLayerType::ReadLayerKeys(ZQDefinitionText& definition)
{
    if (definition.FindKey("offset"))
        definition.ReadInts(offset, 2);
    int32_t value = 0;
    // A missing or unreadable key leaves the layer below the balls; a number other than 0,
    // negative ones included, puts it above.
    if (definition.FindKey("aboveball") && definition.ReadInts(&value, 1))
        aboveBall = value != 0;
}

std::unique_ptr<ZQEntityBaseType> KLVEntityObjectLayerPrototype::CreateType(ZQDefinitionText& definition) const
{
    auto layerType = std::make_unique<KLVEntityObjectLayerType>();
    layerType->ReadLayerKeys(definition);
    return layerType;
}

bool KLVEntityObjectLayer::Draw(ZQScreen2D*) { return true; }

bool KLVEntityObjectLayer::DrawInBox(ZQScreen2D*, int32_t, int32_t, int32_t, int32_t) { return true; }

ZQScreen2D* KLVEntityObjectLayer::DirtyScreen() const
{
    // Null until the layer has a state and that state an owner, and also when the owner has no
    // game.
    return state && state->owner ? state->owner->DirtyScreen() : nullptr;
}
