// What the online roads read off the lobby screen and where they click.
#pragma once

#include <string>

#include "../app/MenuTestSteps.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "online/KLVEntityLobbyScene.h"
#include "support/GameRoad.h"
#include "support/RoadStages.h"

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
