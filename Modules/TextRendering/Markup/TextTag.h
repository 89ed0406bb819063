#pragma once
// TextTag and TextFormat: a rich-text tag found in a text, and one entry of the format stack the
// tags drive while a text is laid out. The tag characters stay in the text: a record only says
// where the tag stands and what it sets.
//
// Any thread (plain data).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"

namespace morix
{
// What a tag is and sets. An opening tag holds its kind's bit (a quad also the bits of the
// attributes it carries); a closing tag its kind's bit plus kTextTagClosing.
enum TextTagFlags : uint32_t
{
    kTextTagBold = 1,
    kTextTagItalic = 2,
    kTextTagColor = 4,
    kTextTagSize = 8,
    kTextTagMaterial = 16,
    kTextTagQuad = 32,
    kTextTagClosing = 0x8000,
};

struct TextTag
{
    // Index in the UTF-16 text of the tag's "<", and the number of characters the tag covers.
    int32_t start = 0;
    int32_t length = 0;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;
    int32_t material = 0;
    // A quad's texture rectangle, in texture coordinates.
    float quadX = 0.0f;
    float quadY = 0.0f;
    float quadWidth = 1.0f;
    float quadHeight = 1.0f;
    uint32_t flags = 0;
};

// In text order; a quad's own closing record follows it directly.
using TextTagList = dynamic_array<TextTag>;

struct TextFormat
{
    // Bit 0 bold, bit 1 italic.
    uint32_t style = 0;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    // Font size in pixels; 0 means the font's own size.
    int32_t size = 0;
    // The material, and so the index list, the characters go to.
    int32_t material = 0;
};
} // namespace morix
