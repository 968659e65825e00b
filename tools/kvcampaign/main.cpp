// kvcampaign: draws the campaign screen's pictures and writes its scene, its
// help and the advanced options box, in the stage folder it runs in.
#include <cstdio>

#include "Campaign.h"

int main()
{
    CampaignFonts fonts;
    if (!fonts.title.Load("dialogtitle font.ent") || !fonts.text.Load("sysfont.ent")) {
        std::fprintf(stderr, "kvcampaign: the generated fonts are missing (run kvfonts first)\n");
        return 1;
    }
    const bool scene = BuildCampaignScene(fonts);
    const bool picture = BuildGauntletPicture();
    return BuildAdvancedOptionsBox(fonts) && scene && picture ? 0 : 1;
}
