#include <algorithm>

#include "Foundation/Math/Color.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Modules/IMGUI/Skin/GUISkinDefaults.h"
#include "Modules/IMGUI/State/GUIContent.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/IMGUI/Styles/GUIStyleDrawing.h"
#include "Modules/IMGUI/Styles/GUIStyleText.h"
#include "Modules/TextRendering/Fonts/Font.h"

namespace morix
{
namespace
{
// The content's image size, (0, 0) without one that resolves.
bool ImageSize(const GUIContent& content, Vector2f& size)
{
    Texture* image = content.image != 0 ? PPtr<Texture>::FromInstanceID(content.image).Get() : nullptr;
    size = image != nullptr ? Vector2f(static_cast<float>(image->GetDataWidth()), static_cast<float>(image->GetDataHeight()))
                            : Vector2f(0.0f, 0.0f);
    return image != nullptr;
}

Vector2f MeasuredText(const GUIStyle& style, const GUIContent& content)
{
    if (content.text.IsEmpty() || style.m_ImagePosition == kGUIImageOnly)
        return Vector2f(0.0f, 0.0f);
    const TextMeshGeneratorResult* generator = GetGUIStyleTextGenerator(style, Rectf(0.0f, 0.0f, 0.0f, 0.0f), content);
    return generator != nullptr ? Vector2f(generator->boundsWidth, generator->boundsHeight) : Vector2f(0.0f, 0.0f);
}

// Steps shared by both measurements: the fixed size at once, else the content size from fit
// and then the line height of empty content and the padding or the fixed size per axis.
template<class Fit>
Vector2f Measure(const GUIStyle& style, const GUIContent& content, Fit fit)
{
    if (style.m_FixedWidth != 0.0f && style.m_FixedHeight != 0.0f)
        return Vector2f(style.m_FixedWidth, style.m_FixedHeight);
    const Vector2f text = MeasuredText(style, content);
    Vector2f image;
    const bool hasImage = ImageSize(content, image);
    Vector2f size = fit(image, text);
    if (content.text.IsEmpty() && !hasImage && style.m_ImagePosition != kGUIImageOnly)
        size.y = GetGUIStyleLineHeight(style);
    const RectOffset& padding = style.m_Offsets[kGUIStylePadding];
    return Vector2f(style.m_FixedWidth != 0.0f ? style.m_FixedWidth : size.x + padding.m_Left + padding.m_Right,
                    style.m_FixedHeight != 0.0f ? style.m_FixedHeight : size.y + padding.m_Top + padding.m_Bottom);
}

void ScaleToWidth(float& iw, float& ih, float width)
{
    ih = ih * width / iw;
    iw = width;
}

void ScaleToHeight(float& iw, float& ih, float height)
{
    iw = iw * height / ih;
    ih = height;
}
} // namespace

float GetGUIStyleLineHeight(const GUIStyle& style)
{
    const Font* font = GetGUIStyleCurrentFont(style);
    if (font == nullptr)
        return 0.0f;
    float height = font->m_LineSpacing;
    if (style.m_FontSize != 0 && font->m_FontSize != 0)
        height = height * static_cast<float>(std::min(style.m_FontSize, 500)) / static_cast<float>(font->m_FontSize);
    return height;
}

Vector2f CalcGUIStyleSize(const GUIStyle& style, const GUIContent& content)
{
    const int32_t position = style.m_ImagePosition;
    return Measure(style, content, [position](Vector2f image, Vector2f text) {
        switch (position)
        {
            case kGUIImageLeft: return Vector2f(image.x + text.x, std::max(image.y, text.y));
            case kGUIImageAbove: return Vector2f(std::max(image.x, text.x), text.y + image.y);
            case kGUIImageOnly: return image;
            case kGUITextOnly: return text;
            default: return Vector2f(0.0f, 0.0f);
        }
    });
}

Vector2f FitGUIStyleContentToConstraints(int32_t imagePosition, Vector2f imageSize, Vector2f textSize, Vector2f constraints)
{
    float iw = imageSize.x, ih = imageSize.y;
    const float tw = textSize.x, th = textSize.y;
    const float maxW = constraints.x, maxH = constraints.y;
    switch (imagePosition)
    {
        case kGUIImageAbove:
            if (ih > 0.0f)
            {
                if (maxH > 0.0f && ih + th > maxH)
                {
                    if (maxW > 0.0f && iw > maxW && !(maxW / iw > maxH / ih))
                        ScaleToWidth(iw, ih, maxW);
                    else
                        ScaleToHeight(iw, ih, maxH - th);
                }
                else if (maxW > 0.0f && tw > maxW)
                    ScaleToWidth(iw, ih, maxW);
            }
            return Vector2f(std::max(iw, tw), th + ih);
        case kGUIImageLeft:
            if (iw > 0.0f)
            {
                if (maxH > 0.0f && ih > maxH)
                {
                    if (maxW > 0.0f && iw + tw > maxW && !(maxW / iw > maxH / ih))
                        ScaleToWidth(iw, ih, maxW - tw);
                    else
                        ScaleToHeight(iw, ih, maxH);
                }
                else if (maxW > 0.0f && iw + tw > maxW)
                    ScaleToWidth(iw, ih, maxW - tw);
            }
            return Vector2f(iw + tw, std::max(ih, th));
        case kGUIImageOnly: return Vector2f(iw, ih);
        case kGUITextOnly: return Vector2f(tw, th);
        default: return Vector2f(0.0f, 0.0f);
    }
}

Vector2f CalcGUIStyleSizeWithConstraints(const GUIStyle& style, const GUIContent& content, Vector2f constraints)
{
    const int32_t position = style.m_ImagePosition;
    return Measure(style, content, [position, constraints](Vector2f image, Vector2f text) {
        return FitGUIStyleContentToConstraints(position, image, text, constraints);
    });
}

float CalcGUIStyleHeight(const GUIStyle& style, const GUIContent& content, float width)
{
    if (style.m_FixedHeight != 0.0f)
        return style.m_FixedHeight;
    Vector2f image;
    ImageSize(content, image);
    const TextMeshGeneratorResult* generator = GetGUIStyleTextGenerator(style, Rectf(0.0f, 0.0f, width, 1000.0f), content);
    const float ih = image.y;
    const float th = generator != nullptr ? generator->boundsHeight : 0.0f;
    float height = 0.0f;
    switch (style.m_ImagePosition)
    {
        case kGUIImageLeft: height = std::max(ih, th); break;
        case kGUIImageAbove: height = ih + th; break;
        case kGUIImageOnly: height = ih; break;
        case kGUITextOnly: height = th; break;
        default: break;
    }
    const RectOffset& padding = style.m_Offsets[kGUIStylePadding];
    return padding.m_Top + height + padding.m_Bottom;
}

void CalcGUIStyleMinMaxWidth(const GUIStyle& style, const GUIContent& content, float& minWidth, float& maxWidth)
{
    if (style.m_FixedWidth != 0.0f)
    {
        minWidth = maxWidth = style.m_FixedWidth;
        return;
    }
    const TextRenderingModuleInterface* text = GetTextRenderingInterface();
    if (text == nullptr || text->GetTextMeshGenerator == nullptr)
        return;
    float width = 0.0f;
    if (Font* font = GetGUIStyleCurrentFont(style))
    {
        const TextMeshGeneratorResult* generator =
            text->GetTextMeshGenerator(content.text, *font, style.m_Alignment, 3, style.m_RichText, true, 0.0f, 16.0f, 1.0f,
                                       GetCurrentGUIState().pixelsPerPoint, ColorRGBA32(255, 255, 255, 255), style.m_FontSize, style.m_FontStyle);
        width = generator != nullptr ? generator->boundsWidth : 0.0f;
    }
    maxWidth = width;
    minWidth = style.m_WordWrap ? std::min(width, 32.0f) : width;
    Vector2f image;
    if (ImageSize(content, image))
    {
        switch (style.m_ImagePosition)
        {
            case kGUIImageLeft:
                minWidth += image.x;
                maxWidth += image.x;
                break;
            case kGUIImageAbove:
                minWidth = std::max(minWidth, image.x);
                maxWidth = std::max(maxWidth, image.x);
                break;
            case kGUIImageOnly: minWidth = maxWidth = image.x; break;
            default: break;
        }
    }
    const RectOffset& padding = style.m_Offsets[kGUIStylePadding];
    const float horizontal = static_cast<float>(padding.m_Left + padding.m_Right);
    minWidth += horizontal;
    maxWidth += horizontal;
}

int32_t GetGUIStyleNumCharactersThatFitWithinWidth(const GUIStyle& style, const UTF16String& text, float width)
{
    const RectOffset& padding = style.m_Offsets[kGUIStylePadding];
    width -= static_cast<float>(padding.m_Left + padding.m_Right);
    const TextRenderingModuleInterface* service = GetTextRenderingInterface();
    if (service == nullptr || service->GetNumCharactersThatFit == nullptr)
        return 0;
    Font* font = GetGUIStyleCurrentFont(style);
    if (font == nullptr)
        return 0;
    return service->GetNumCharactersThatFit(*font, text, style.m_FontSize, style.m_FontStyle, width);
}
} // namespace morix
