/*
 * Encrypts secrets into text for storage and decrypts them again. The stored form is a prefix
 * followed by the base64 of nonce, authentication tag and ciphertext, in that order. The key is
 * loaded or created when first needed and wiped on destruction. Failures are logged and give an
 * empty string, which a caller cannot tell from an empty secret.
 */
#include "engine/core/ZQProtectedText.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "engine/core/ZQLog.h"
#include "engine/core/ZQSettingsManager.h"

static_assert(crypto_secretbox_KEYBYTES == ZQKeyFile::kBytes);

namespace {
// Must equal the length of kPrefix, since Unprotect skips this many characters to reach the
// base64.
constexpr size_t kPrefixLength = 5;
constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
}  // namespace

ZQProtectedText::ZQProtectedText(std::string path) : keyPath(std::move(path)) {}

ZQProtectedText::~ZQProtectedText() { sodium_memzero(key.data(), key.size()); }

std::string ZQProtectedText::DefaultKeyPath() {
    ZQSettingsManager* settings = ZQSettingsManager::GetSingleton();
    if (!settings) return {};
    const std::string folder = settings->GetUserDataFolder("");
    return folder.empty() ? std::string{} : folder + "secret.key";
}

bool ZQProtectedText::HaveKey() {
    // Only success is remembered, so after a failure the next call tries the key file again.
    if (!keyLoaded && !keyPath.empty()) keyLoaded = ZQKeyFile::LoadOrCreate(keyPath, key);
    return keyLoaded;
}

std::string ZQProtectedText::Protect(const std::string& clear) {
    if (clear.empty()) return {};
    if (!HaveKey()) {
        LogMessage("A secret cannot be stored: no usable key");
        return {};
    }
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
    unsigned char* nonce = sealed.data();
    // A fresh nonce each time is required: secretbox loses its secrecy when one repeats under the
    // same key. It also makes equal secrets give different texts.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(clear.data()),
                          clear.size(), nonce, key.data());
    std::string text(sodium_base64_encoded_len(sealed.size(), kVariant), '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), kVariant);
    // The encoded length counts the terminating zero, which must go: a 10-byte secret seals to 24
    // + 16 + 10 = 50 bytes, giving 69, cut to 68.
    text.resize(std::strlen(text.c_str()));
    return kPrefix + text;
}

std::string ZQProtectedText::Unprotect(const std::string& stored) {
    if (stored.empty()) return {};
    if (stored.size() > kMaxStoredBytes || stored.compare(0, kPrefixLength, kPrefix) != 0) {
        LogMessage("A stored secret is not in the protected form; taken as empty");
        return {};
    }
    std::vector<unsigned char> sealed(stored.size());
    size_t sealedLength = 0;
    const char* end = nullptr;
    const char* base64 = stored.c_str() + kPrefixLength;
    const size_t base64Length = stored.size() - kPrefixLength;
    // With end passed, the decoder stops at a foreign character without failing, so end must be
    // compared. The minimum length keeps the subtractions below from wrapping.
    if (sodium_base642bin(sealed.data(), sealed.size(), base64, base64Length, nullptr, &sealedLength, &end,
                          kVariant) != 0 ||
        end != base64 + base64Length ||
        sealedLength < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        LogMessage("A stored secret is damaged; taken as empty");
        return {};
    }
    // Asked for only after the text has decoded, so a damaged one never causes a key file to be
    // created.
    if (!HaveKey()) {
        LogMessage("A stored secret cannot be read: no usable key");
        return {};
    }
    const unsigned char* nonce = sealed.data();
    const unsigned char* box = nonce + crypto_secretbox_NONCEBYTES;
    const size_t boxLength = sealedLength - crypto_secretbox_NONCEBYTES;
    std::string clear(boxLength - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()), box, boxLength, nonce,
                                   key.data()) != 0) {
        sodium_memzero(clear.data(), clear.size());
        LogMessage("A stored secret does not match this user's key; taken as empty");
        return {};
    }
    return clear;
}
