#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/ZQSettingsManager.h"
#include "engine/platform/ZQSettingsText.h"

// The settings key tree kept in one text file (ZQSettingsText),
// <config folder>/<company>/<product>/settings.ini, below a hive part "HKCU"
// (current user) or "HKLM" (local machine).
//
// The file is read at the first operation; every change writes a complete new
// file beside it and renames it over the old, so an interrupted save leaves
// the previous file whole, and a change that could not be saved is not kept.
// A file that does not parse (or cannot be read) is read as empty, kept as
// settings.ini.bad, and logged.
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

    bool EnumSubKeys(std::vector<std::string>& names) override;
    bool DeleteSubKey(const std::string& name) override;

    std::string GetUserDataFolder(const std::string& sub) override;
    std::string GetCommonDataFolder(const std::string& sub) override;

    const std::string& GetSettingsFile() const { return settingsFile; }

private:
    bool OpenKey();
    bool Store(const std::string& name, bool isText, uint32_t word, const std::string& text);
    bool Load();
    void SetAside(const char* why) const;
    bool Save(const ZQSettingsKey& root) const;
    // Runs change on a copy of the tree under the open key and keeps the copy
    // only when it was saved.
    template <typename Change>
    bool Modify(Change change);
    const ZQSettingsKey* FindOpenKey() const;

    std::string settingsFile;
    std::string rootName;
    std::vector<std::string> keyPath;  // components below the root
    std::unique_ptr<ZQSettingsKey> tree;         // null until loaded
};
