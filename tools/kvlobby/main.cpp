// kvlobby: draws the lobby screen's pictures and writes its definition, in
// the stage folder it runs in.
#include <cstdio>
#include <filesystem>

#include "Lobby.h"

int main()
{
    Fonts fonts;
    if (!fonts.title.Load("dialogtitle font.ent") || !fonts.text.Load("sysfont.ent")) {
        std::fprintf(stderr, "kvlobby: the generated fonts are missing (run kvfonts first)\n");
        return 1;
    }
    std::error_code error;
    for (const std::string& folder : {kLobbyImages, kLobbyEntities})
        std::filesystem::create_directories(folder, error);
    bool ok = BuildLobbyControls(fonts);
    ok = BuildLobbyPictures(fonts) && ok;
    return BuildLobbyScene() && ok ? 0 : 1;
}
