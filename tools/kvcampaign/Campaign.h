#pragma once
// kvcampaign: the campaign screen and the advanced options box, their
// pictures, definitions and help, written in the stage folder it runs in,
// after kvfonts (whose fonts letter the buttons and the backdrop).
#include <string>
#include <vector>

#include "Art.h"

inline const std::string kCampaignImages = "resources/images/gui/campaign/";
inline const std::string kCampaignEntities = "resources/entities/gui/campaign/";

struct CampaignFonts {
    LabelFont title;
    LabelFont text;
};

// A lettered button: three state pictures, their sprites and the button.
bool WriteCampaignButton(const LabelFont& font, const std::string& type, const std::string& label, int width,
                         int height);
// The backdrop, trophy, cross, highlight, buttons, the scene definition
// "KLVCampaignScene" and resources/help/Campaign.help.
bool BuildCampaignScene(const CampaignFonts& fonts);
// The Gauntlet pack's picture, resources/images/packs/pack6.bmp.
bool BuildGauntletPicture();
// "advancedoptionsbox" and its inner scene "advancedoptions".
bool BuildAdvancedOptionsBox(const CampaignFonts& fonts);
