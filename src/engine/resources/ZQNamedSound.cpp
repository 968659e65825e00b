/*
 * Ties a name to an entry in the asset cache; a non-null entry means one open that Release still
 * has to hand back.
 */
#include "engine/resources/ZQNamedSound.h"

#include "engine/resources/ZQAssetCache.h"

void ZQNamedSound::Open()
{
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    if (cache && !entry && !name.empty())
        entry = cache->OpenSound(name);
}

void ZQNamedSound::Release()
{
    if (!entry)
        return;
    if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
        cache->ReleaseSound(entry);
    entry = nullptr;
}
