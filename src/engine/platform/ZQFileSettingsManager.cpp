/*
 * Keeps settings as a tree of keys in memory, backed by one text file that is loaded on first use.
 * Open picks a key path; each get, set, enumerate or delete then reopens that key through OpenKey,
 * which loads the tree and makes the key if missing, and ends the operation afterwards. Changes go
 * through Modify, which marks the tree as changed, and SaveChanges later writes the whole tree.
 * Without a settings file the tree stays empty and changes are refused.
 */
#include "engine/platform/ZQFileSettingsManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/ZQLog.h"
#include "engine/core/ZQText.h"
#include "engine/platform/ZQDataFolders.h"
#include "engine/platform/ZQReplaceFile.h"

using Key = ZQSettingsKey;

namespace {

// Missing is kept apart from the other failures because it simply means empty settings, while
// Unreadable and TooLarge make Load move the file aside.
enum class ReadResult { Read, Missing, Unreadable, TooLarge };

// Reads at most limit bytes; a file with more is not read further.
ReadResult ReadWholeFile(const std::string& path, size_t limit, std::string& text) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    char piece[4096];
    size_t got = 0;
    while (text.size() <= limit && (got = std::fread(piece, 1, sizeof piece, file)) > 0) text.append(piece, got);
    // The error flag belongs to the stream, so it has to be read before fclose.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return ReadResult::Unreadable;
    // The loop stops as soon as text passes limit, so a file of exactly limit bytes is still
    // accepted.
    return text.size() > limit ? ReadResult::TooLarge : ReadResult::Read;
}

// The slash stays on the result, so a file directly in the root yields "/" and not an empty
// string.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{"."} : path.substr(0, slash + 1);
}

}  // namespace

ZQFileSettingsManager::ZQFileSettingsManager(std::string company_, std::string product_)
    : ZQFileSettingsManager(company_, product_, {}) {
    // If no config folder is known, settingsFile stays empty, and Modify then refuses every
    // change.
    const std::string folder = ZQDataFolders::ConfigFolder(company, product);
    if (!folder.empty()) settingsFile = folder + "settings.ini";
}

ZQFileSettingsManager::ZQFileSettingsManager(std::string company_, std::string product_, std::string file)
    : ZQSettingsManager(std::move(company_), std::move(product_)), settingsFile(std::move(file)), rootName("HKCU") {}

// Saves what is still unsaved; a virtual call in a destructor reaches this class's own Close.
ZQFileSettingsManager::~ZQFileSettingsManager() { Close(); }

bool ZQFileSettingsManager::Open(const std::string& company_, const std::string& path) {
    EndOperation();
    // Split with the hive, so that no key is made deeper than the file can
    // hold when it is read back.
    if (!ZQSettingsText::SplitKeyPath(rootName + "\\Software\\" + company_ + "\\" + path, keyPath)) {
        // An empty path makes OpenKey fail, so later operations cannot land on the key that was
        // open before.
        keyPath.clear();
        return false;
    }
    return OpenKey();
}

bool ZQFileSettingsManager::Close() {
    // The answer tells whether a key was open on entry, not whether the save worked. Gets and sets
    // end their operation, so Close right after one of them returns false.
    const bool wasOpen = keyOpen;
    EndOperation();
    SaveChanges(true);
    return wasOpen;
}

bool ZQFileSettingsManager::Flush() { return SaveChanges(false); }

bool ZQFileSettingsManager::SaveChanges(bool retry) {
    if (!changed) return true;
    // A failed save is not repeated by each Flush. It is tried again after a new change, which
    // clears saveFailed, or when Close passes retry.
    if (saveFailed && !retry) return false;
    saveFailed = !Save(*tree);
    changed = saveFailed;
    return !saveFailed;
}

void ZQFileSettingsManager::UseLocalMachine() {
    // The hive takes effect at the next Open, since keyPath still holds the path built with the
    // old one.
    EndOperation();
    rootName = "HKLM";
}

void ZQFileSettingsManager::UseCurrentUser() {
    EndOperation();
    rootName = "HKCU";
}

// Walks down from the root of the tree and returns null as soon as a part is missing. It creates
// nothing, unlike the walk in Modify.
const Key* ZQFileSettingsManager::FindOpenKey() const {
    const Key* key = tree.get();
    for (const std::string& part : keyPath) {
        if (!key) return nullptr;
        key = key->Child(part);
    }
    return key;
}

bool ZQFileSettingsManager::OpenKey() {
    if (keyOpen) return true;
    if (keyPath.empty() || !Load()) return false;
    // The empty change only makes the missing key, so even a read of an absent key marks the tree
    // for saving.
    if (!FindOpenKey() && !Modify([](Key&) { return true; })) return false;
    keyOpen = true;
    return true;
}

template <typename Change>
bool ZQFileSettingsManager::Modify(Change change) {
    // Without a file nothing could ever be saved.
    if (settingsFile.empty()) return false;
    // The tree must be loaded by now; callers make sure of it by going through OpenKey or Load
    // first.
    Key* key = tree.get();
    for (const std::string& part : keyPath) key = &key->ChildOrNew(part);
    if (!change(*key)) return false;
    changed = true;
    saveFailed = false;
    return true;
}

bool ZQFileSettingsManager::Load() {
    if (tree) return true;
    // Set before the file is read, so the file is loaded once per manager and any failure below
    // leaves an empty but usable tree.
    tree = std::make_unique<Key>();
    if (settingsFile.empty()) return true;
    std::string text;
    switch (ReadWholeFile(settingsFile, ZQSettingsText::kMaxFileBytes, text)) {
        case ReadResult::Read:
            break;
        case ReadResult::Missing:
            return true;
        case ReadResult::Unreadable:
            SetAside("cannot be read");
            return true;
        case ReadResult::TooLarge:
            SetAside(("is damaged: larger than " + std::to_string(ZQSettingsText::kMaxFileBytes) + " bytes").c_str());
            return true;
    }
    // Parsed into a separate key so that a rejected file leaves nothing half-read in the tree.
    Key parsed;
    ZQSettingsText::Skipped skipped;
    if (!ZQSettingsText::Parse(text, parsed, skipped)) {
        SetAside("is damaged: it is no text file");
        return true;
    }
    // One line for the whole file, however many lines it left out; the
    // next save writes the file without them.
    if (skipped.lines > 0)
        LogMessage("Settings file \"%s\": left out %d line(s) it cannot read or that pass its bounds, the first "
                   "at line %d; the rest is read.",
                   settingsFile.c_str(), skipped.lines, skipped.first);
    *tree = std::move(parsed);
    return true;
}

// Moves a file we cannot use out of the way, so that the next save does not
// destroy what a user may still want to mend by hand.
void ZQFileSettingsManager::SetAside(const char* why) const {
    const std::string aside = settingsFile + ".bad";
    // On POSIX, rename replaces an existing target, so a ".bad" file from an earlier failure gives
    // way to this one.
    std::rename(settingsFile.c_str(), aside.c_str());
    LogMessage("Settings file \"%s\" %s; starting with empty settings (the old file is kept as \"%s\").",
               settingsFile.c_str(), why, aside.c_str());
}

bool ZQFileSettingsManager::Save(const Key& root) const {
    if (settingsFile.empty()) return false;
    const std::string folder = FolderOf(settingsFile);
    // Makes the folder on the first save, since ConfigFolder only names it.
    ZQDataFolders::CreateFolderTree(folder);
    const std::string text = ZQSettingsText::Serialise(root);
    const char* failedStep = nullptr;
    // Settings are the user's own: nobody else reads them.
    if (!ZQReplaceFile(settingsFile, text.data(), text.size(), 0600, &failedStep)) {
        LogMessage("Unable to save the settings to \"%s\": %s failed: %s", settingsFile.c_str(), failedStep,
                   std::strerror(errno));
        return false;
    }
    return true;
}

namespace {

const Key::Value* FindValue(const Key* key, const std::string& name) { return key ? key->Find(name) : nullptr; }

}  // namespace

bool ZQFileSettingsManager::GetInt(const std::string& name, int32_t* out) {
    const Key::Value* value = OpenKey() ? FindValue(FindOpenKey(), name) : nullptr;
    // Ending the operation only clears a flag, so value still points into the tree. On failure out
    // is left untouched.
    EndOperation();
    if (!value || value->isText) return false;
    *out = static_cast<int32_t>(value->word);
    return true;
}

bool ZQFileSettingsManager::GetFloat(const std::string& name, float* out) {
    // Floats are stored as their raw 32 bits with no type mark of their own: SetFloat with 1.0f
    // reads back through GetInt as 1065353216.
    int32_t bits = 0;
    if (!GetInt(name, &bits)) return false;
    *out = std::bit_cast<float>(bits);
    return true;
}

bool ZQFileSettingsManager::GetBool(const std::string& name, int32_t* out) { return GetInt(name, out); }

bool ZQFileSettingsManager::GetString(const std::string& name, std::string* out) {
    const Key::Value* value = OpenKey() ? FindValue(FindOpenKey(), name) : nullptr;
    EndOperation();
    // The extra byte counts a terminating NUL, so the longest text returned is kMaxStringBytes - 1
    // bytes.
    if (!value || !value->isText || value->text.size() + 1 > kMaxStringBytes) return false;
    *out = value->text;
    return true;
}

bool ZQFileSettingsManager::Store(const std::string& name, bool isText, uint32_t word, const std::string& text) {
    // The order matters: OpenKey loads the tree that Modify then walks. A full key still accepts a
    // new value for a name it already holds.
    const bool stored = !name.empty() && OpenKey() && Modify([&](Key& key) {
        // No more than a file may give a key, so that what is saved reads back whole.
        if (key.Values().size() >= ZQSettingsText::kMaxKeyValues && !key.Find(name)) return false;
        key.Put(Key::Value{name, isText, word, text});
        return true;
    });
    EndOperation();
    return stored;
}

bool ZQFileSettingsManager::SetInt(const std::string& name, int32_t value) {
    return Store(name, false, static_cast<uint32_t>(value), {});
}

bool ZQFileSettingsManager::SetFloat(const std::string& name, float value) {
    return Store(name, false, std::bit_cast<uint32_t>(value), {});
}

bool ZQFileSettingsManager::SetBool(const std::string& name, bool value) { return Store(name, false, value ? 1 : 0, {}); }

bool ZQFileSettingsManager::SetString(const std::string& name, const std::string& value) {
    // Stored as a C string would be: up to the first NUL.
    return Store(name, true, 0, value.substr(0, value.find('\0')));
}

bool ZQFileSettingsManager::EnumSubKeys(std::vector<std::string>& names) {
    if (!OpenKey()) return false;
    const Key* key = FindOpenKey();
    if (key) {
        // Appends direct children only and does not clear names first.
        for (const Key& child : key->Children()) names.push_back(child.name);
    }
    EndOperation();
    return key != nullptr;
}

bool ZQFileSettingsManager::DeleteSubKey(const std::string& name) {
    // A name with a backslash would be a path, and only direct children can be deleted here.
    const bool named = !name.empty() && name.find('\\') == std::string::npos;
    const Key* key = named && OpenKey() ? FindOpenKey() : nullptr;
    // Checking for the child first keeps a request for an absent one from reaching Modify and
    // marking the tree as changed.
    const bool deleted = key && key->Child(name) && Modify([&](Key& open) { return open.RemoveChild(name); });
    EndOperation();
    return deleted;
}

std::string ZQFileSettingsManager::GetUserDataFolder(const std::string& sub) {
    return ZQDataFolders::UserFolder(company, product, sub);
}

std::string ZQFileSettingsManager::GetCommonDataFolder(const std::string& sub) {
    return ZQDataFolders::CommonFolder(company, product, sub);
}
