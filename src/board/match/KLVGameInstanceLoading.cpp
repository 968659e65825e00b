// The board-set loader thread and the effect layers of a match.
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/effects/EffectsLayer.h"
#include "board/effects/GlowLayer.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQLog.h"
#include "engine/files/ZQArchiveManager.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/files/ZQPathCompare.h"
#include "engine/render/ZQScreen2D.h"

namespace {

constexpr int32_t kDefaultWidth = 640;
constexpr int32_t kDefaultHeight = 480;

}  // namespace

std::unique_ptr<ZQFileSystem> KLVGameInstance::GameFiles()
{
    auto files = std::make_unique<ZQFileSystem>();
    MountDiskAndArchives(*files);
    return files;
}

bool KLVGameInstance::LoadBoardset(const std::string& filePath)
{
    ZQFile* file = CurrentFileSystem ? CurrentFileSystem->OpenFile(filePath, ZQFileOpen::Read | ZQFileOpen::Binary)
                                     : nullptr;
    if (file) {
        auto loaded = std::make_unique<Board>();
        // Every object read points back at the game that plays it.
        loaded->owner = this;
        loaded->path = filePath;
        if (LogsRoutine())
            LogMessage("Loading Boardset (Set: %s, Game: %d)", PathAsShown(filePath).c_str(), gameId);
        const bool ok = loaded->Read(file, true);
        CurrentFileSystem->CloseFile(file);
        // A board set that does not read leaves the match as it was.
        if (ok) {
            Cleanup();
            ownedBoard = std::move(loaded);
            board = ownedBoard.get();
            boardsetId = int32_t(board->id);
            boardBorrowed = 0;
            if (LogsRoutine())
                LogMessage("Boardset Loaded (Set: %s, Game: %d)", PathAsShown(filePath).c_str(), gameId);
            ResetGame();
            return true;
        }
    }
    LogMessage("Error Loading Boardset (%s)", PathAsShown(filePath).c_str());
    return false;
}

bool KLVGameInstance::StartBoardsetLoading()
{
    if (boardsetLoaded)
        return true;
    // A borrowed board set belongs to the game's list: the loader fills only
    // the match's own copy.
    if (boardsetLoading || boardsetThread.joinable() || !board || boardBorrowed || !loaderFiles)
        return false;
    boardsetThread = std::thread(LoadBoardsetThread, this);
    return true;
}

void KLVGameInstance::LoadBoardsetThread(KLVGameInstance* game)
{
    {
        const std::unique_ptr<ZQFileSystem> files = game->loaderFiles();
        CurrentFileSystem = files.get();
        game->boardsetLoading = 1;
        // The board set stays while the loader runs: whatever drops it joins
        // first. Its further levels go to a list of the loader's own.
        if (game->board)
            game->board->ReadFurtherLayers(game->furtherLayers);
        CurrentFileSystem = nullptr;
    }
    game->boardsetFilled.store(true, std::memory_order_release);
}

bool KLVGameInstance::LoadBoardsetNow()
{
    // A loader under way is waited for rather than raced: two reads into one
    // board set would give it its further levels twice, read while the
    // other walks them.
    if (boardsetThread.joinable()) {
        boardsetThread.join();
        return PollBoardsetLoading();
    }
    if (boardsetLoaded)
        return true;
    if (!board)
        return false;
    boardsetLoading = 1;
    board->LoadFull();
    boardsetLoaded = 1;
    return true;
}

bool KLVGameInstance::PollBoardsetLoading()
{
    if (boardsetFilled.load(std::memory_order_acquire)) {
        if (boardsetThread.joinable())
            boardsetThread.join();
        boardsetFilled = false;
        // A failed full load keeps what it read, as a synchronous one would.
        if (board)
            for (auto& further : furtherLayers)
                board->layers.push_back(std::move(further));
        furtherLayers.clear();
        boardsetLoaded = 1;
    }
    return boardsetLoaded != 0;
}

void KLVGameInstance::StopBoardsetLoading()
{
    if (boardsetThread.joinable())
        boardsetThread.join();
    furtherLayers.clear();
    boardsetFilled = false;
    // The flags describe the board set being dropped; the next one loads
    // afresh.
    boardsetLoading = 0;
    boardsetLoaded = 0;
}

void KLVGameInstance::CreateEffectLayers()
{
    const ZQScreen2D* surface = backScreen ? backScreen : ZQScreen2D::GetSingleton();
    const bool sized = surface && surface->GetWidth() > 0 && surface->GetHeight() > 0;
    const int32_t width = sized ? surface->GetWidth() : kDefaultWidth;
    const int32_t height = sized ? surface->GetHeight() : kDefaultHeight;
    if (!effects)
        effects = std::make_unique<EffectsLayer>(this, width, height);
    if (!glow)
        glow = std::make_unique<GlowLayer>(this, width, height);
}

void KLVGameInstance::ClearEffectLayers()
{
    if (effects)
        effects->Clear();
    if (glow)
        glow->Clear();
}

void KLVGameInstance::UpdateEffectLayers(float elapsedMs)
{
    if (effects)
        effects->Update(elapsedMs);
    if (glow)
        glow->Update(elapsedMs);
}
