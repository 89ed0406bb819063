/*
 * Maps between character indices and points in a style's text, and draws carets, selections and
 * composition underlines from those points. Positions come from the text service with the content
 * and clip offsets added; the rect builders take the clip offset off again and turn two positions
 * into pieces, which are then filled with a white texture tinted by a packed colour. The selection
 * and composition drawers set the global GUI clip rect around their pieces and, if they narrowed
 * it, put the visible rect back. The full text field draw layers these between the background and
 * the content.
 */
#include "Modules/IMGUI/Styles/GUIStyleTextCursor.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/GUI/GUITextureDrawing.h"
#include "Modules/IMGUI/Drawing/GUIClipTexture.h"
#include "Modules/IMGUI/Drawing/GUIMaterials.h"
#include "Modules/IMGUI/State/GUIContent.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/IMGUI/Styles/GUIStyleDrawing.h"
#include "Modules/IMGUI/Styles/GUIStyleText.h"

namespace morix
{
namespace
{
ColorRGBA ColorProduct(const ColorRGBA& a, const ColorRGBA& b) { return ColorRGBA(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }

// The text's length is itself a valid index, the place after the last character: for 5 characters,
// -3 becomes 0 and 9 becomes 5.
int32_t ClampIndex(int32_t index, const GUIContent& content)
{
    return std::clamp(index, 0, static_cast<int32_t>(content.text.GetLength()));
}

Vector2f Offsets(const GUIStyle& style)
{
    return Vector2f(style.m_ContentOffset.x + style.m_ClipOffset.x, style.m_ContentOffset.y + style.m_ClipOffset.y);
}

// Draws nothing if the texture or the material is unavailable; callers aren't told.
void DrawWhite(const Rectf& rect, uint32_t color)
{
    Texture2D* white = BuiltinWhiteTexture();
    Material* material = GetGUITextureClipMaterial();
    if (white == nullptr || material == nullptr)
        return;
    DrawGUITexture(rect, white, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, 1.0f, color, material, -1);
}

Vector2f PositionLessClipOffset(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t index)
{
    const Vector2f p = GetGUIStyleCursorPixelPosition(style, rect, content, index);
    return Vector2f(p.x - style.m_ClipOffset.x, p.y - style.m_ClipOffset.y);
}
} // namespace

// The service works in the padded rect and knows nothing of the style's offsets, so they are added
// to its answer here.
Vector2f GetGUIStyleCursorPixelPosition(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t index)
{
    TextMeshGeneratorResult* generator = GetGUIStyleTextGenerator(style, rect, content);
    const TextRenderingModuleInterface* text = GetTextRenderingInterface();
    if (generator == nullptr || text == nullptr || text->GetCursorPosition == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Vector2f p = text->GetCursorPosition(*generator, GetGUIStylePaddedRect(style, rect), ClampIndex(index, content));
    const Vector2f offsets = Offsets(style);
    return Vector2f(p.x + offsets.x, p.y + offsets.y);
}

// The reverse of the position lookup: the offsets are taken off the point before the service sees
// it, otherwise a scrolled field would report an index shifted by the scroll.
int32_t GetGUIStyleCursorStringIndex(const GUIStyle& style, const Rectf& rect, const GUIContent& content, const Vector2f& position)
{
    TextMeshGeneratorResult* generator = GetGUIStyleTextGenerator(style, rect, content);
    const TextRenderingModuleInterface* text = GetTextRenderingInterface();
    if (generator == nullptr || text == nullptr || text->GetCursorIndex == nullptr)
        return 0;
    const Vector2f offsets = Offsets(style);
    return text->GetCursorIndex(*generator, GetGUIStylePaddedRect(style, rect), Vector2f(position.x - offsets.x, position.y - offsets.y));
}

// The two indices may come in either order. The array must have room for three pieces even if
// fewer are returned.
int32_t GetGUITextSelectionRects(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t first, int32_t last,
                                 Rectf pieces[3])
{
    const Rectf c = GetGUIStylePaddedRect(style, rect);
    const float h = GetGUIStyleLineHeight(style);
    first = ClampIndex(first, content);
    last = ClampIndex(last, content);
    if (first == last)
    {
        Vector2f p = PositionLessClipOffset(style, rect, content, first);
        // A caret after the last character that has reached the rect's right edge is pulled back
        // by its own width to stay visible: with x 10 and width 100, 110 becomes 109.
        if (first == static_cast<int32_t>(content.text.GetLength()) && p.x >= rect.x + rect.width)
            p.x -= 1.0f;
        pieces[0] = Rectf(p.x, p.y, 1.0f, h);
        return 1;
    }
    const Vector2f p1 = PositionLessClipOffset(style, rect, content, std::min(first, last));
    const Vector2f p2 = PositionLessClipOffset(style, rect, content, std::max(first, last));
    // Equal y means both ends are on one line. The extra 1 in the width covers the end position
    // too: from x 20 to 50 the piece is 31 wide.
    if (p1.y == p2.y)
    {
        pieces[0] = Rectf(p1.x, p1.y, p2.x - p1.x + 1.0f, h);
        return 1;
    }
    int32_t count = 0;
    // Across lines, the first piece runs to the right edge, a band fills the lines between, and
    // the last piece starts at the left edge. With c at x 10 and width 100, h 16, p1 (50, 10) and
    // p2 (30, 42), the pieces are (50, 10, 60, 16), (10, 26, 100, 16) and (10, 42, 21, 16).
    pieces[count++] = Rectf(p1.x, p1.y, c.x + c.width - p1.x, h);
    // A font without metrics (line height 0) has no middle band to fill.
    if (h > 0.0f)
        pieces[count++] = Rectf(c.x, p1.y + h, c.width, p2.y - p1.y - h);
    // A selection that ends at the very start of a line covers nothing on it, so that line gets no
    // piece.
    if (p2.x != c.x)
        pieces[count++] = Rectf(c.x, p2.y, p2.x - c.x + 1.0f, h);
    return count;
}

// Appends to the list without clearing it, and adds at least one piece, even for an empty range.
void GetGUICompositionRects(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t first, int32_t last,
                            dynamic_array<Rectf>& pieces)
{
    const Rectf c = GetGUIStylePaddedRect(style, rect);
    const float h = GetGUIStyleLineHeight(style);
    first = ClampIndex(first, content);
    last = ClampIndex(last, content);
    const Vector2f p1 = PositionLessClipOffset(style, rect, content, std::min(first, last));
    const Vector2f p2 = PositionLessClipOffset(style, rect, content, std::max(first, last));
    // The line is at least 1 thick and its lower edge sits at 95% of the line height: h 20 gives
    // thickness 1 and offset 18, h 40 gives 1.2 and 36.8.
    const float thickness = std::max(0.03f * h, 1.0f);
    const float under = 0.95f * h - thickness;
    float x = p1.x, y = p1.y;
    // Without a line height the loop would never move on: the last piece alone is drawn.
    const double step = std::ceil(static_cast<double>(h));
    // Each turn underlines one full line and moves down by the rounded-up line height; the 0.01
    // keeps rounding errors from adding a line. With h 15.5 the step is 16, so from y 10 to 42 the
    // loop adds pieces at 10 and 26 and leaves the last line to the code below.
    while (step > 0.0 && static_cast<double>(p2.y) - 0.01 > static_cast<double>(y))
    {
        pieces.push_back(Rectf(x, y + under, c.x + c.width - x + 1.0f, thickness));
        y = static_cast<float>(static_cast<double>(y) + step);
        x = c.x;
    }
    pieces.push_back(Rectf(x, y + under, p2.x - x + 1.0f, thickness));
}

// Leaves the clip rect as the caller set it, unlike the selection and composition drawers.
void DrawGUIStyleCursor(GUIState& gui, const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t index,
                        const ColorRGBA& caretColor)
{
    if (gui.enabled == 0)
        return;
    const uint32_t color = PackGUIColor(ColorProduct(caretColor, gui.color));
    const Vector2f p = PositionLessClipOffset(style, rect, content, index);
    DrawWhite(Rectf(p.x, p.y, 1.0f, GetGUIStyleLineHeight(style)), color);
}

// Doesn't look at gui.enabled itself; the text field draw tests it before calling.
void DrawGUIStyleTextSelection(GUIState& gui, const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t first, int32_t last,
                               const ColorRGBA& caretColor, const ColorRGBA& selectionColor)
{
    const Rectf& visible = gui.clipState.GetVisibleRect();
    const Rectf c = GetGUIStylePaddedRect(style, rect);
    SetGUIClipTextureRect(visible);
    const bool clipping = style.m_TextClipping != 0;
    if (clipping)
    {
        const Vector2f offsets = Offsets(style);
        // The text area is moved by the offsets first and cut to the visible rect second, so the
        // result can't reach outside the visible rect.
        SetGUIClipTextureRect(IntersectGUIRects(Rectf(c.x + offsets.x, c.y + offsets.y, c.width, c.height), visible));
    }
    Rectf pieces[3];
    const int32_t count = GetGUITextSelectionRects(style, rect, content, first, last, pieces);
    // Compared after clamping, as the rect builder does, so colour and shape agree: indices 7 and
    // 9 in a 5-character text are both 5 and give a caret.
    const bool caret = ClampIndex(first, content) == ClampIndex(last, content);
    const uint32_t color = PackGUIColor(ColorProduct(caret ? caretColor : selectionColor, gui.color));
    for (int32_t i = 0; i < count; ++i)
        DrawWhite(pieces[i], color);
    if (clipping)
        SetGUIClipTextureRect(visible);
}

void DrawGUIStyleComposition(GUIState& gui, const GUIStyle& style, const Rectf& rect, const GUIContent& content, int32_t first, int32_t last,
                             const GUIStyleState& state)
{
    if (gui.enabled == 0)
        return;
    const Rectf& visible = gui.clipState.GetVisibleRect();
    const Rectf c = GetGUIStylePaddedRect(style, rect);
    SetGUIClipTextureRect(visible);
    const bool clipping = style.m_TextClipping != 0;
    if (clipping)
    {
        // Here the area is moved after the intersection.
        const Rectf inside = IntersectGUIRects(c, visible);
        const Vector2f offsets = Offsets(style);
        SetGUIClipTextureRect(Rectf(inside.x + offsets.x, inside.y + offsets.y, inside.width, inside.height));
    }
    // Tinted like the text it underlines, content colour included, whereas caret and selection
    // take the GUI colour alone.
    const uint32_t color = PackGUIColor(ColorProduct(ColorProduct(state.m_TextColor, gui.color), gui.contentColor));
    dynamic_array<Rectf> pieces(kMemTempAlloc);
    GetGUICompositionRects(style, rect, content, first, last, pieces);
    for (const Rectf& piece : pieces)
        DrawWhite(piece, color);
    if (clipping)
        SetGUIClipTextureRect(visible);
}

// The order of the calls is the layering: the content comes last so that the glyphs stay readable
// on top of the highlight. Without keyboard focus, neither caret, selection nor underline is
// drawn.
void DrawGUIStyleWithTextSelection(GUIState& gui, const GUIStyle& style, const Rectf& rect, const GUIContent& content, bool hover,
                                   bool active, bool on, bool keyboardFocus, bool composition, int32_t first, int32_t last,
                                   const ColorRGBA& caretColor, const ColorRGBA& selectionColor)
{
    const Rectf drawRect = GetGUIStyleDrawRect(style, rect);
    const GUIStyleState& state = style.m_States[GetGUIStyleDrawState(style, gui, hover, active, on, keyboardFocus)];
    DrawGUIStyleBackground(gui, style, drawRect, state);
    if (keyboardFocus)
    {
        if (composition)
        {
            DrawGUIStyleComposition(gui, style, drawRect, content, first, last, state);
            // Collapses the range so that the next call draws a caret at the end of the
            // composition instead of a highlight over it: 3 to 6 is underlined, then the caret
            // goes to 6.
            first = last;
        }
        if (gui.enabled != 0)
            DrawGUIStyleTextSelection(gui, style, drawRect, content, first, last, caretColor, selectionColor);
    }
    DrawGUIStyleContent(gui, style, drawRect, content, state);
}
} // namespace morix
