// What the online roads read off the lobby screen and where they click.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../app/MenuTestSteps.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "online/KLVEntityLobbyScene.h"
#include "support/GameRoad.h"

// The scene inside the top box, when that box shows one of that class.
template <class Inner>
Inner* TopBox(ZQEntity2DScene* scene)
{
    auto* box = scene ? dynamic_cast<ZQEntityDialogScene*>(scene->GetTopDialog()) : nullptr;
    return box ? dynamic_cast<Inner*>(box->GetScene()) : nullptr;
}

inline ZQPoint CentreOf(KLVEntityLobbyScene& scene, int32_t element)
{
    return PlacementCentre(scene.Placement(element));
}

inline int32_t ListLines(KLVEntityLobbyScene& scene, int32_t element)
{
    int32_t count = 0;
    if (ZQEntity2DGUIElement* list = scene.Element(element))
        list->GetIntProperty(GuiProp_ListItemCount, &count);
    return count;
}

// The middle of a list's line, ten pixels a line from the list's top.
inline ZQPoint ListLineCentre(KLVEntityLobbyScene& scene, int32_t element, int32_t line)
{
    ZQRect rect;
    scene.Placement(element)->element->GetRect(&rect);
    return {(rect.left + rect.right) / 2, rect.top + 5 + 10 * line};
}

inline std::string TextOf(KLVEntityLobbyScene& scene, int32_t element)
{
    std::string text;
    if (ZQEntity2DGUIElement* e = scene.Element(element))
        e->GetStringProperty(GuiProp_TextGet, &text);
    return text;
}

// One stage of an online road: what it waits for, and how long at most.
struct RoadStage {
    const char* name;
    std::chrono::seconds limit;
};

// Where a road stands: its stage, the frames it has waited there, and the
// stage's deadline, which fails the road with the frame saved.
class RoadStages {
public:
    using Clock = std::chrono::steady_clock;

    RoadStages(const char* test, std::vector<RoadStage> stages)
        : test(test), stages(std::move(stages)), deadline(Clock::now() + this->stages.at(0).limit)
    {
    }

    int32_t step = 0;
    int32_t waited = 0;
    bool failed = false;
    // A road's own state for each stage, reset on every move.
    std::function<void()> onNext;

    void Next(int32_t to)
    {
        step = to;
        waited = 0;
        deadline = Clock::now() + stages.at(size_t(to)).limit;
        if (onNext)
            onNext();
    }

    // Each frame first: counts it; past the deadline the road fails, naming
    // the stage, the scene and what the peers said, and the frame is saved.
    template <class PeersSaid>
    bool Frame(KLVGame& game, PeersSaid&& peersSaid)
    {
        shown = &game;
        ++waited;
        if (Clock::now() <= deadline)
            return true;
        ADD_FAILURE() << "no " << stages.at(size_t(step)).name << " in time; the scene is "
                      << GameRoad::SceneClass(game) << "\n"
                      << peersSaid();
        GameRoad::SaveFrame(game, test, "timed-out");
        failed = true;
        return false;
    }

    // The frame as it stands, then a click that leads to the next stage.
    void ShotThenClick(const char* frameName, const ZQPoint& at, int32_t to)
    {
        if (shown)
            GameRoad::SaveFrame(*shown, test, frameName);
        GameRoad::Click(at.x, at.y);
        Next(to);
    }

private:
    const char* test;
    std::vector<RoadStage> stages;
    Clock::time_point deadline;
    KLVGame* shown = nullptr;
};
