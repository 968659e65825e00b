#include "app/KLVLogos.h"

LogoEntry* KLVLogoList::Find(const ZQGuid& id)
{
    for (LogoEntry& entry : entries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

const LogoEntry* KLVLogoList::Find(const ZQGuid& id) const { return const_cast<KLVLogoList*>(this)->Find(id); }
