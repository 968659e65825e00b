// kvmenu: draws the main menu's emblems, buttons and title and writes the
// menu's definitions, in the stage folder it runs in.
#include <cstdio>

#include "Menu.h"

int main()
{
    LabelFont title;
    if (!title.Load("dialogtitle font.ent")) {
        std::fprintf(stderr, "kvmenu: the generated fonts are missing (run kvfonts first)\n");
        return 1;
    }
    const bool emblems = BuildEmblems();
    return BuildMenuScene(title) && emblems ? 0 : 1;
}
