/*
 * Finds the built-in default font, works out where a text block's corner lies from its anchor, and
 * converts colours between float and byte channels. GetDefaultFont alone looks the font up and
 * stores its ID, which IsDefaultFontFound checks and ForgetDefaultFont clears. The anchor and
 * colour functions depend on their arguments alone.
 */
#include "Modules/TextRendering/Layout/TextPlacement.h"

#include <cmath>

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Modules/TextRendering/Fonts/Font.h"

namespace morix
{
namespace
{
// An ID instead of a pointer, resolved at each use: once the font is gone it resolves to null and
// GetDefaultFont looks it up again. 0 means none is kept.
InstanceID s_DefaultFont = 0;

uint8_t PackChannel(float value)
{
    // Negated so that NaN, which fails every comparison, also lands here.
    if (!(value > 0.0f))
        return 0;
    if (value > 1.0f)
        value = 1.0f;
    return static_cast<uint8_t>(static_cast<uint32_t>(value * 255.0f + 0.5f) & 0xFF);
}
} // namespace

Font* GetDefaultFont()
{
    if (s_DefaultFont != 0)
    {
        if (Font* kept = PPtr<Font>::FromInstanceID(s_DefaultFont).Get())
            return kept;
    }
    BuiltinResourceTable* table = GetBuiltinResourceTable();
    Object* found = table != nullptr ? table->GetResource(Font::GetStaticTypeRecord(), String("Arial.ttf")) : nullptr;
    if (found == nullptr || !found->IsDerivedFrom(Font::GetStaticTypeRecord()))
    {
        s_DefaultFont = 0;
        return nullptr;
    }
    s_DefaultFont = found->GetInstanceID();
    return static_cast<Font*>(found);
}

void ForgetDefaultFont() { s_DefaultFont = 0; }

bool IsDefaultFontFound() { return s_DefaultFont != 0 && PPtr<Font>::FromInstanceID(s_DefaultFont).Get() != nullptr; }

Vector2f GetTextAnchorOffset(int32_t anchor, float width, float height, bool pixelCorrect)
{
    if (anchor < 0 || anchor > 8)
        return Vector2f(0.0f, 0.0f);
    // Anchor 4 with a 100 by 40 block is column 1, row 1, giving (-50, 20).
    const int32_t column = anchor % 3;
    const int32_t row = anchor / 3;
    float x = column == 0 ? 0.0f : column == 1 ? -width / 2.0f : -width;
    float y = row == 0 ? 0.0f : row == 1 ? height / 2.0f : height;
    if (pixelCorrect)
    {
        // Halves go upward: -12.5 becomes -12.
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector2f(x, y);
}

ColorRGBA32 PackColor(const ColorRGBA& color)
{
    return ColorRGBA32(PackChannel(color.r), PackChannel(color.g), PackChannel(color.b), PackChannel(color.a));
}

ColorRGBA UnpackColor(const ColorRGBA32& color)
{
    return ColorRGBA(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}
} // namespace morix
