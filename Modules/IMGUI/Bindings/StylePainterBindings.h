#pragma once
// The style painter: rounded rects, textures and text drawn into the current GUI pass, and text
// measured, with the GUI's materials and clip texture and the text module's cached layouts. The
// internal calls of "MorixEngine.StylePainter" check the painter's native record ("GetRef")
// and call the functions below on the current display's GUI state.
//
// Threads: main thread only, inside a GUI pass.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector4.h"

namespace morix
{
class Font;
class Texture;
class UTF16String;

// A text as the painter lays it out; the wrap width counts only with word wrap.
struct StylePainterText
{
    const UTF16String* text = nullptr;
    Font* font = nullptr;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    int32_t anchor = 0;
    bool wordWrap = false;
    bool richText = false;
    float wrapWidth = 0.0f;
};

void StylePainterDrawRect(const Rectf& rect, const ColorRGBA& color, const Vector4f& borderWidths, const Vector4f& cornerRadii);
void StylePainterDrawTexture(const Rectf& rect, Texture* texture, const ColorRGBA& color, const Vector4f& borderWidths,
                             const Vector4f& cornerRadii, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Clipping mode 1 clips the text to its own rect; any other mode leaves the clip as it is.
void StylePainterDrawText(const Rectf& rect, const StylePainterText& text, const ColorRGBA& color, int32_t clipping);
// Measuring wraps at the wrap width truncated to whole units; 0 without a font or text service.
float StylePainterTextWidth(const StylePainterText& text);
float StylePainterTextHeight(const StylePainterText& text);
// The caret before the index, laid out at the untruncated wrap width whether or not it wraps.
Vector2f StylePainterCursorPosition(const StylePainterText& text, const Rectf& rect, int32_t index);
// Where a layout of the anchor (rows upper, middle, lower by columns left, centre, right) and
// text height starts in the rect; (0, 0) for an anchor outside 0..8.
Vector2f StylePainterAnchorPoint(int32_t anchor, const Rectf& rect, float textHeight);

const char* const* GetStylePainterBindingNames();
void RegisterStylePainterBindings();
} // namespace morix
