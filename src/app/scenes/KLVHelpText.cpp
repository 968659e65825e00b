#include "app/scenes/KLVHelpText.h"

#include <algorithm>
#include <cstdint>

#include "engine/files/ZQFile.h"
#include "engine/files/ZQFileSystem.h"

bool ReadHelpText(const char* path, std::string* text)
{
    ZQFile* file = CurrentFileSystem ? CurrentFileSystem->OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary)
                                     : nullptr;
    if (!file)
        return false;
    // An archive member answers a read past its end with nothing, so the
    // read asks for no more than the file holds.
    const int32_t wanted = std::clamp<int32_t>(file->GetSize(), 0, int32_t(kHelpTextLimit));
    text->assign(size_t(wanted), '\0');
    const int32_t got = file->ReadBytes(wanted, text->data());
    text->resize(size_t(std::clamp<int32_t>(got, 0, wanted)));
    text->resize(std::min(text->size(), text->find('\0')));
    CurrentFileSystem->CloseFile(file);
    return true;
}
