#pragma once
// Font styles: bit 0 bold, bit 1 italic. The style of every face lookup, of glyph rendering, of
// a face key and of a character-cache entry, and the stored "m_DefaultStyle" of a font.

#include <cstdint>

#include "Foundation/Utilities/EnumFlags.h"

namespace morix
{
enum FontStyle : uint32_t
{
    kFontStyleNormal = 0,
    kFontStyleBold = 1,
    kFontStyleItalic = 2,
    kFontStyleBoldAndItalic = 3,
};
MORIX_ENUM_FLAGS(FontStyle);
} // namespace morix
