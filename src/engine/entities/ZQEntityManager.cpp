#include "engine/entities/ZQEntityManager.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <set>
#include <vector>

#include "engine/core/ZQGame.h"
#include "engine/core/ZQLog.h"
#include "engine/entities/ZQFourCC.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileManager.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/files/ZQPathCompare.h"

namespace {

std::atomic<ZQEntityManager*> published{nullptr};

// The inline-definition budget of the definition this thread is defining at
// the outermost level; nested DefineType calls share it.
struct InlineBudget {
    int nesting = 0;
    uint32_t anonymousDefined = 0;
    bool exceeded = false;
};
thread_local InlineBudget inlineBudget;


// Defines the file's text; the file is closed before the type is built, so a
// definition that reads other files does not hold this one open.
// With from set, the file is opened from that manager alone.
bool DefineFile(ZQEntityManager& manager, ZQFileSystem& files, const std::string& name, bool* opened,
                ZQFileManager* from = nullptr)
{
    ZQFile* file = from ? from->OpenFile(name, ZQFileOpen::Read) : files.OpenFile(name, ZQFileOpen::Read);
    *opened = file != nullptr;
    if (!file)
        return false;
    ZQDefinitionText definition;
    const bool loaded = definition.LoadFromFile(file);
    if (from)
        from->CloseFile(file);
    else
        files.CloseFile(file);
    return loaded && manager.DefineType(definition, false) != nullptr;
}

struct PathLess {
    bool operator()(const std::string& a, const std::string& b) const { return ComparePaths(a, b) < 0; }
};

// A listed name with the manager to open it from: the one that listed it,
// unless an earlier manager lists the same path too; that one shadows it
// (a loose file over an archive member), so the file system decides.
struct ListedFile {
    std::string name;
    ZQFileManager* from;
};

std::vector<ListedFile> ListFiles(ZQFileSystem& files, const std::string& pattern)
{
    std::vector<ListedFile> listed;
    std::set<std::string, PathLess> seen;
    for (size_t m = 0; m < files.GetManagerCount(); ++m) {
        ZQFileManager* manager = files.GetManager(m);
        std::vector<std::string> names;
        manager->FindFiles(pattern, "", true, names);
        for (std::string& name : names) {
            const bool shadowed = !seen.insert(name).second;
            listed.push_back({std::move(name), shadowed ? nullptr : manager});
        }
    }
    return listed;
}

} // namespace

// The outermost scope opens the budget; inner ones only count the nesting.
ZQEntityManager::BudgetScope::BudgetScope()
{
    if (inlineBudget.nesting++ == 0)
        inlineBudget = InlineBudget{1, 0, false};
}

ZQEntityManager::BudgetScope::~BudgetScope() { --inlineBudget.nesting; }

bool ZQEntityManager::BudgetScope::IsOutermost() const { return inlineBudget.nesting == 1; }

bool ZQEntityManager::BudgetScope::Exceeded() const { return inlineBudget.exceeded; }

ZQEntityManager::~ZQEntityManager()
{
    ZQEntityManager* self = this;
    published.compare_exchange_strong(self, nullptr);
    Clear();
}

ZQEntityManager* ZQEntityManager::Instance() { return published.load(std::memory_order_acquire); }

void ZQEntityManager::Publish(ZQEntityManager* manager) { published.store(manager, std::memory_order_release); }

std::string ZQEntityManager::TypeKey(const std::string& className, const std::string& typeName)
{
    return className + "|" + typeName;
}

bool ZQEntityManager::RegisterPrototype(const ZQEntityTypePrototype* prototype, const std::string& className)
{
    if (!prototype)
        return false;
    const std::lock_guard<std::mutex> guard(lock);
    return prototypes.emplace(className, prototype).second;
}

const ZQEntityTypePrototype* ZQEntityManager::FindPrototype(const std::string& className) const
{
    const std::lock_guard<std::mutex> guard(lock);
    const auto found = prototypes.find(className);
    return found == prototypes.end() ? nullptr : found->second;
}

bool ZQEntityManager::IsDefined(const std::string& key) const
{
    const std::lock_guard<std::mutex> guard(lock);
    return types.count(key) != 0;
}

const ZQEntityTypeRef* ZQEntityManager::DefineType(ZQDefinitionText& definition, bool anonymous)
{
    std::string className;
    if (definition.FindKey("class"))
        definition.ReadString(&className);
    std::string typeName;
    if (!anonymous && definition.FindKey("type"))
        definition.ReadString(&typeName);

    const ZQEntityTypePrototype* prototype = FindPrototype(className);
    if (!prototype) {
        DebugMessage((className + " - unknown class.\n").c_str());
        return nullptr;
    }
    // Checked before building too, so that a refused duplicate never loads
    // anything; StoreType checks again for a definition that raced this one.
    if (!anonymous && IsDefined(TypeKey(className, typeName))) {
        DebugMessage((TypeKey(className, typeName) + " - already defined.\n").c_str());
        return nullptr;
    }
    const BudgetScope scope;
    if (anonymous && !scope.IsOutermost()) {
        // Once the budget is spent, the inline definitions still being read
        // fail at once, so the outermost one ends quickly.
        if (inlineBudget.exceeded || ++inlineBudget.anonymousDefined > kMaxInlineDefinitions) {
            inlineBudget.exceeded = true;
            return nullptr;
        }
    }
    std::unique_ptr<ZQEntityBaseType> type = prototype->CreateType(definition);
    if (scope.IsOutermost() && inlineBudget.exceeded) {
        LogMessage("Definition of %s|%s refused: it holds more than %u inline definitions.", className.c_str(),
                   anonymous ? "(inline)" : typeName.c_str(), unsigned(kMaxInlineDefinitions));
        return nullptr;
    }
    if (!type)
        return nullptr;
    return StoreType(std::move(type), className, typeName, anonymous);
}

// An anonymous type is numbered when it is stored, not before it is built: a
// definition may hold inline definitions of its own, which are stored first,
// and each must get a number of its own.
const ZQEntityTypeRef* ZQEntityManager::StoreType(std::unique_ptr<ZQEntityBaseType> type, const std::string& className,
                                                  const std::string& typeName, bool anonymous)
{
    std::unique_ptr<ZQEntityBaseType> refused; // destroyed after the lock is released
    std::string key;
    {
        const std::lock_guard<std::mutex> guard(lock);
        const std::string name = anonymous ? "Anon" + std::to_string(typeCounter) : typeName;
        key = TypeKey(className, name);
        if (types.count(key) == 0) {
            ++typeCounter;
            type->names.className = className;
            type->names.typeName = name;
            return &types.emplace(key, std::move(type)).first->second->names;
        }
        refused = std::move(type);
    }
    DebugMessage((key + " - already defined.\n").c_str());
    return nullptr;
}

ZQEntityBaseType* ZQEntityManager::FindType(const std::string& className, const std::string& typeName) const
{
    const std::lock_guard<std::mutex> guard(lock);
    const auto found = types.find(TypeKey(className, typeName));
    return found == types.end() ? nullptr : found->second.get();
}

std::unique_ptr<ZQEntityBase> ZQEntityManager::CreateInstance(const std::string& className,
                                                              const std::string& typeName, uint32_t kind) const
{
    ZQEntityBaseType* type = FindType(className, typeName);
    if (!type || !type->IsA(kind))
        return nullptr;
    return type->CreateInstance();
}

std::unique_ptr<ZQEntityBase> ZQEntityManager::CreateInstanceByRef(const ZQEntityTypeRef& ref, uint32_t kind) const
{
    return CreateInstance(ref.className, ref.typeName, kind);
}

std::unique_ptr<ZQEntityBase> ZQEntityManager::InstantiateType(ZQEntityBaseType* type)
{
    return type ? type->CreateInstance() : nullptr;
}

bool ZQEntityManager::LoadDefinitionFile(const std::string& fileName)
{
    ZQFileSystem* files = CurrentFileSystem;
    if (!files)
        return false;
    std::vector<std::string> matches;
    files->FindFiles(fileName, "", true, matches);
    bool opened = false;
    return !matches.empty() && DefineFile(*this, *files, matches.front(), &opened);
}

int32_t ZQEntityManager::LoadAllDefinitions()
{
    ZQFileSystem* files = CurrentFileSystem;
    if (!files)
        return 0;
    // Opening each name from the manager that listed it spares an archive
    // member a look-up on the disk first: with thousands of tiny members
    // that look-up cost more than the reading.
    const std::vector<ListedFile> names = ListFiles(*files, "*.ent");

    // The loading scene's bar: each file is one step here, and the second
    // half is left for the loads that follow.
    ZQGame* game = ZQGame::GetSingleton();
    if (game) {
        const size_t steps = std::min<size_t>(names.size(), std::numeric_limits<int32_t>::max() / 2);
        game->progressTotal = int32_t(2 * steps);
        game->progressDone = 0;
    }
    int32_t defined = 0;
    for (const ListedFile& listed : names) {
        bool opened = false;
        if (DefineFile(*this, *files, listed.name, &opened, listed.from))
            ++defined;
        if (opened && game)
            ++game->progressDone;
    }
    return defined;
}

void ZQEntityManager::LoadTypeResources(bool force, uint32_t flags)
{
    // Types are only ever removed by Clear, so the pointers stay valid while
    // the lock is released for the loads.
    std::vector<ZQEntityBaseType*> all;
    {
        const std::lock_guard<std::mutex> guard(lock);
        all.reserve(types.size());
        for (const auto& [key, type] : types)
            all.push_back(type.get());
    }
    ZQGame* game = ZQGame::GetSingleton();
    for (ZQEntityBaseType* type : all) {
        const bool skipped =
            ((flags & kOnlyLoaded) && !type->IsLoaded()) ||
            ((flags & kSkipScenesAndDialogs) && (type->IsA(ZQFourCC("SCNE")) || type->IsA(ZQFourCC("DLGB"))));
        if (!skipped)
            type->LoadResources(force);
        if (game)
            ++game->progressDone;
    }
}

void ZQEntityManager::Clear()
{
    std::map<std::string, std::unique_ptr<ZQEntityBaseType>> doomed;
    {
        const std::lock_guard<std::mutex> guard(lock);
        prototypes.clear();
        doomed.swap(types);
    }
    for (auto& [key, type] : doomed) {
        type->FreeResources();
        type.reset();
    }
}

uint32_t ZQEntityManager::GetTypeCounter() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return typeCounter;
}

std::vector<ZQEntityBaseType*> ZQEntityManager::TypesAnswering(uint32_t kind) const
{
    std::vector<ZQEntityBaseType*> found;
    const std::lock_guard<std::mutex> guard(lock);
    for (const auto& [key, type] : types)
        if (type && type->IsA(kind))
            found.push_back(type.get());
    return found;
}
