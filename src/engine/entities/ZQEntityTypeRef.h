#pragma once
#include <string>

// The names that identify one entity type: its class (the prototype it was
// built by) and its own type name within that class.
struct ZQEntityTypeRef {
    std::string className;
    std::string typeName;

    void Assign(const ZQEntityTypeRef& other)
    {
        className = other.className;
        typeName = other.typeName;
    }
    // Byte-for-byte: class names are case-sensitive in the registry.
    bool Equals(const ZQEntityTypeRef& other) const
    {
        return className == other.className && typeName == other.typeName;
    }
    void Clear()
    {
        className.clear();
        typeName.clear();
    }
};
