#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class ZQFile;
class ZQEntityManager;
struct ZQColour;
struct ZQEntityTypeRef;

// The text of one definition file (".ent"): key and value lines, '#' comments
// and brace blocks holding inline definitions. FindKey makes a key's value the
// current value; the typed readers read that value. The readers never look
// past the end of the text, whatever it holds.
//
// A key is the first word of its line, in any case, followed by one space;
// blanks and '=' after that space are skipped and the value runs to the end of
// the line. Lines inside braces are invisible to FindKey.
class ZQDefinitionText {
public:
    ZQDefinitionText() = default;
    ~ZQDefinitionText() = default;
    ZQDefinitionText(const ZQDefinitionText&) = delete;
    ZQDefinitionText& operator=(const ZQDefinitionText&) = delete;
    // A moved-from text is empty.
    ZQDefinitionText(ZQDefinitionText&& other) noexcept;
    ZQDefinitionText& operator=(ZQDefinitionText&& other) noexcept;

    // The file's bytes from its start, as many as it gives.
    bool LoadFromFile(ZQFile* file);
    // A copy of the bytes; false for null or empty input.
    bool LoadFromMemory(const void* bytes, size_t byteCount);

    // True when the key is found; the first match from the top wins. A failed
    // search leaves no current value, so the readers fail after it.
    bool FindKey(std::string_view key);

    // Each reader fails (and leaves its output alone) without a current value
    // or with a null output.

    // Unquoted: the value as it stands, trailing blanks and '#' text included.
    // Quoted ("..."): up to the closing quote. "\\" gives '\', "\n" CR LF, tabs
    // are dropped.
    bool ReadString(std::string* out) const;
    // Comma-separated numbers as atoi/atof read them. Up to count values are
    // stored; missing ones leave out untouched. An empty field is not a value:
    // the next field then starts at its comma, so "1,,2" gives 1 and 0.
    bool ReadInts(int32_t* out, int32_t count) const;
    bool ReadFloats(float* out, int32_t count) const;
    // "r,g,b,a", each value's low 8 bits; missing values give 0.
    bool ReadColor(ZQColour* out) const;
    // The first printable byte, then the number after the first comma that
    // follows it: ",,5" gives ',' and 5.
    bool ReadCharInt(int32_t* character, int32_t* number) const;
    // "Class, TypeName" (only letters and digits kept: "Red_Ball" names
    // RedBall), or '@' and a brace block holding a whole definition, which is
    // defined as an anonymous type of the manager. The one-argument form uses
    // the published manager.
    bool ReadTypeRef(ZQEntityTypeRef* out) const;
    bool ReadTypeRef(ZQEntityTypeRef* out, ZQEntityManager* manager) const;

    bool HasText() const { return text != nullptr; }
    std::string_view GetText() const { return {text, length}; }
    // The current value, empty when there is none.
    std::string_view GetValue() const;
    bool HasValue() const { return valueStart != 0; }
    // Offset of the found key's first byte.
    size_t GetKeyStart() const { return keyStart; }

private:
    struct KeyIndex;
    struct Shared;

    void Release();
    void ClearValue();
    bool Adopt(std::unique_ptr<char[]> bytes, size_t byteCount);
    bool CanRead(const void* out) const { return text && valueStart != 0 && out; }
    bool ReadAnonymousType(size_t atOffset, ZQEntityTypeRef* out, ZQEntityManager* manager) const;
    const KeyIndex& Index();

    std::shared_ptr<Shared> shared; // the bytes this text is a window on
    const char* text = nullptr;     // the window: length bytes
    size_t length = 0;
    const KeyIndex* index = nullptr; // owned by shared
    size_t valueStart = 0; // 0: no current value (a value never starts a text)
    size_t valueLength = 0;
    size_t keyStart = 0;
};
