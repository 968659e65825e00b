#pragma once
#include <string>

// Where this host keeps a program's files (the XDG base directories):
//   settings   $XDG_CONFIG_HOME, default ~/.config
//   user data  $XDG_DATA_HOME, default ~/.local/share
//   common     $KOLVANE_COMMON_DIR, else /var/games/<company>/<product>/ when
//              writable, else the user data folder's common/
// Each lookup returns a folder ending in '/', or empty when no base is known.
namespace ZQDataFolders {

// <config base>/<company>/<product>/ (not created).
std::string ConfigFolder(const std::string& company, const std::string& product);
// <data base>/<company>/<product>/<sub>/, created.
std::string UserFolder(const std::string& company, const std::string& product, const std::string& sub);
// <common base>/<sub>/, created.
std::string CommonFolder(const std::string& company, const std::string& product, const std::string& sub);

// Makes every missing folder along path; true when it exists afterwards.
bool CreateFolderTree(const std::string& path);

// folder with '\' turned into '/', "/" appended unless it ends in one, then
// sub likewise; an empty sub adds nothing.
std::string JoinFolder(const std::string& folder, const std::string& sub);

}  // namespace ZQDataFolders
