/*
 * Supplies the defaults that entities and their types fall back on: properties are refused, and
 * Think asks the type to load on first use. The mark that Think tests is set and cleared here
 * under the type's lock.
 */
#include "engine/entities/ZQEntityBase.h"

#include "engine/entities/ZQFourCC.h"

bool ZQEntityBase::SetIntProperty(int32_t, int32_t) { return false; }
bool ZQEntityBase::SetUIntProperty(int32_t, uint32_t) { return false; }
bool ZQEntityBase::SetStringProperty(int32_t, const std::string&) { return false; }
bool ZQEntityBase::SetFloatProperty(int32_t, float) { return false; }
bool ZQEntityBase::GetIntProperty(int32_t, int32_t*) const { return false; }
bool ZQEntityBase::GetUIntProperty(int32_t, uint32_t*) const { return false; }
bool ZQEntityBase::GetStringProperty(int32_t, std::string*) const { return false; }
bool ZQEntityBase::GetFloatProperty(int32_t, float*) const { return false; }

bool ZQEntityBase::Think(float)
{
    // Loaded types skip the call, and with it the type's lock, every frame.
    if (type && !type->IsLoaded())
        type->LoadResources(false);
    return true;
}

bool ZQEntityBase::Draw() { return true; }

bool ZQEntityBaseType::LoadResources(bool)
{
    // Derived loads may call this with the lock already held, which works because the mutex is
    // recursive.
    const auto guard = LockResources();
    loaded.store(true, std::memory_order_release);
    return true;
}

bool ZQEntityBaseType::FreeResources()
{
    const auto guard = LockResources();
    // With the mark cleared, the next base Think loads the type again.
    loaded.store(false, std::memory_order_release);
    return true;
}

bool ZQEntityBaseType::IsA(uint32_t code) const { return code == ZQKindUnknown; }
