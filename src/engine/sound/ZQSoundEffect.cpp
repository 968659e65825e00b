/*
 * Creates a voice and sets its pan, frequency and volume before playing it, so that it starts with
 * them in place.
 */
#include "engine/sound/ZQSoundEffect.h"

#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/sound/ZQSoundManager.h"

int32_t PlaySoundEffect(ZQSoundEntry* sound, float x, float pitch, float volume, bool loop)
{
    ZQSoundManager* sounds = ZQSoundManager::GetSingleton();
    if (!sound || !sounds)
        return -1;
    int32_t voice = -1;
    sounds->CreateVoice(sound->soundId, &voice, loop);
    if (voice == -1)
        return -1;
    const ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    const float screenWidth = screen && screen->GetWidth() > 0 ? float(screen->GetWidth()) : 640.0f;
    // On a screen 640 wide, x = 320 gives 0, the centre, and x = 480 gives 0.25.
    sounds->SetVoicePan(voice, x / screenWidth - 0.5f);
    sounds->SetVoiceFrequency(voice, pitch);
    sounds->SetVoiceVolume(voice, volume);
    sounds->PlayVoice(voice);
    return voice;
}
