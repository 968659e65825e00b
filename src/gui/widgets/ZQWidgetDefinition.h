#pragma once
#include <cstdint>
#include <string>

#include "engine/entities/ZQEntityTypeRef.h"
#include "engine/render/ZQColour.h"
#include "engine/render/ZQRect.h"

class ZQDefinitionText;

// Readers for the keys of widget definitions: each leaves the output alone
// when the key is missing (or the definition is null), so defaults stand.
namespace WidgetKeys {

void String(ZQDefinitionText* definition, const char* key, std::string* out);
void Int(ZQDefinitionText* definition, const char* key, int32_t* out);
void Float(ZQDefinitionText* definition, const char* key, float* out);
void Flag(ZQDefinitionText* definition, const char* key, uint8_t* out);
void Point(ZQDefinitionText* definition, const char* key, ZQPoint* out);
void Ref(ZQDefinitionText* definition, const char* key, ZQEntityTypeRef* out);
// Red, green, blue; missing numbers keep what out holds.
void Rgb(ZQDefinitionText* definition, const char* key, ZQColour* out);
// Red, green, blue, alpha; missing numbers give 0.
void Rgba(ZQDefinitionText* definition, const char* key, ZQColour* out);
// An integer kept within [lo, hi]; a value outside is clamped and logged
// with the type's key, so a damaged definition cannot size a buffer or a
// loop beyond reason.
void BoundedInt(ZQDefinitionText* definition, const char* key, int32_t lo, int32_t hi, int32_t* out);

} // namespace WidgetKeys
