// kvart: draws the pack's pictures and writes their definitions, in the
// stage folder it runs in. The fonts of kvfonts must be there already.
// "kvart packs" draws only the arena packs' pictures, which go with the
// board sets.
#include <cstdio>
#include <cstring>

#include "Art.h"

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "packs") == 0)
        return BuildPackPictures() ? 0 : 1;
    LabelFont title, text;
    if (!title.Load("dialogtitle font.ent") || !text.Load("sysfont.ent")) {
        std::fprintf(stderr, "kvart: the generated fonts are missing (run kvfonts first)\n");
        return 1;
    }
    bool ok = BuildGui(title, text);
    ok = BuildBoard() && ok;
    ok = BuildBackgrounds() && ok;
    ok = BuildEffectsArt() && ok;
    ok = BuildWeapons() && ok;
    ok = BuildLoadingScene(title) && ok;
    return ok ? 0 : 1;
}
