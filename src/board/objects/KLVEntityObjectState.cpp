/*
 * Turns a state definition into a shared type, and that type into state instances that carry a
 * collision shape and a stack of image layers. FromDefinition reads and checks the keys, the
 * constructor clones the shape and creates the layers, and from then on the state passes thinking,
 * moving, drawing and invalidating on to its layers. Position is kept in the state and copied to
 * each layer. Sounds and images are loaded on demand through the type, so drawing asks for them
 * first.
 */
#include "board/objects/KLVEntityObjectState.h"

#include <string>
#include <type_traits>

#include "board/model/BoardLayer.h"
#include "board/model/KLVBoardKinds.h"
#include "board/objects/KLVEntityBoardObject.h"
#include "board/model/KLVEntityObjectLayer.h"
#include "engine/core/ZQLog.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/resources/ZQAssetCache.h"

namespace {

// A missing key leaves the output untouched, so the caller's default stands.
template <class T>
bool ReadOne(ZQDefinitionText& definition, const char* key, T* out)
{
    if (!definition.FindKey(key))
        return false;
    if constexpr (std::is_same_v<T, float>)
        return definition.ReadFloats(out, 1);
    else
        return definition.ReadInts(out, 1);
}

}  // namespace

KLVEntityObjectStateType::~KLVEntityObjectStateType()
{
    if (sound) {
        // The cache may already be gone when the type is destroyed, so it is looked up again here.
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
            cache->ReleaseSound(sound);
    }
}

std::unique_ptr<KLVEntityObjectStateType> KLVEntityObjectStateType::FromDefinition(ZQDefinitionText& definition)
{
    auto stateType = std::make_unique<KLVEntityObjectStateType>();
    int32_t value = 0;
    // Definitions count states from 1, the code from 0: a NextState of 3 is stored as 2, and 0
    // becomes -1.
    if (ReadOne(definition, "NextState", &value))
        stateType->nextState = value - 1;
    ReadOne(definition, "NextStateTime", &stateType->nextStateTime);
    if (ReadOne(definition, "DeleteObj", &value))
        stateType->deleteObject = value != 0;
    ReadOne(definition, "HitPoints", &stateType->hitPoints);
    // Written as a negated range so that a NaN, which fails every comparison, is refused too.
    if (!(stateType->hitPoints >= kMinHitPoints && stateType->hitPoints <= kMaxHitPoints)) {
        LogMessage("Object state: HitPoints %g is outside %g to %g", double(stateType->hitPoints),
                   double(kMinHitPoints), double(kMaxHitPoints));
        return nullptr;
    }
    if (definition.FindKey("SoundFile"))
        definition.ReadString(&stateType->soundFile);

    std::string shapeName;
    // Any other shape name leaves the state without a shape, which for a brick means broken.
    if (definition.FindKey("collisiontype") && definition.ReadString(&shapeName)) {
        if (shapeName == "circle") {
            auto circle = std::make_unique<KLVCollisionCircle>();
            ReadOne(definition, "collisionradius", &circle->radius);
            stateType->shapePrototype = std::move(circle);
        } else if (shapeName == "rect") {
            auto rect = std::make_unique<KLVCollisionRect>();
            float edges[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // left, right, top, bottom
            if (definition.FindKey("collisionbounds"))
                definition.ReadFloats(edges, 4);
            // The definition lists left, right, top, bottom, but SetBounds is given left, top,
            // right, bottom: -20 20 -8 8 is passed as -20, -8, 20, 8.
            rect->SetBounds(edges[0], edges[2], edges[1], edges[3]);
            stateType->shapePrototype = std::move(rect);
        }
        if (definition.FindKey("collisionoffset"))
            definition.ReadFloats(stateType->collisionOffset, 2);
    }

    int32_t layerCount = 0;
    ReadOne(definition, "NumLayers", &layerCount);
    if (layerCount < 0 || layerCount > kMaxLayers) {
        LogMessage("Object state: NumLayers %d is outside 0 to %d", layerCount, kMaxLayers);
        return nullptr;
    }
    for (int32_t i = 1; i <= layerCount; ++i) {
        ZQEntityTypeRef ref;
        // A layer that is missing or unreadable is skipped, so there can be fewer references than
        // NumLayers says.
        if (definition.FindKey("Layer" + std::to_string(i)) && definition.ReadTypeRef(&ref))
            stateType->layerRefs.push_back(ref);
    }
    return stateType;
}

std::unique_ptr<ZQEntityBase> KLVEntityObjectStateType::CreateInstance()
{
    return std::make_unique<KLVEntityObjectState>(this);
}

bool KLVEntityObjectStateType::LoadResources(bool force)
{
    const auto guard = LockResources();
    if (force)
        FreeResources();
    // A sound that is already open is kept, so repeated calls do not open it again.
    if (!sound && !soundFile.empty()) {
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
            sound = cache->OpenSound(soundFile);
    }
    return ZQEntityBaseType::LoadResources(force);
}

bool KLVEntityObjectStateType::FreeResources() { return ZQEntityBaseType::FreeResources(); }

bool KLVEntityObjectStateType::IsA(uint32_t code) const
{
    return code == KLVKindState || ZQEntityBaseType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> KLVEntityObjectStatePrototype::CreateType(ZQDefinitionText& definition) const
{
    return KLVEntityObjectStateType::FromDefinition(definition);
}

KLVEntityObjectState::KLVEntityObjectState(KLVEntityObjectStateType* stateType) : ZQEntityBase(stateType)
{
    // Each state gets its own copy, so changes to its shape do not reach the type's prototype or
    // other states.
    if (stateType->shapePrototype)
        shape = stateType->shapePrototype->Clone();
    ZQEntityManager* manager = ZQEntityManager::Instance();
    // Without a manager the state still has its shape but no layers, so it can be hit but draws
    // nothing.
    if (!manager)
        return;
    for (const ZQEntityTypeRef& ref : stateType->layerRefs) {
        auto layer = ZQEntityAs<KLVEntityObjectLayer>(manager->CreateInstanceByRef(ref, KLVKindLayer));
        if (!layer)
            continue;
        // The back pointer stays valid because the state owns its layers and they go when it goes.
        layer->state = this;
        layer->GetType()->LoadResources(false);
        layers.push_back(std::move(layer));
    }
}

KLVEntityObjectState::~KLVEntityObjectState() = default;

bool KLVEntityObjectState::Think(float elapsedMs)
{
    if (StateType()->deleteObject && owner && owner->layer)
        owner->layer->RemoveObject(owner, true);
    for (auto& layer : layers)
        layer->Think(elapsedMs);
    return true;
}

void KLVEntityObjectState::ReleaseResources()
{
    type->FreeResources();
    for (auto& layer : layers)
        layer->GetType()->FreeResources();
}

void KLVEntityObjectState::MoveTo(const float position[2])
{
    if (position[0] == x && position[1] == y)
        return;
    // Invalidated on both sides of the move, since both the old place and the new one need
    // repainting.
    Invalidate();
    SetPosition(position);
    Invalidate();
}

void KLVEntityObjectState::SetPosition(const float position[2])
{
    if (position[0] == x && position[1] == y)
        return;
    x = position[0];
    y = position[1];
    for (auto& layer : layers) {
        layer->x = x;
        layer->y = y;
    }
}

void KLVEntityObjectState::Restart()
{
    for (auto& layer : layers)
        layer->Restart();
}

void KLVEntityObjectState::Invalidate()
{
    for (auto& layer : layers)
        layer->Invalidate();
}

ZQRect KLVEntityObjectState::GetBounds()
{
    ZQRect rect;
    for (auto& layer : layers)
        rect.UnionRect(layer->GetBounds());
    return rect;
}

void KLVEntityObjectState::DrawOn(ZQScreen2D* screen, int32_t pass)
{
    // Resources may have been released since the last draw; this brings them back before the
    // layers need them.
    type->LoadResources(false);
    for (auto& layer : layers) {
        const bool secondPass = layer->LayerType()->aboveBall != 0;
        // The pass is a set of bits: 1 draws the layers below the ball, 2 those above it, and 3
        // both, in list order.
        if ((secondPass && (pass & 2)) || (!secondPass && (pass & 1)))
            layer->Draw(screen);
    }
}

void KLVEntityObjectState::DrawPreview(ZQScreen2D* screen, int32_t px, int32_t py, int32_t w, int32_t h)
{
    type->LoadResources(false);
    for (auto& layer : layers)
        layer->DrawInBox(screen, px, py, w, h);
}

// Returns the first layer that has an image at the moment, which need not be the first in the
// list. The state keeps ownership, and null means that there is no image to use.
KLVEntityObjectLayer* KLVEntityObjectState::FindImageLayer()
{
    for (auto& layer : layers)
        if (layer->GetCurrentImage())
            return layer.get();
    return nullptr;
}
