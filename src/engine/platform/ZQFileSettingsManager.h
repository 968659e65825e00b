#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ZQSettingsManager.h"
#include "engine/platform/ZQSettingsText.h"

// The settings key tree kept in one text file (ZQSettingsText),
// <config folder>/<company>/<product>/settings.ini, below a hive part "HKCU"
// (current user) or "HKLM" (local machine).
//
// The file is read at the first operation. Changes are made in memory and
// marked; Flush (once a frame), Close and the destructor save them by
// writing a complete new file beside the old and renaming it over the old, so
// an interrupted save leaves the previous file whole. A change whose save
// failed stays in memory and is saved with the next one. A line the reader
// cannot take is left out, with one log line for the file; a file that is
// no text, cannot be read or is larger than ZQSettingsText::kMaxFileBytes is
// read as empty, kept as settings.ini.bad, and logged.
class ZQFileSettingsManager : public ZQSettingsManager {
public:
    ZQFileSettingsManager(std::string company, std::string product);
    // Keeps the settings in the given file instead of the config folder.
    ZQFileSettingsManager(std::string company, std::string product, std::string settingsFile);
    ~ZQFileSettingsManager() override;

    bool Open(const std::string& company, const std::string& path) override;
    bool Close() override;
    void UseLocalMachine() override;
    void UseCurrentUser() override;

    bool GetFloat(const std::string& name, float* out) override;
    bool GetBool(const std::string& name, int32_t* out) override;
    bool GetInt(const std::string& name, int32_t* out) override;
    bool GetString(const std::string& name, std::string* out) override;

    bool SetFloat(const std::string& name, float value) override;
    bool SetBool(const std::string& name, bool value) override;
    bool SetInt(const std::string& name, int32_t value) override;
    bool SetString(const std::string& name, const std::string& value) override;

    bool Flush() override;

    bool EnumSubKeys(std::vector<std::string>& names) override;
    bool DeleteSubKey(const std::string& name) override;

    std::string GetUserDataFolder(const std::string& sub) override;
    std::string GetCommonDataFolder(const std::string& sub) override;

    const std::string& GetSettingsFile() const { return settingsFile; }

private:
    bool OpenKey();
    // Ends one operation: the key is opened again by the next one.
    void EndOperation() { keyOpen = false; }
    bool Store(const std::string& name, bool isText, uint32_t word, const std::string& text);
    bool Load();
    void SetAside(const char* why) const;
    bool Save(const ZQSettingsKey& root) const;
    // Saves the changes; retry also tries again after a failed save.
    bool SaveChanges(bool retry);
    // Runs change on the open key (made when missing) and marks the tree
    // changed when change answers true. False without a file to save to.
    template <typename Change>
    bool Modify(Change change);
    const ZQSettingsKey* FindOpenKey() const;

    std::string settingsFile;
    std::string rootName;
    std::vector<std::string> keyPath;  // components below the root
    std::unique_ptr<ZQSettingsKey> tree;         // null until loaded
    bool changed = false;     // the tree holds what the file does not
    bool saveFailed = false;  // the last save failed and nothing changed since
};
