// Reads untrusted bytes as a tips file: the records stay within their
// limits and no picture is kept without its text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"

namespace {

struct World {
    World()
    {
        RegisterEntityClasses(manager);
        ZQEntityManager::Publish(&manager);
    }
    ZQEntityManager manager;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World* world = new World;  // lives for the whole run
    (void)world;
    ZQDefinitionText definition;
    if (!definition.LoadFromMemory(data, size))
        return 0;
    std::vector<std::unique_ptr<KLVTipRecord>> records;
    const int32_t added = KLVGameRegistry::ReadTipsFile(definition, records);
    CHECK(added >= 0 && added <= KLVGameRegistry::kMaxTips);
    CHECK(size_t(added) == records.size());
    for (const auto& record : records) {
        CHECK(record->text.size() <= KLVGameRegistry::kMaxTipTextBytes);
        CHECK(!record->entity || !record->text.empty());
    }
    return 0;
}
