// Every reader of the definition text over arbitrary bytes: key searches with
// the keys the game uses and with one taken from the input, each typed reader
// on whatever value was found, and whole definitions (named and anonymous,
// with inline blocks inside inline blocks) through an entity manager.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/entities/ZQEntityBase.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/entities/ZQEntityTypeRef.h"
#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/render/ZQColour.h"

namespace {

constexpr std::string_view kKeys[] = {"class", "type", "child", "other", "colour", "font", "x", "Width", "image", ""};

void ReadEverything(const ZQDefinitionText& definition, ZQEntityManager* manager)
{
    std::string text;
    definition.ReadString(&text);
    int32_t ints[8] = {};
    definition.ReadInts(ints, 8);
    float floats[8] = {};
    definition.ReadFloats(floats, 8);
    ZQColour colour;
    definition.ReadColor(&colour);
    int32_t character = 0, number = 0;
    definition.ReadCharInt(&character, &number);
    ZQEntityTypeRef ref;
    definition.ReadTypeRef(&ref, manager);
}

void SearchAndRead(ZQDefinitionText& definition, std::string_view extraKey, ZQEntityManager* manager)
{
    for (std::string_view key : kKeys) {
        if (definition.FindKey(key))
            ReadEverything(definition, manager);
    }
    if (definition.FindKey(extraKey))
        ReadEverything(definition, manager);
}

class FuzzType : public ZQEntityBaseType {
public:
    std::unique_ptr<ZQEntityBase> CreateInstance() override { return nullptr; }
};

// Follows two references, "child" and "other", so inline definitions nest
// as deep as the input makes them, and two references to one block at every
// level reach the manager's budget on inline definitions.
class FuzzPrototype : public ZQEntityTypePrototype {
public:
    explicit FuzzPrototype(ZQEntityManager& owner) : manager(owner) {}
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override
    {
        for (std::string_view key : {"child", "other"}) {
            if (definition.FindKey(key))
                ReadEverything(definition, &manager);
        }
        return std::make_unique<FuzzType>();
    }

private:
    ZQEntityManager& manager;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view extraKey = input.substr(0, std::min(input.find_first_of(" \n"), size_t(16)));

    ZQEntityManager manager;
    FuzzPrototype prototype(manager);
    manager.RegisterPrototype(&prototype, "Fuzz");

    ZQDefinitionText definition;
    if (!definition.LoadFromMemory(data, size))
        return 0;
    SearchAndRead(definition, extraKey, &manager);
    manager.DefineType(definition, false);
    manager.DefineType(definition, true);

    // The same bytes through the file reader, as definition files arrive.
    ZQBuffer buffer;
    if (size <= size_t(INT32_MAX))
        buffer.WriteBytes(int32_t(size), data);
    ZQDefinitionText fromFile;
    if (fromFile.LoadFromFile(&buffer))
        SearchAndRead(fromFile, extraKey, &manager);
    return 0;
}
