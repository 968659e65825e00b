#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/entities/ZQEntityBase.h"
#include "engine/entities/ZQEntityTypeRef.h"

class ZQDefinitionText;

// The registry of entity classes and types. The game registers one prototype
// per class name at start-up; types are defined from definition files (the
// boot definitions on the main thread, the rest on the loader thread while the
// main thread runs the loading scene); instances are created by class name,
// type name and the kind code the caller expects.
//
// The maps are guarded by one lock, held only while they are read or changed
// and never while a prototype, a type or an instance runs, so that those may
// call back into the manager (inline definitions, composite widgets).
class ZQEntityManager {
public:
    // LoadTypeResources flags.
    static constexpr uint32_t kSkipScenesAndDialogs = 1; // types answering 'SCNE' or 'DLGB'
    static constexpr uint32_t kOnlyLoaded = 2;           // types whose resources are loaded

    ZQEntityManager() = default;
    ~ZQEntityManager();
    ZQEntityManager(const ZQEntityManager&) = delete;
    ZQEntityManager& operator=(const ZQEntityManager&) = delete;

    // The process-wide manager, published by the game's Init (null before).
    static ZQEntityManager* Instance();
    static void Publish(ZQEntityManager* manager);

    // The prototype is not owned. False for a null prototype or a class name
    // already registered (names are case-sensitive).
    bool RegisterPrototype(const ZQEntityTypePrototype* prototype, const std::string& className);

    // Builds and stores the type the definition describes; the result points
    // at the names held by the new type, or is null for an unknown class, a
    // name already defined or a definition the prototype refuses. Anonymous
    // types are named "Anon" and the number of types defined so far.
    //
    // A definition and the inline definitions it holds, however nested, may
    // define at most kMaxInlineDefinitions anonymous types: two references to
    // one block at every level would otherwise double the work per level.
    // Past the budget the outermost definition fails with a log line.
    const ZQEntityTypeRef* DefineType(ZQDefinitionText& definition, bool anonymous);
    static constexpr uint32_t kMaxInlineDefinitions = 4096;

    // Everything this thread defines while a scope lives shares one inline
    // budget, as the inline definitions of one definition do: a file that
    // defines many things one by one (the tips) spends it once, not per thing.
    class BudgetScope {
    public:
        BudgetScope();
        ~BudgetScope();
        BudgetScope(const BudgetScope&) = delete;
        BudgetScope& operator=(const BudgetScope&) = delete;
        bool IsOutermost() const;
        // True once the shared budget ran out; later inline definitions fail at once.
        bool Exceeded() const;
    };

    ZQEntityBaseType* FindType(const std::string& className, const std::string& typeName) const;

    // Null when the type does not exist or does not answer the kind code
    // (ZQKindUnknown accepts any type).
    std::unique_ptr<ZQEntityBase> CreateInstance(const std::string& className, const std::string& typeName,
                                                 uint32_t kind) const;
    std::unique_ptr<ZQEntityBase> CreateInstanceByRef(const ZQEntityTypeRef& ref, uint32_t kind) const;
    static std::unique_ptr<ZQEntityBase> InstantiateType(ZQEntityBaseType* type);

    // Defines the first file of the calling thread's file system that matches
    // the name (searched with sub-folders). True when a type was defined.
    bool LoadDefinitionFile(const std::string& fileName);

    // Defines every "*.ent" of the calling thread's file system, disk first,
    // then each archive in mount order, and advances the game's loading
    // progress. Returns the number of types defined.
    int32_t LoadAllDefinitions();

    // Asks every type, in name order, to load its resources; see the flags.
    void LoadTypeResources(bool force, uint32_t flags);

    // Forgets the prototypes and frees and deletes every type. Instances must
    // be gone by then.
    void Clear();

    // Every defined type that answers the kind code, in name order.
    std::vector<ZQEntityBaseType*> TypesAnswering(uint32_t kind) const;

    // Number of types defined so far (it names the anonymous ones).
    uint32_t GetTypeCounter() const;

private:
    static std::string TypeKey(const std::string& className, const std::string& typeName);
    const ZQEntityTypePrototype* FindPrototype(const std::string& className) const;
    bool IsDefined(const std::string& key) const;
    const ZQEntityTypeRef* StoreType(std::unique_ptr<ZQEntityBaseType> type, const std::string& className,
                                     const std::string& typeName, bool anonymous);

    mutable std::mutex lock;
    std::map<std::string, const ZQEntityTypePrototype*> prototypes;
    std::map<std::string, std::unique_ptr<ZQEntityBaseType>> types;
    uint32_t typeCounter = 0;
};
