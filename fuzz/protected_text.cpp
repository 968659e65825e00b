// Stored secrets come from a settings file anyone with the account can edit:
// whatever it holds, only a form made under this user's key is ever read back.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "engine/core/ZQProtectedText.h"

namespace {

ZQProtectedText& Text() {
    static std::string folder = [] {
        char name[] = "/tmp/kv-fuzz-protected-XXXXXX";
        CHECK(::mkdtemp(name) != nullptr);
        return std::string(name);
    }();
    static ZQProtectedText text(folder + "/secret.key");
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    ZQProtectedText& text = Text();
    // No forged input authenticates under a key it never saw.
    CHECK(text.Unprotect(input).empty());
    // What is stored never holds the clear text and reads back exactly.
    const std::string stored = text.Protect(input);
    CHECK(stored.empty() == input.empty());
    if (size >= 16) CHECK(stored.find(input) == std::string::npos);
    CHECK(text.Unprotect(stored) == input);
    return 0;
}
