#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Named values (integers, floats, booleans, texts) under the key
// Software\<company>\<product> and its sub-keys, and the folders where
// per-user and all-users data files go. The key path is set by the last
// Open, OpenDefault or OpenSubKey and shared by every value operation, so
// those belong to one thread at a time; the folder lookups touch no key state.
class ZQSettingsManager {
public:
    ZQSettingsManager(std::string company, std::string product);
    virtual ~ZQSettingsManager() = default;
    ZQSettingsManager(const ZQSettingsManager&) = delete;
    ZQSettingsManager& operator=(const ZQSettingsManager&) = delete;

    // Open (company, product).
    virtual bool OpenDefault();
    // Open (company, product + "\" + path); the path may name a deeper key
    // ("Logins\<room>\<id>"), each part taken literally.
    virtual bool OpenSubKey(const std::string& path);

    // Sets the key path to Software\<company>\<path>, creating the key when
    // it is missing; false when the key cannot be made.
    virtual bool Open(const std::string& company, const std::string& path) = 0;
    // True when a key was open. A manager that keeps its values in a file
    // also saves its changes here.
    virtual bool Close() = 0;
    // Choose the all-users or the per-user tree for the following Open.
    virtual void UseLocalMachine() = 0;
    virtual void UseCurrentUser() = 0;

    // Gets leave *out unchanged and answer false when the value is missing or
    // of the other kind (text versus 32-bit word).
    virtual bool GetFloat(const std::string& name, float* out) = 0;
    virtual bool GetBool(const std::string& name, int32_t* out) = 0;
    virtual bool GetInt(const std::string& name, int32_t* out) = 0;
    // Texts longer than kMaxStringBytes - 1 bytes are not read.
    virtual bool GetString(const std::string& name, std::string* out) = 0;

    // Sets answer true once the value is stored; a manager that keeps its
    // values in a file writes them at the next Flush (once a frame), Close
    // or its destruction.
    virtual bool SetFloat(const std::string& name, float value) = 0;
    virtual bool SetBool(const std::string& name, bool value) = 0;
    virtual bool SetInt(const std::string& name, int32_t value) = 0;
    // A text is stored up to its first NUL byte.
    virtual bool SetString(const std::string& name, const std::string& value) = 0;

    // Writes what changed since the last save; true when nothing is left
    // unsaved. A save that failed is tried again after the next change, by
    // Close and at destruction, not at every Flush.
    virtual bool Flush() { return true; }
    // Flush of the published manager, if any: the main loop's once-a-frame
    // save.
    static void FlushPublished();

    // Appends the names of the open key's direct sub-keys.
    virtual bool EnumSubKeys(std::vector<std::string>& names) = 0;
    // Deletes one direct sub-key (and everything under it); a name holding
    // '\' is refused, so it can never reach another key.
    virtual bool DeleteSubKey(const std::string& name) = 0;

    // <data folder>/<company>/<product>/<sub>/, created when missing, always
    // ending in '/'.
    virtual std::string GetUserDataFolder(const std::string& sub) = 0;
    virtual std::string GetCommonDataFolder(const std::string& sub) = 0;

    const std::string& GetCompany() const { return company; }
    const std::string& GetProduct() const { return product; }
    bool IsKeyOpen() const { return keyOpen; }

    // Text values are read into this many bytes, their NUL included.
    static constexpr size_t kMaxStringBytes = 1024;

    // The process-wide instance (published by the application main, read by
    // the log from any thread); null until published.
    static ZQSettingsManager* GetSingleton();
    static void SetSingleton(ZQSettingsManager* manager);

protected:
    bool keyOpen = false;
    std::string company;
    std::string product;

private:
    static std::atomic<ZQSettingsManager*> singleton;
};
