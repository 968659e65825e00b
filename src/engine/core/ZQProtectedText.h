#pragma once
#include <string>

#include "engine/core/ZQKeyFile.h"

// Secrets kept in settings and files (passwords, room codes) are stored
// encrypted and authenticated under a random per-user key, never in clear:
//   "ZQP1:" + Base64(nonce || secretbox ciphertext)
// The key lives in its own 0600 file, made on first use.
class ZQProtectedText {
public:
    // Uses the key file at keyPath (created when missing).
    explicit ZQProtectedText(std::string keyPath);
    ~ZQProtectedText();
    ZQProtectedText(const ZQProtectedText&) = delete;
    ZQProtectedText& operator=(const ZQProtectedText&) = delete;

    // The key file in the published settings manager's user data folder;
    // empty without one.
    static std::string DefaultKeyPath();

    // The stored form of clear; empty (logged) when no usable key exists.
    // An empty clear text stays empty.
    std::string Protect(const std::string& clear);
    // The clear text of a stored form. Anything else (a clear text, a changed
    // byte, another key's text, no usable key) gives empty, logged: a stored
    // secret is never taken as it stands.
    std::string Unprotect(const std::string& stored);

    // Stored forms longer than this are refused unread.
    static constexpr size_t kMaxStoredBytes = 8192;
    static constexpr const char* kPrefix = "ZQP1:";

private:
    bool HaveKey();

    std::string keyPath;
    ZQKeyFile::Key key{};
    bool keyLoaded = false;
};
