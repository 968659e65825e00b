#include "engine/core/ZQGame.h"

#include <ctime>
#include <vector>

#include "engine/core/ZQLoaderThread.h"
#include "engine/core/ZQRandom.h"
#include "engine/files/ZQArchiveManager.h"
#include "engine/files/ZQFileManager.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/sound/ZQSoundManager.h"
#include "engine/resources/ZQAssetCache.h"

ZQGame::ZQGame() {
    // The calendar time replaces the entry point's seed, so runs differ.
    SeedRandom(static_cast<uint32_t>(std::time(nullptr)));
}

ZQGame::~ZQGame() {
    // Only reached with the loader still owned when the application got the
    // order wrong; better late than never.
    if (loaderThread) loaderThread->Abandon();
}

void ZQGame::StartLoaderThread() {
    if (!loaderThread || loadStarted) return;
    // Raised here, on the caller's thread, so that whoever waits for the
    // load sees it running from the moment it is started, not only once the
    // thread has been scheduled and has mounted the archives.
    loadStarted = true;
    loaderThread->Start();
}

void ZQGame::JoinLoaderThread() {
    if (loaderThread) loaderThread->Join();
}

void ZQGame::RunLoader() {
    // The loader reads files through a file system of its own.
    ZQFileSystem files;
    MountDiskAndArchives(files);
    CurrentFileSystem = &files;
    LoadResources();
    loadFinished = true;
    CurrentFileSystem = nullptr;
}

void ZQGame::SetAudio(ZQAssetCache* cache, ZQSoundManager* sounds) {
    assets = cache;
    soundManager = sounds;
}

const ZQMusicTrack* ZQGame::FindMusic(uint32_t id) const {
    const auto found = musicTracks.find(id);
    return found == musicTracks.end() ? nullptr : found->second.get();
}

void ZQGame::ReleaseTrack(ZQMusicTrack& track) {
    if (track.voice != -1 && soundManager) soundManager->DestroyVoice(track.voice);
    if (track.sound && assets) assets->ReleaseSound(track.sound);
    track.voice = -1;
    track.sound = nullptr;
}

void ZQGame::RegisterMusic(uint32_t id, const std::string& soundFile) {
    auto track = std::make_unique<ZQMusicTrack>();
    if (assets) track->sound = assets->OpenSound(soundFile);
    std::unique_ptr<ZQMusicTrack>& slot = musicTracks[id];
    // The track it replaces would otherwise hold its sound for the whole run.
    if (slot) ReleaseTrack(*slot);
    slot = std::move(track);
}

void ZQGame::PlayMusic(uint32_t id, float fadeMs) {
    const auto found = musicTracks.find(id);
    if (found == musicTracks.end()) return;
    ZQMusicTrack& track = *found->second;
    if (soundManager) {
        if (track.voice == -1 && track.sound) {
            soundManager->CreateVoice(track.sound->soundId, &track.voice, true);
            // Silent, so that the fade starts from nothing.
            soundManager->SetVoiceVolume(track.voice, 0.0f);
        }
        soundManager->FadeInVoice(track.voice, fadeMs);
    }
    currentMusicId = id;
}

void ZQGame::StopMusic(float fadeMs) {
    const auto found = musicTracks.find(currentMusicId);
    if (found == musicTracks.end()) return;
    ZQMusicTrack& track = *found->second;
    // The sound manager releases the voice once it has faded out; a later
    // play of the same id starts a fresh voice.
    if (soundManager && track.voice != -1) soundManager->FadeOutVoice(track.voice, fadeMs);
    track.voice = -1;
}

bool ZQGame::IsMusicPlaying() const {
    const ZQMusicTrack* track = FindMusic(currentMusicId);
    return track && track->voice != -1;
}

void ZQGame::Shutdown() {
    for (auto& [id, track] : musicTracks) {
        if (track->sound && assets) assets->ReleaseSound(track->sound);
        track->sound = nullptr;
        track->voice = -1;
    }
    musicTracks.clear();
}
