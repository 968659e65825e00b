#pragma once
#include <cstddef>

class ZQEntityManager;
class ZQEntityTypePrototype;

// Stand-in for the game application's list of entity classes: one prototype
// per class name, registered before any definition is read.
struct EntityTypeRegistration {
    const char* className;
    const ZQEntityTypePrototype* prototype;
};

// The list, in registration order, and its length.
const EntityTypeRegistration* EntityTypeRegistry(size_t* count);

// Registers every class of the list; returns how many were taken.
size_t RegisterEntityTypes(ZQEntityManager& manager);
