#include "engine/files/ZQDefinitionText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <unordered_map>
#include <utility>

#include "engine/entities/ZQEntityManager.h"
#include "engine/entities/ZQEntityTypeRef.h"
#include "engine/files/ZQFile.h"
#include "engine/render/ZQColour.h"

namespace {

// Longer keys are cut; no key of the game comes near it.
constexpr size_t kMaxKeyLength = 254;
// Each number field is converted from at most this many characters.
constexpr size_t kMaxNumberText = 99;
// Inline definitions may hold inline definitions; a hostile file must not be
// able to nest them until the stack runs out.
constexpr int kMaxInlineDepth = 32;
thread_local int inlineDepth = 0;

// ASCII classes by hand: the reader must not depend on the C locale.
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLetterOrDigit(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsWordByte(unsigned char c) { return IsLetterOrDigit(c) || c == '_'; }
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsLineEnd(unsigned char c) { return c == '\r' || c == '\n' || c == '\0'; }
char ToLower(unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

// atoi's reading: leading white space, an optional sign, decimal digits; the
// rest is ignored. Out-of-range numbers saturate instead of overflowing.
int32_t ParseInt(std::string_view digits)
{
    size_t k = 0;
    while (k < digits.size() && IsSpace(digits[k]))
        ++k;
    bool negative = false;
    if (k < digits.size() && (digits[k] == '+' || digits[k] == '-'))
        negative = digits[k++] == '-';
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    int64_t value = 0;
    for (; k < digits.size() && IsDigit(digits[k]); ++k)
        value = std::min(value * 10 + (digits[k] - '0'), kLimit);
    if (negative)
        return int32_t(-value);
    return int32_t(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

// atof's reading of a field; a value beyond float's range becomes infinite.
float ParseFloat(std::string_view digits)
{
    char field[kMaxNumberText + 1];
    const size_t n = std::min(digits.size(), kMaxNumberText);
    std::memcpy(field, digits.data(), n);
    field[n] = '\0';
    const double value = std::strtod(field, nullptr);
    if (std::isnan(value) || std::fabs(value) <= std::numeric_limits<float>::max())
        return float(value);
    return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

// Splits the value at commas and converts up to count fields. An empty field
// converts nothing and does not move the field start, so it joins the next
// field: "1,,2" gives 1 and then the field ",2".
template <class T, class Convert>
void ReadList(std::string_view value, T* out, int32_t count, Convert convert)
{
    int32_t stored = 0;
    size_t fieldStart = 0;
    for (size_t i = 0; i <= value.size() && stored < count; ++i) {
        if (i < value.size() && value[i] != ',')
            continue;
        const size_t fieldLength = i - fieldStart;
        if (fieldLength == 0)
            continue;
        out[stored++] = convert(value.substr(fieldStart, std::min(fieldLength, kMaxNumberText)));
        fieldStart = i + 1;
    }
}

struct InlineDepthGuard {
    InlineDepthGuard() { ++inlineDepth; }
    ~InlineDepthGuard() { --inlineDepth; }
};

} // namespace

// Where each key of one window is first found: the offset of the blank that
// ends it, as FindKey's scan meets it. Keys are the first word of a line
// outside blocks and comments, lower-cased, up to the blank; blankKey is the
// first blank before a line's first word (what an empty key finds).
struct ZQDefinitionText::KeyIndex {
    std::unordered_map<std::string, size_t> keys;
    size_t blankKey = std::string_view::npos;
    bool built = false;
};

// The bytes of a loaded text, its braces matched once, and the key index of
// every window (the whole text and each inline block) read so far.
struct ZQDefinitionText::Shared {
    std::unique_ptr<char[]> bytes; // size bytes and a NUL
    size_t size = 0;
    bool bracesMatched = false;
    std::vector<size_t> opens;  // every '{', in order
    std::vector<size_t> closes; // the '}' that closes each, or npos
    std::map<std::pair<size_t, size_t>, KeyIndex> indexes; // by window start and length

    void MatchBraces()
    {
        if (bracesMatched)
            return;
        bracesMatched = true;
        std::vector<size_t> pending;
        for (size_t i = 0; i < size; ++i) {
            if (bytes[i] == '{') {
                pending.push_back(opens.size());
                opens.push_back(i);
                closes.push_back(std::string_view::npos);
            } else if (bytes[i] == '}' && !pending.empty()) {
                closes[pending.back()] = i;
                pending.pop_back();
            }
        }
    }
    // The first '{' at or after from, or npos.
    size_t OpenFrom(size_t from) const
    {
        const auto it = std::lower_bound(opens.begin(), opens.end(), from);
        return it == opens.end() ? std::string_view::npos : size_t(it - opens.begin());
    }
};

ZQDefinitionText::ZQDefinitionText(ZQDefinitionText&& other) noexcept { *this = std::move(other); }

ZQDefinitionText& ZQDefinitionText::operator=(ZQDefinitionText&& other) noexcept
{
    if (this != &other) {
        shared = std::move(other.shared);
        text = std::exchange(other.text, nullptr);
        index = std::exchange(other.index, nullptr);
        length = std::exchange(other.length, 0);
        valueStart = std::exchange(other.valueStart, 0);
        valueLength = std::exchange(other.valueLength, 0);
        keyStart = std::exchange(other.keyStart, 0);
    }
    return *this;
}

void ZQDefinitionText::Release()
{
    shared.reset();
    text = nullptr;
    index = nullptr;
    length = 0;
    ClearValue();
}

bool ZQDefinitionText::Adopt(std::unique_ptr<char[]> bytes, size_t byteCount)
{
    auto own = std::make_shared<Shared>();
    own->bytes = std::move(bytes);
    own->size = byteCount;
    text = own->bytes.get();
    length = byteCount;
    shared = std::move(own);
    return true;
}

void ZQDefinitionText::ClearValue()
{
    valueStart = 0;
    valueLength = 0;
    keyStart = 0;
}

bool ZQDefinitionText::LoadFromFile(ZQFile* file)
{
    Release();
    if (!file)
        return false;
    const int32_t size = file->GetSize();
    if (size < 0)
        return false;
    file->Seek(0, 0);
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[size_t(size) + 1]());
    if (!bytes)
        return false;
    // A text-mode file may give fewer bytes than its size, so the count is
    // bounded by what was asked.
    const int32_t got = size > 0 ? std::clamp(file->ReadBytes(size, bytes.get()), 0, size) : 0;
    bytes[size_t(got)] = '\0';
    return Adopt(std::move(bytes), size_t(got));
}

bool ZQDefinitionText::LoadFromMemory(const void* bytes, size_t byteCount)
{
    Release();
    if (!bytes || byteCount == 0)
        return false;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[byteCount + 1]);
    if (!copy)
        return false;
    std::memcpy(copy.get(), bytes, byteCount);
    copy[byteCount] = '\0';
    return Adopt(std::move(copy), byteCount);
}

std::string_view ZQDefinitionText::GetValue() const
{
    if (!text || valueStart == 0)
        return {};
    return {text + valueStart, valueLength};
}

// One pass of the key scan over the window, noting where each key is first
// found. A block is stepped over through the brace table: inside it nothing
// is a key, and its matching '}' is met as the scan would meet it. A '}'
// with no block open ends the scan, as it ends every search.
const ZQDefinitionText::KeyIndex& ZQDefinitionText::Index()
{
    if (index)
        return *index;
    const size_t begin = size_t(text - shared->bytes.get());
    KeyIndex& built = shared->indexes[{begin, length}];
    index = &built;
    if (built.built)
        return built;
    built.built = true;
    shared->MatchBraces();
    bool comment = false;
    int wordState = 0; // 0 before the line's first word, 1 inside it, 2 after it
    size_t wordStart = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = text[i];
        if (c == '#') {
            comment = true;
        } else if (!comment && c == '{') {
            const size_t open = shared->OpenFrom(begin + i);
            const size_t close = shared->closes[open];
            if (close == std::string_view::npos || close >= begin + length)
                break; // the rest of the window is inside the block
            i = close - begin;
            comment = false;
            wordState = 0;
            continue; // the closing '}' leaves a line with no first word yet
        } else if (!comment && c == '}') {
            break;
        }
        if (IsLineEnd(c)) {
            comment = false;
            wordState = 0;
            continue;
        }
        if (comment)
            continue;
        if (c == ' ' && wordState == 0 && built.blankKey == std::string_view::npos)
            built.blankKey = i;
        if (IsWordByte(c) && wordState == 0) {
            wordState = 1;
            wordStart = i;
        } else if ((c == ' ' || c == '\t') && wordState == 1) {
            wordState = 2;
            if (c == ' ') {
                std::string word(text + wordStart, i - wordStart);
                for (char& w : word)
                    w = ToLower(static_cast<unsigned char>(w));
                built.keys.emplace(std::move(word), i);
            }
        }
    }
    return built;
}

bool ZQDefinitionText::FindKey(std::string_view key)
{
    ClearValue();
    if (!text)
        return false;
    std::string search;
    for (char c : key.substr(0, kMaxKeyLength))
        search += ToLower(c);
    if (search.empty() || search.back() != ' ')
        search += ' ';
    const KeyIndex& keys = Index();
    size_t blank = std::string_view::npos;
    if (search.size() == 1) {
        blank = keys.blankKey;
    } else {
        search.pop_back();
        const auto found = keys.keys.find(search);
        if (found != keys.keys.end())
            blank = found->second;
        search += ' ';
    }
    if (blank == std::string_view::npos)
        return false;

    size_t start = blank + 1;
    while (start < length && (text[start] == ' ' || text[start] == '=' || text[start] == '\t'))
        ++start;
    size_t end = start;
    while (end < length && !IsLineEnd(text[end]))
        ++end;
    keyStart = blank + 1 - search.size();
    valueStart = start;
    valueLength = end - start;
    return true;
}

bool ZQDefinitionText::ReadString(std::string* out) const
{
    if (!CanRead(out))
        return false;
    const std::string_view value = GetValue();
    out->clear();
    bool quoted = false;
    for (size_t k = 0; k < value.size(); ++k) {
        const char c = value[k];
        if (c == '"' && (k == 0 || quoted)) {
            if (quoted)
                break;
            quoted = true;
            continue;
        }
        const char next = k + 1 < value.size() ? value[k + 1] : '\0';
        if (c == '\\' && next == '\\') {
            *out += '\\';
            ++k;
        } else if (c == '\\' && next == 'n') {
            *out += "\r\n";
            ++k;
        } else if (c != '\t') {
            *out += c;
        }
    }
    return true;
}

bool ZQDefinitionText::ReadInts(int32_t* out, int32_t count) const
{
    if (!CanRead(out))
        return false;
    ReadList(GetValue(), out, count, ParseInt);
    return true;
}

bool ZQDefinitionText::ReadFloats(float* out, int32_t count) const
{
    if (!CanRead(out))
        return false;
    ReadList(GetValue(), out, count, ParseFloat);
    return true;
}

bool ZQDefinitionText::ReadColor(ZQColour* out) const
{
    int32_t rgba[4] = {0, 0, 0, 0};
    if (!out || !ReadInts(rgba, 4))
        return false;
    *out = ZQColour::FromRGBA(uint8_t(rgba[0]), uint8_t(rgba[1]), uint8_t(rgba[2]), uint8_t(rgba[3]));
    return true;
}

bool ZQDefinitionText::ReadCharInt(int32_t* character, int32_t* number) const
{
    if (!CanRead(character) || !number)
        return false;
    const std::string_view value = GetValue();
    size_t k = 0;
    while (k < value.size() && (uint8_t(value[k]) < 32 || uint8_t(value[k]) > 127))
        ++k;
    if (k == value.size())
        return true;
    *character = uint8_t(value[k]);
    const size_t comma = value.find(',', k + 1);
    if (comma != std::string_view::npos)
        *number = ParseInt(value.substr(comma + 1, kMaxNumberText));
    return true;
}

bool ZQDefinitionText::ReadTypeRef(ZQEntityTypeRef* out) const
{
    return ReadTypeRef(out, ZQEntityManager::Instance());
}

bool ZQDefinitionText::ReadTypeRef(ZQEntityTypeRef* out, ZQEntityManager* manager) const
{
    if (!CanRead(out))
        return false;
    out->Clear();
    const std::string_view value = GetValue();
    ZQEntityTypeRef names;
    bool inTypeName = false;
    for (size_t k = 0; k < value.size(); ++k) {
        const unsigned char c = value[k];
        if (c == ',') {
            if (inTypeName || names.className.empty())
                return false;
            inTypeName = true;
        } else if (c == '@') {
            return names.className.empty() && ReadAnonymousType(valueStart + k, out, manager);
        } else if (IsLetterOrDigit(c)) {
            (inTypeName ? names.typeName : names.className) += char(c);
        }
    }
    if (names.className.empty() || names.typeName.empty())
        return false;
    out->Assign(names);
    return true;
}

// The block that follows the '@' (possibly on later lines) is a definition of
// its own, from after its '{' through its matching '}'. A block that cannot be
// defined still counts as read; out then stays empty.
bool ZQDefinitionText::ReadAnonymousType(size_t atOffset, ZQEntityTypeRef* out, ZQEntityManager* manager) const
{
    shared->MatchBraces();
    const size_t begin = size_t(text - shared->bytes.get());
    const size_t open = shared->OpenFrom(begin + atOffset);
    if (open == std::string_view::npos || shared->opens[open] >= begin + length)
        return false;
    const size_t openAt = shared->opens[open], closeAt = shared->closes[open];
    if (closeAt == std::string_view::npos || closeAt >= begin + length)
        return false;
    if (!manager || inlineDepth >= kMaxInlineDepth)
        return true;

    // From after the '{' through its '}', sharing this text's bytes.
    ZQDefinitionText inner;
    inner.shared = shared;
    inner.text = shared->bytes.get() + openAt + 1;
    inner.length = closeAt - openAt;
    const InlineDepthGuard guard;
    if (const ZQEntityTypeRef* names = manager->DefineType(inner, true))
        out->Assign(*names);
    return true;
}
