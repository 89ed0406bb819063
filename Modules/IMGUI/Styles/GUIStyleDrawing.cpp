#include "Modules/IMGUI/Styles/GUIStyleDrawing.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Math/Vector4.h"
#include "Foundation/Utilities/TestFaults.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/GUI/GUITextureDrawing.h"
#include "Runtime/UserInput/InputEvent.h"
#include "Modules/IMGUI/Drawing/GUIClipTexture.h"
#include "Modules/IMGUI/Drawing/GUIMaterials.h"
#include "Modules/IMGUI/State/GUIContent.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/IMGUI/Styles/GUIStyleText.h"

namespace morix
{
namespace
{
Texture* ResolveTexture(InstanceID instanceID) { return instanceID != 0 ? PPtr<Texture>::FromInstanceID(instanceID).Get() : nullptr; }

float RoundHalfUp(float value) { return std::floor(value + 0.5f); }

ColorRGBA Multiply(const ColorRGBA& a, const ColorRGBA& b) { return ColorRGBA(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }

// The backgrounds the test fault of a label under its box holds back, drawn after the next
// content that draws.
struct HeldBackground
{
    Rectf rect;
    InstanceID texture;
    RectOffset border;
    uint32_t color;
    Rectf clip;
};
constexpr size_t kMaxHeldBackgrounds = 8;
HeldBackground s_HeldBackgrounds[kMaxHeldBackgrounds];
size_t s_HeldBackgroundCount = 0;

void DrawBackgroundTexture(const Rectf& rect, Texture* texture, const RectOffset& border, uint32_t color)
{
    DrawGUITexture(rect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), border.m_Left, border.m_Right, border.m_Top, border.m_Bottom, 1.0f, color,
                   GetGUITextureClipMaterial(), -1);
}

void DrawHeldBackgrounds(const Rectf& visible)
{
    for (size_t i = 0; i < s_HeldBackgroundCount; ++i)
    {
        const HeldBackground& held = s_HeldBackgrounds[i];
        if (Texture* texture = ResolveTexture(held.texture))
        {
            SetGUIClipTextureRect(held.clip);
            DrawBackgroundTexture(held.rect, texture, held.border, held.color);
        }
    }
    s_HeldBackgroundCount = 0;
    SetGUIClipTextureRect(visible);
}
} // namespace

void DrawGUIStyleBackground(GUIState& gui, const GUIStyle& style, const Rectf& rect, const GUIStyleState& state)
{
    SetGUIClipTextureRect(gui.clipState.GetVisibleRect());
    Texture* background = ResolveTexture(state.m_Background);
    if (background == nullptr)
        return;
    ColorRGBA color = Multiply(gui.color, gui.backgroundColor);
    if (gui.enabled == 0)
        color.a *= 0.5f;
    const RectOffset& overflow = style.m_Offsets[kGUIStyleOverflow];
    const RectOffset& border = style.m_Offsets[kGUIStyleBorder];
    const Rectf grown(rect.x - overflow.m_Left, rect.y - overflow.m_Top, rect.width + overflow.m_Left + overflow.m_Right,
                      rect.height + overflow.m_Top + overflow.m_Bottom);
    if (s_HeldBackgroundCount < kMaxHeldBackgrounds && TestFaultTakesEffect(kTestFaultGUILabelBeforeBox))
    {
        s_HeldBackgrounds[s_HeldBackgroundCount++] = {grown, background->GetInstanceID(), border, PackGUIColor(color),
                                                      gui.clipState.GetVisibleRect()};
        return;
    }
    DrawBackgroundTexture(grown, background, border, PackGUIColor(color));
}

void DrawGUIStyleContent(GUIState& gui, const GUIStyle& style, const Rectf& rect, const GUIContent& content, const GUIStyleState& state)
{
    ColorRGBA contentColor = Multiply(gui.color, gui.contentColor);
    ColorRGBA textColor = Multiply(contentColor, state.m_TextColor);
    if (gui.enabled == 0)
    {
        contentColor.a *= 0.5f;
        textColor.a *= 0.5f;
    }
    TextMeshGeneratorResult* generator = nullptr;
    if (style.m_ImagePosition != kGUIImageOnly && !content.text.IsEmpty())
        generator = GetGUIStyleTextGenerator(style, rect, content, PackGUIColor(textColor));
    const Vector2f textSize = generator != nullptr ? Vector2f(generator->boundsWidth, generator->boundsHeight) : Vector2f(0.0f, 0.0f);
    Texture* image = style.m_ImagePosition != kGUITextOnly ? ResolveTexture(content.image) : nullptr;
    const Vector2f imageSize = image != nullptr
                                   ? Vector2f(static_cast<float>(image->GetDataWidth()), static_cast<float>(image->GetDataHeight()))
                                   : Vector2f(0.0f, 0.0f);
    const Rectf contentRect = GetGUIStylePaddedRect(style, rect);
    const GUIContentLayout layout =
        LayoutGUIStyleContent(contentRect, imageSize, textSize, style.m_ImagePosition, style.m_Alignment, style.m_ContentOffset);
    const Rectf textRect = AlignRectToDevice(layout.textRect);
    const Rectf& visible = gui.clipState.GetVisibleRect();
    Rectf clipArea = visible;
    bool narrowed = false;
    if (style.m_TextClipping != 0 && (layout.totalSize.x > contentRect.width || layout.totalSize.y > contentRect.height))
    {
        const Rectf moved(contentRect.x + style.m_ContentOffset.x + style.m_ClipOffset.x,
                          contentRect.y + style.m_ContentOffset.y + style.m_ClipOffset.y, contentRect.width, contentRect.height);
        clipArea = IntersectGUIRects(moved, visible);
        if (clipArea.width == 0.0f || clipArea.height == 0.0f)
            return;
        narrowed = true;
    }
    SetGUIClipTextureRect(clipArea);
    if (textRect.width != 0.0f && generator != nullptr)
        DrawGUIStyleText(style, textRect, *generator);
    if (layout.imageRect.width != 0.0f && image != nullptr)
        DrawGUITexture(layout.imageRect, image, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, 1.0f, PackGUIColor(contentColor),
                       GetGUITextureClipMaterial(), -1);
    if (narrowed)
        SetGUIClipTextureRect(visible);
    if (s_HeldBackgroundCount > 0 &&
        ((textRect.width != 0.0f && generator != nullptr) || (layout.imageRect.width != 0.0f && image != nullptr)))
        DrawHeldBackgrounds(visible);
}
bool GUIStyleStateHasBackground(const GUIStyleState& state) { return ResolveTexture(state.m_Background) != nullptr; }

GUIStyleStateIndex GetGUIStyleDrawState(const GUIStyle& style, const GUIState& gui, bool hover, bool active, bool on, bool keyboardFocus)
{
    const int first = on ? kGUIStyleOnNormal : kGUIStyleNormal;
    const auto has = [&](int offset) { return GUIStyleStateHasBackground(style.m_States[first + offset]); };
    int candidate = -1;
    if (hover && has(kGUIStyleHover))
        candidate = kGUIStyleHover;
    if (keyboardFocus)
    {
        if (has(kGUIStyleFocused))
            candidate = kGUIStyleFocused;
        else if (has(kGUIStyleHover))
            candidate = kGUIStyleHover;
    }
    if (hover && active && has(kGUIStyleActive))
        candidate = kGUIStyleActive;
    if (gui.enabled != 0 && candidate >= 0)
        return static_cast<GUIStyleStateIndex>(first + candidate);
    if (on && has(kGUIStyleNormal))
        return kGUIStyleOnNormal;
    return kGUIStyleNormal;
}

GUIContentLayout LayoutGUIStyleContent(const Rectf& r, Vector2f imageSize, Vector2f textSize, int32_t imagePosition, int32_t alignment,
                                       Vector2f offset)
{
    float iw = imageSize.x, ih = imageSize.y;
    const float tw = textSize.x, th = textSize.y;
    float totalWidth = 0.0f, totalHeight = 0.0f;
    switch (imagePosition)
    {
        case kGUIImageLeft:
            if (iw > 0.0f)
            {
                const float s = std::clamp(std::min((r.width - tw) / iw, r.height / ih), 0.0f, 1.0f);
                iw = RoundHalfUp(iw * s);
                ih = RoundHalfUp(ih * s);
            }
            totalWidth = iw + tw;
            totalHeight = std::max(th, ih);
            break;
        case kGUIImageAbove:
            if (iw > 0.0f)
            {
                const float s = std::clamp(std::min(r.width / iw, (r.height - th) / ih), 0.0f, 1.0f);
                iw = RoundHalfUp(iw * s);
                ih = RoundHalfUp(ih * s);
            }
            totalWidth = std::max(tw, iw);
            totalHeight = ih + th;
            break;
        case kGUIImageOnly:
            if (iw > 0.0f)
            {
                const float s = std::min(std::min(r.width / iw, r.height / ih), 1.0f);
                iw = RoundHalfUp(iw * s);
                ih = RoundHalfUp(ih * s);
            }
            totalWidth = iw;
            totalHeight = ih;
            break;
        case kGUITextOnly:
            totalWidth = tw;
            totalHeight = th;
            break;
        default: break;
    }
    // The nine anchors' factors; any other value starts at the top left.
    static constexpr float kHorizontal[9] = {0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f};
    static constexpr float kVertical[9] = {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f};
    const bool anchored = alignment >= 0 && alignment < 9;
    const float h = anchored ? kHorizontal[alignment] : 0.0f;
    const float v = anchored ? kVertical[alignment] : 0.0f;
    const float x0 = r.x + (r.width - totalWidth) * h + offset.x;
    const float y0 = r.y + (r.height - totalHeight) * v + offset.y;

    GUIContentLayout layout;
    layout.totalSize = Vector2f(totalWidth, totalHeight);
    layout.imageSize = Vector2f(iw, ih);
    switch (imagePosition)
    {
        case kGUIImageLeft:
            if (iw > 0.0f)
                layout.imageRect = Rectf(x0, y0 + (totalHeight - ih) * 0.5f, iw, ih);
            if (tw > 0.0f)
                layout.textRect = Rectf(iw > 0.0f ? x0 + iw + 1.0f : x0, y0 + (totalHeight - th) * 0.5f, tw, th);
            break;
        case kGUIImageAbove:
            if (iw > 0.0f)
                layout.imageRect = Rectf(std::floor((totalWidth - iw) * 0.5f + x0 + 0.5f), y0, iw, ih);
            if (tw > 0.0f)
                layout.textRect = Rectf((totalWidth - tw) * 0.5f + x0, y0 + ih, tw, th);
            break;
        case kGUIImageOnly:
            if (iw > 0.0f)
                layout.imageRect = Rectf(std::floor((totalWidth - iw) * 0.5f + x0 + 0.5f), y0, iw, ih);
            break;
        case kGUITextOnly:
            if (tw > 0.0f)
                layout.textRect = Rectf(x0, y0, tw, th);
            break;
        default: break;
    }
    return layout;
}

Rectf GetGUIStylePaddedRect(const GUIStyle& style, const Rectf& rect)
{
    const RectOffset& padding = style.m_Offsets[kGUIStylePadding];
    return Rectf(rect.x + padding.m_Left, rect.y + padding.m_Top, rect.width - padding.m_Left - padding.m_Right,
                 rect.height - padding.m_Top - padding.m_Bottom);
}

Rectf IntersectGUIRects(const Rectf& a, const Rectf& b)
{
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.GetXMax(), b.GetXMax()), y1 = std::min(a.GetYMax(), b.GetYMax());
    return Rectf(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
}

Rectf GetGUIStyleDrawRect(const GUIStyle& style, const Rectf& rect)
{
    Rectf drawRect = rect;
    if (style.m_FixedWidth != 0.0f)
        drawRect.width = style.m_FixedWidth;
    if (style.m_FixedHeight != 0.0f)
        drawRect.height = style.m_FixedHeight;
    return AlignRectToDevice(drawRect);
}

GUIControlDrawFlags GetGUIControlDrawFlags(GUIState& gui, const Rectf& rect, int32_t controlID)
{
    GUIControlDrawFlags flags;
    const bool inside = GUIRectContains(rect, gui.event->mousePosition);
    const int32_t hot = GetSharedGUIState().hotControl;
    if (inside && gui.clipState.GetEnabled())
    {
        gui.mouseUsed = 1;
        flags.mouseOver = true;
        flags.hover = controlID == hot || hot == 0;
    }
    flags.active = inside && controlID == hot && gui.enabled != 0;
    flags.keyboardFocus = controlID == gui.keyboardControl && gui.enabled != 0 && gui.showKeyboardControl != 0;
    return flags;
}

void DrawGUIStyle(GUIState& gui, GUIStyle* style, const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on,
                  bool keyboardFocus)
{
    if (style == nullptr)
        return;
    const Rectf drawRect = GetGUIStyleDrawRect(*style, rect);
    const bool hoverAllowed = GetSharedGUIState().hoverAllowed != 0;
    const GUIStyleState& state = style->m_States[GetGUIStyleDrawState(*style, gui, hover && hoverAllowed, active, on, keyboardFocus)];
    DrawGUIStyleBackground(gui, *style, drawRect, state);
    DrawGUIStyleContent(gui, *style, drawRect, content, state);
}

void DrawGUIStyleControl(GUIState& gui, GUIStyle* style, const Rectf& rect, const GUIContent& content, int32_t controlID, bool on)
{
    const GUIControlDrawFlags flags = GetGUIControlDrawFlags(gui, rect, controlID);
    DrawGUIStyle(gui, style, rect, content, flags.hover, flags.active, on, flags.keyboardFocus);
    if (content.tooltip.IsEmpty())
        return;
    if (flags.mouseOver || controlID == GetSharedGUIState().hotControl)
        gui.SetMouseTooltip(content.tooltip);
    if (flags.keyboardFocus)
        gui.SetKeyboardTooltip(content.tooltip);
}
} // namespace morix
