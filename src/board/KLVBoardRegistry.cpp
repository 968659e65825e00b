/*
 * Gives the entity manager a prototype for every name listed here, so that definitions using these
 * names can be turned into board entities. Eleven prototypes serve fourteen names, since some
 * classes answer to more than one.
 */
#include "board/KLVBoardRegistry.h"

#include "board/KLVEntityBallBase.h"
#include "board/KLVEntityBoardObject.h"
#include "board/KLVEntityBrickBase.h"
#include "board/KLVEntityEndZone.h"
#include "board/KLVEntityObjectLayer.h"
#include "board/KLVEntityObjectState.h"
#include "board/KLVEntityPaddleBase.h"
#include "board/KLVEntityParticleLayer.h"
#include "board/KLVEntitySpriteLayer.h"
#include "engine/entities/ZQEntityManager.h"

void RegisterBoardPrototypes(ZQEntityManager& manager)
{
    // One constant prototype per class, never deleted by the manager.
    static const KLVEntityBoardObjectPrototype object;
    static const KLVEntityObjectStatePrototype state;
    static const KLVEntityObjectLayerPrototype layer;
    static const KLVEntitySpriteLayerPrototype sprite;
    static const KLVEntityAniSpriteLayerPrototype aniSprite;
    static const KLVEntityParticleLayerPrototype particles;
    static const KLVEntityParticleSpriteLayerPrototype particleSprites;
    static const KLVEntityEndZonePrototype endZone;
    static const KLVEntityBrickBasePrototype brick;
    static const KLVEntityBallBasePrototype ball;
    static const KLVEntityPaddleBasePrototype paddle;
    manager.RegisterPrototype(&object, "KLVBoardObject");
    manager.RegisterPrototype(&state, "KLVObjectState");
    manager.RegisterPrototype(&layer, "KLVObjectLayer");
    manager.RegisterPrototype(&sprite, "KLVSpriteLayer");
    manager.RegisterPrototype(&aniSprite, "KLVAniSpriteLayer");
    manager.RegisterPrototype(&particles, "KLVParticleLayer");
    manager.RegisterPrototype(&particleSprites, "KLVParticleSpriteLayer");
    manager.RegisterPrototype(&endZone, "KLVEndZone");
    // Both brick names lead to the same prototype object, so a definition of either name is
    // handled by the same class.
    manager.RegisterPrototype(&brick, "KLVSpriteBrick");
    manager.RegisterPrototype(&brick, "KLVAnimSpriteBrick");
    manager.RegisterPrototype(&ball, "KLVBallBase");
    manager.RegisterPrototype(&paddle, "KLVPaddleBase");
    // The sprite and animated paddle names likewise share the plain paddle's prototype; a separate
    // class for one of them would need its own static above.
    manager.RegisterPrototype(&paddle, "KLVSpritePaddle");
    manager.RegisterPrototype(&paddle, "KLVAnimSpritePaddle");
}
