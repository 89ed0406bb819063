/*
 * Turns a string into finished UI quads, line records and cursor slots for one rectangle. Populate
 * converts the settings into layout limits, lets TextLayout write straight into the vertex array,
 * and repeats that at other sizes while a best-fit search runs. The last pass supplies the result:
 * its bounds give one offset, applied to vertices, lines and cursors alike while y is flipped
 * upward. The array must not be resized while a layout still writes to it.
 */
#include "Modules/TextRendering/Generators/TextGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

#include "Foundation/Strings/UTF16String.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontRecord.h"

namespace morix
{
namespace
{
constexpr int32_t kMaxSize = 500;

// Rounds the scaled size down and caps it at kMaxSize: 15 at scale 1.5 gives 22. Negative sizes
// pass through.
int32_t ScaledSize(int32_t size, float scale)
{
    const float scaled = std::floor(static_cast<float>(size) * scale);
    // Sizes beyond the int range (or NaN) saturate before the cap.
    if (!(scaled > -2147483648.0f))
        return std::numeric_limits<int32_t>::min();
    return std::min(scaled >= 2147483648.0f ? kMaxSize : static_cast<int32_t>(scaled), kMaxSize);
}
} // namespace

// Anchors 0 to 8 run row by row from the top left. Only y reads the bounds, because the lines are
// already aligned around x = 0. For a 100 by 50 rectangle, a block with y 0 and height 20, anchor
// 4 and a centred pivot, x is 50 - 50 = 0 and y is 15 - 25 = -10.
Vector3f ComputeAnchoredTextOffset(const Vector2f& size, const Rectf& bounds, int32_t anchor, const Vector2f& pivot, bool round)
{
    const float w = size.x;
    const float h = size.y;
    float x = 0.0f;
    if (anchor == 2 || anchor == 5 || anchor == 8)
        x = w;
    else if (anchor == 1 || anchor == 4 || anchor == 7)
        x = w / 2.0f;
    x -= pivot.x * w;
    float y = 0.0f;
    if (anchor >= 0 && anchor <= 2)
        y = -bounds.y;
    else if (anchor >= 3 && anchor <= 5)
        y = (h - bounds.height) / 2.0f - bounds.y;
    else if (anchor >= 6 && anchor <= 8)
        y = h - (bounds.y + bounds.height);
    y -= (1.0f - pivot.y) * h;
    if (round)
    {
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector3f(x, y, 0.0f);
}

void TextGenerator::Populate(const String& text, FontRecord* font, const TextGeneratorSettings& settings, int32_t* errors)
{
    if (errors != nullptr)
        *errors = 0;
    // Lowered before the font test, so a call without a font leaves the earlier arrays in place
    // but IsValid answers false.
    m_Valid = false;
    if (font == nullptr)
    {
        if (errors != nullptr)
            *errors |= kTextGeneratorNoFont;
        return;
    }
    const int32_t minimumSetting = settings.minSize;
    const int32_t maximumSetting = std::max(settings.maxSize, settings.minSize);
    const int32_t anchor = settings.anchor;
    const int32_t alignment = anchor == 1 || anchor == 4 || anchor == 7 ? 1 : anchor == 2 || anchor == 5 || anchor == 8 ? 2 : 0;
    // The small addition keeps a line that exactly fills the extents from wrapping through
    // rounding. It also makes a zero width positive, and TextLayout wraps only at a positive
    // limit.
    const float width = settings.extents.x * settings.scaleFactor + 0.0001f;
    const float height = settings.extents.y * settings.scaleFactor + 0.0001f;
    const float widthLimit = settings.horizontalOverflow == 1 ? FLT_MAX : width;
    const float heightLimit = settings.verticalOverflow == 1 ? FLT_MAX : height;
    const bool bestFit = settings.bestFit && !(settings.horizontalOverflow == 1 && settings.verticalOverflow == 1);

    int32_t fontSize = settings.fontSize;
    if (fontSize == 0 && font->IsDynamic())
        fontSize = font->GetFont().m_FontSize;
    const int32_t size = ScaledSize(fontSize, settings.scaleFactor);
    const int32_t minimum = ScaledSize(minimumSetting, settings.scaleFactor);
    const int32_t maximum = ScaledSize(maximumSetting, settings.scaleFactor);
    // std::clamp needs ordered bounds, and a negative scale factor would swap the two.
    const int32_t chosen = bestFit ? std::clamp(size, std::min(minimum, maximum), std::max(minimum, maximum)) : size;

    UTF16String units(text.c_str(), kMemUTF16String);
    m_TrialSizes.clear();
    int32_t current = chosen;
    int32_t lo = minimum;
    int32_t hi = maximum;
    std::unique_ptr<TextLayout> layout;
    for (;;)
    {
        const size_t needed = 4 * text.length() + 4;
        if (m_Vertices.size() < needed)
        {
            const size_t from = m_Vertices.size();
            m_Vertices.resize_uninitialized(needed);
            for (size_t i = from; i < needed; ++i)
                m_Vertices[i] = UIVertex();
        }
        TextLayoutSettings layoutSettings;
        layoutSettings.color = settings.color;
        layoutSettings.fontSize = chosen;
        layoutSettings.extents = Vector2f(widthLimit, heightLimit);
        layoutSettings.scaleFactor = settings.scaleFactor;
        layoutSettings.lineSpacing = settings.lineSpacing;
        layoutSettings.pixelsPerUnit = 1.0f;
        // The trial size travels as a ratio so that sizes in rich-text tags scale with it: chosen
        // 20 and current 30 give 1.5, and a tag of size 10 becomes 15 at scale factor 1.
        layoutSettings.sizeRatio = chosen != 0 ? static_cast<float>(current) / static_cast<float>(chosen) : 1.0f;
        layoutSettings.richText = settings.richText;
        layoutSettings.style = settings.style;
        layoutSettings.alignment = alignment;
        layoutSettings.tabSize = 4;
        layoutSettings.pixelCorrect = true;
        layoutSettings.generateOutOfBounds = settings.generateOutOfBounds;
        layoutSettings.alignByGeometry = settings.alignByGeometry;
        layout = std::make_unique<TextLayout>(units, *font, layoutSettings, m_Vertices.data(), m_Vertices.size());
        m_TrialSizes.push_back(current);
        layout->Prepare();
        const bool fits = layout->Layout(errors);
        // Tested after the layout, so the vertices kept belong to the size the search ended on,
        // even when that is the minimum and it does not fit.
        if (hi <= lo || !bestFit)
            break;
        if (fits)
            lo = current;
        else
            hi = current - 1;
        // Rounds up so that two neighbouring sizes still make progress. With 28 fitting and 29
        // open the next trial is (28 + 1 + 29) / 2 = 29, where rounding down would try 28 for
        // ever.
        current = (lo + 1 + hi) / 2;
    }

    m_FontSizeUsedForBestFit = current;
    const Rectf bounds = layout->ComputeBounds();
    m_RectWidth = settings.horizontalOverflow == 1 && settings.updateBounds ? bounds.width : width;
    m_RectHeight = settings.verticalOverflow == 1 && settings.updateBounds ? bounds.height : height;
    const Vector3f offset = ComputeAnchoredTextOffset(Vector2f(m_RectWidth, m_RectHeight), bounds, anchor, settings.pivot, true);
    const size_t written = std::min(layout->GetVertexCount(), m_Vertices.size());
    for (size_t i = 0; i < written; ++i)
    {
        Vector3f& position = m_Vertices[i].position;
        // The layout counts y downward, so the offset is added in that direction before the sign
        // turns.
        position = Vector3f(position.x + offset.x, -(position.y + offset.y), position.z + offset.z);
    }
    const dynamic_array<TextLineInfo>& lines = layout->GetLines();
    m_Lines.resize_uninitialized(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        m_Lines[i] = UILineInfo{lines[i].firstCharacter, lines[i].height, -(lines[i].top + offset.y), lines[i].leading};
    const dynamic_array<Vector2f>& cursors = layout->GetCursorPositions();
    const dynamic_array<float>& advances = layout->GetAdvances();
    m_Characters.resize_uninitialized(cursors.size());
    for (size_t i = 0; i < cursors.size(); ++i)
        m_Characters[i] = UICharInfo{Vector2f(cursors[i].x + offset.x, -(cursors[i].y + offset.y)), i < advances.size() ? advances[i] : 0.0f};
    m_VertexCount = static_cast<int32_t>(written);
    m_Vertices.resize_uninitialized(written);
    m_Valid = true;
}
} // namespace morix
