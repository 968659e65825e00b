#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/entities/ZQEntityTypeRef.h"

class ZQDefinitionText;
class ZQEntityBaseType;

// A live entity: a scene, a GUI element, a board object. Callers that do not
// know its class talk to it through numbered properties; an entity answers
// true only for the ids it handles. Property values are 32 bits wide, so they
// never carry a pointer: pass an index or a key instead.
class ZQEntityBase {
public:
    explicit ZQEntityBase(ZQEntityBaseType* entityType) : type(entityType) {}
    virtual ~ZQEntityBase() = default;
    ZQEntityBase(const ZQEntityBase&) = delete;
    ZQEntityBase& operator=(const ZQEntityBase&) = delete;

    virtual bool SetIntProperty(int32_t id, int32_t value);
    virtual bool SetUIntProperty(int32_t id, uint32_t value);
    virtual bool SetStringProperty(int32_t id, const std::string& value);
    virtual bool SetFloatProperty(int32_t id, float value);
    virtual bool GetIntProperty(int32_t id, int32_t* out) const;
    virtual bool GetUIntProperty(int32_t id, uint32_t* out) const;
    virtual bool GetStringProperty(int32_t id, std::string* out) const;
    virtual bool GetFloatProperty(int32_t id, float* out) const;

    // Loads the type's resources on first use, so they are there at the
    // latest when an instance first thinks. Derived classes call this base.
    virtual bool Think(float elapsedMs);
    virtual bool Draw();

    // The type that made this entity; it outlives every instance.
    ZQEntityBaseType* GetType() const { return type; }

protected:
    ZQEntityBaseType* type;
};

// Everything read from one definition: names, numbers, images, sounds.
// Resources belong to the type, not to its instances.
class ZQEntityBaseType {
public:
    ZQEntityBaseType() = default;
    virtual ~ZQEntityBaseType() = default;
    ZQEntityBaseType(const ZQEntityBaseType&) = delete;
    ZQEntityBaseType& operator=(const ZQEntityBaseType&) = delete;

    virtual std::unique_ptr<ZQEntityBase> CreateInstance() = 0;

    // Loads the type's images and sounds once; with force they are freed and
    // loaded again (after a display change). A derived type loads its own
    // resources, then calls its base's LoadResources, which marks the type
    // loaded. The loader thread and the main thread may both ask for one
    // type, so every override starts with LockResources(): one thread loads
    // while the other waits, then finds it loaded.
    virtual bool LoadResources(bool force);
    // Frees what a load brought in and clears the loaded mark; overrides take
    // LockResources() too.
    virtual bool FreeResources();

    // True for this type's own kind codes and every ancestor's; the base
    // answers only ZQKindUnknown, so that code matches any entity.
    virtual bool IsA(uint32_t code) const;

    bool IsLoaded() const { return loaded.load(std::memory_order_acquire); }
    const ZQEntityTypeRef& GetNames() const { return names; }

protected:
    // Held across a whole load or free, base calls included.
    std::unique_lock<std::recursive_mutex> LockResources() { return std::unique_lock<std::recursive_mutex>(resourceLock); }
    // The load most types make: under the lock a forced load frees first, a
    // loaded type is left as it is, else open() brings the resources in and
    // the type counts as loaded.
    template <class Open>
    bool LoadOnce(bool force, Open open)
    {
        const auto guard = LockResources();
        if (force)
            FreeResources();
        if (IsLoaded())
            return true;
        open();
        return ZQEntityBaseType::LoadResources(force);
    }
    // Its counterpart: under the lock release() gives back what a load
    // brought in, only when the type is loaded, and the mark is cleared.
    template <class Release>
    bool FreeLoaded(Release release)
    {
        const auto guard = LockResources();
        if (IsLoaded())
            release();
        return ZQEntityBaseType::FreeResources();
    }

private:
    friend class ZQEntityManager; // fills the names in when it stores the type
    ZQEntityTypeRef names;
    // Read without the lock by callers that only ask; set once a load has
    // finished, so a thread that sees it set also sees what was loaded.
    std::atomic<bool> loaded{false};
    // Recursive: a load may free first, or create instances that ask again.
    std::recursive_mutex resourceLock;
};

// Builds types of one registered class from definitions. One constant
// instance per class, registered at start-up and never deleted by the manager.
class ZQEntityTypePrototype {
public:
    virtual ~ZQEntityTypePrototype() = default;
    // Null when the definition is unusable.
    virtual std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const = 0;
};

// Hands an entity over as the class the caller expects; an entity of another
// class is destroyed and null is returned.
template <class T>
std::unique_ptr<T> ZQEntityAs(std::unique_ptr<ZQEntityBase> entity)
{
    T* cast = dynamic_cast<T*>(entity.get());
    if (!cast)
        return nullptr;
    entity.release();
    return std::unique_ptr<T>(cast);
}
