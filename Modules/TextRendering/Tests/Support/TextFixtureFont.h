#pragma once
// A static font whose metrics are written by hand, so that a layout's positions can be worked out
// from the layout rules alone: size 10, ascent 8, descent -2, line spacing 12; letters, digits
// and punctuation 5 wide with a quad 1 in from each side, 7 above the baseline and 9 high; "W" 30
// wide; the space 5 wide without a glyph; a surrogate pair's halves 6 and 7; the kerning pair A-V
// of -1; padding 1 (no half-pixel widening).

#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"

namespace morix::test
{
inline constexpr float kAscent = 8.0f;
inline constexpr float kDescent = -2.0f;
inline constexpr float kLineSpacing = 12.0f;
// The leading: line spacing less ascent to descent.
inline constexpr float kLeading = kLineSpacing - (kAscent - kDescent);

class FixtureFont
{
public:
    FixtureFont()
    {
        Font& font = *m_Font;
        font.m_FontSize = 10;
        font.m_LineSpacing = kLineSpacing;
        FontRecord& record = m_Font.Record();
        record.m_Ascent = kAscent;
        record.m_Descent = kDescent;
        record.m_CharacterPadding = 1;
        record.m_Tracking = 1.0f;
        for (uint32_t code = 33; code < 127; ++code)
            Add(code, code == 'W' ? 30.0f : 5.0f, true);
        Add(32, 5.0f, false);
        Add(0xD83D, 6.0f, true);
        Add(0xDE00, 7.0f, true);
        record.RebuildCharacterCache();
        record.m_KerningValues.push_back(KerningPair{'A', 'V', -1.0f});
    }
    FontRecord& Record() { return m_Font.Record(); }
    Font& GetFont() { return *m_Font; }

private:
    void Add(uint32_t code, float advance, bool glyph)
    {
        CharacterInfo info;
        info.index = static_cast<int32_t>(code);
        info.advance = advance;
        if (glyph)
        {
            info.vert = Rectf(1.0f, 7.0f, advance - 2.0f, -9.0f);
            info.uv = Rectf(0.25f, 0.5f, 0.125f, -0.25f);
        }
        m_Font.Record().m_CharacterRects.push_back(info);
    }
    MadeFont m_Font;
};

} // namespace morix::test
