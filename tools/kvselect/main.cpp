// kvselect: draws the select screens' pictures and writes their definitions
// and help texts, in the stage folder it runs in.
#include <cstdio>

#include "Select.h"

int main()
{
    Fonts fonts;
    if (!fonts.title.Load("dialogtitle font.ent") || !fonts.text.Load("sysfont.ent")) {
        std::fprintf(stderr, "kvselect: the generated fonts are missing (run kvfonts first)\n");
        return 1;
    }
    const bool pictures = BuildPictures(fonts);
    return BuildScenes(fonts) && pictures ? 0 : 1;
}
