/*
 * Reads optional settings from a definition text, one helper per kind of value. Each looks its key
 * up first and reads only if it is there, so with a null definition or an absent key the output
 * keeps what the caller put in, which serves as the default.
 */
#include "gui/widgets/ZQWidgetDefinition.h"

#include <algorithm>

#include "engine/core/ZQLog.h"
#include "engine/files/ZQDefinitionText.h"

namespace WidgetKeys {

void String(ZQDefinitionText* definition, const char* key, std::string* out)
{
    if (definition && definition->FindKey(key))
        definition->ReadString(out);
}

void Int(ZQDefinitionText* definition, const char* key, int32_t* out)
{
    if (definition && definition->FindKey(key))
        definition->ReadInts(out, 1);
}

void Float(ZQDefinitionText* definition, const char* key, float* out)
{
    if (definition && definition->FindKey(key))
        definition->ReadFloats(out, 1);
}

void Flag(ZQDefinitionText* definition, const char* key, uint8_t* out)
{
    int32_t value = *out;
    // A nonzero number of either sign is stored as 1.
    if (definition && definition->FindKey(key) && definition->ReadInts(&value, 1))
        *out = value != 0;
}

void Point(ZQDefinitionText* definition, const char* key, ZQPoint* out)
{
    int32_t values[2] = {out->x, out->y};
    // The values go into a copy first, so a failed read changes neither coordinate.
    if (definition && definition->FindKey(key) && definition->ReadInts(values, 2)) {
        out->x = values[0];
        out->y = values[1];
    }
}

void Ref(ZQDefinitionText* definition, const char* key, ZQEntityTypeRef* out)
{
    if (definition && definition->FindKey(key))
        definition->ReadTypeRef(out);
}

void Rgb(ZQDefinitionText* definition, const char* key, ZQColour* out)
{
    int32_t values[3] = {out->red, out->green, out->blue};
    if (definition && definition->FindKey(key) && definition->ReadInts(values, 3)) {
        // Only the low 8 bits are kept, so 256 becomes 0; the alpha of out is left as it was.
        out->red = uint8_t(values[0]);
        out->green = uint8_t(values[1]);
        out->blue = uint8_t(values[2]);
    }
}

void Rgba(ZQDefinitionText* definition, const char* key, ZQColour* out)
{
    if (definition && definition->FindKey(key))
        definition->ReadColor(out);
}

void BoundedInt(ZQDefinitionText* definition, const char* key, int32_t lo, int32_t hi, int32_t* out)
{
    int32_t value = *out;
    if (!definition || !definition->FindKey(key) || !definition->ReadInts(&value, 1))
        return;
    *out = std::clamp(value, lo, hi);
    // With lo 0 and hi 7, a 9 is stored as 7 and logged with both numbers.
    if (*out != value)
        LogMessage("Definition key %s: %d is outside %d to %d; %d is used.", key, value, lo, hi, *out);
}

} // namespace WidgetKeys
