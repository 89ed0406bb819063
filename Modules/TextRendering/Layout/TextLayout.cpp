/*
 * Places a text character by character into fixed slots: character k owns vertices 4k to 4k + 3
 * and entry k of the cursor, advance and size arrays, and one extra slot closes the last line. The
 * calls go constructor, Prepare, Layout, then the getters. Prepare resolves the tags and requests
 * the glyphs; Layout moves a pen along the line, y downward. Slots are first placed at the old pen
 * height; when a line ends, AlignLine shifts it sideways and FinishLine drops it to its baseline.
 * A wrap carries the unfinished word to the next line.
 */
#include "Modules/TextRendering/Layout/TextLayout.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Utilities/TestFaults.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Markup/TextTagParser.h"

namespace morix
{
namespace
{
constexpr uint16_t kLineEnd = 10;
constexpr uint16_t kSpace = 32;
constexpr uint16_t kTab = 9;

// Truncation toward zero of a float into the int32 range.
int32_t TruncateToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}
} // namespace

// The output array is borrowed: it has to stay in place, at least outputSize vertices long, until
// the layout is done.
TextLayout::TextLayout(const UTF16String& text, FontRecord& font, const TextLayoutSettings& settings, UIVertex* output, size_t outputSize)
    : m_Text(text, kMemUTF16String)
    , m_Font(&font)
    , m_Settings(settings)
    , m_Output(output)
    , m_OutputSize(outputSize)
    , m_Tags(kMemTempAlloc)
    , m_Formats(kMemTempAlloc)
    , m_CursorPositions(kMemTempAlloc)
    , m_Advances(kMemTempAlloc)
    , m_Sizes(kMemTempAlloc)
    , m_Lines(kMemTempAlloc)
{
    for (dynamic_array<uint16_t>& list : m_Indices)
        list.SetLabel(kMemTempAlloc);
    // Snapping divides by the grid: a grid that is not a positive number counts as 1.
    m_Grid = std::isfinite(settings.pixelsPerUnit) && settings.pixelsPerUnit > 0.0f ? settings.pixelsPerUnit : 1.0f;
    m_FontSize = font.GetFont().m_FontSize;
    const int32_t size = settings.fontSize != 0 ? settings.fontSize : m_FontSize;
    m_LayoutSize = TruncateToInt(std::floor(static_cast<double>(size) * settings.sizeRatio + 0.5));
    TextFormat bottom;
    bottom.style = settings.style;
    bottom.color = settings.color;
    bottom.size = m_LayoutSize;
    bottom.material = 0;
    m_Formats.push_back(bottom);
}

// Rounds to the nearest step of 1 / m_Grid: with a grid of 2, 1.3 becomes floor(2.6 + 0.5) / 2 =
// 1.5.
float TextLayout::Snap(float v) const
{
    if (!m_Settings.pixelCorrect)
        return v;
    return std::floor(v * m_Grid + 0.5f) / m_Grid;
}

// Converts a metric given at the font's own size: an ascent of 12 at size 16 is 24 at size 32. A
// zero size on either side leaves it unscaled, which also avoids a division by zero.
float TextLayout::AtSize(float v, int32_t size) const
{
    if (m_FontSize == 0 || size == 0)
        return v;
    return v * static_cast<float>(std::min(size, kMaxFontSize)) / static_cast<float>(m_FontSize);
}

bool TextLayout::Prepare()
{
    if (m_Settings.richText)
        ParseTextTags(m_Text, m_Tags);
    m_MaterialCount = 1;
    for (TextTag& tag : m_Tags)
    {
        if ((tag.flags & kTextTagSize) != 0)
        {
            // An explicit size follows the scale factor and the best-fit ratio: 20 with factor 2
            // and ratio 0.75 becomes 30. The result replaces the tag's size, which ApplyTag reads
            // later.
            if (tag.size == 0)
                tag.size = TruncateToInt(static_cast<double>(m_LayoutSize) * m_Settings.scaleFactor);
            else
                tag.size = TruncateToInt(static_cast<double>(tag.size) * m_Settings.scaleFactor * m_Settings.sizeRatio);
        }
        if ((tag.flags & (kTextTagMaterial | kTextTagQuad)) != 0)
        {
            // The unsigned cast turns negative numbers into ones above 7, so they also fall back
            // to material 0.
            if (static_cast<uint32_t>(tag.material) > 7u)
            {
                MORIX_LOG_WARNING("Only %d materials are allowed per TextMesh.", kTextMaxMaterials);
                tag.material = 0;
            }
            m_MaterialCount = std::max(m_MaterialCount, tag.material + 1);
        }
    }
    // The font may rebuild its texture and tell scripts, which must not destroy objects now.
    const ObjectCallbackRestrictions previous = GetObjectCallbackRestrictions();
    SetObjectCallbackRestrictions(previous | kObjectCallbackRestrictDestroyImmediate);
    const uint16_t space = kSpace;
    const FontStyle style = static_cast<FontStyle>(m_Settings.style);
    // The glyphs are requested before the first quad is written, because Layout copies texture
    // coordinates into the vertices and a texture rebuilt midway would leave the earlier ones
    // stale. The space has its own request, since tab stops need its advance even in a text
    // without one.
    m_Font->RequestCharacters(&space, 1, m_LayoutSize, style, nullptr, m_Grid);
    m_Font->RequestCharacters(m_Text.GetUnits(), m_Text.GetLength(), m_LayoutSize, style, &m_Tags, m_Grid);
    SetObjectCallbackRestrictions(previous);

    m_SpaceAdvance = m_Font->GetCharacterAdvance(kSpace, m_LayoutSize, style, nullptr, m_Grid);
    if (m_SpaceAdvance == 0.0f)
        m_SpaceAdvance = 4.0f;
    m_SmallestY = FLT_MAX;
    m_LargestY = 0.0f;
    m_PreviousDescent = 0.0f;
    m_Pen = Vector3f(0.0f, 0.0f, 0.0f);
    m_TabWidth = TruncateToInt(static_cast<double>(m_Settings.tabSize) * m_SpaceAdvance);
    // Four vertices are set aside for the end slot, so 16 vertices leave room for 3 characters.
    const int64_t fits = m_OutputSize >= 4 ? static_cast<int64_t>((m_OutputSize - 4) / 4) : 0;
    m_CharacterCount = static_cast<int32_t>(std::min<int64_t>(m_Text.GetLength(), fits));
    // Quad indices have 16 bits, so 4n + 4 may reach 65535 at most, which allows 16382 characters.
    if (4 * int64_t(m_CharacterCount) + 4 > 65535)
    {
        MORIX_LOG_ERROR("String too long for TextMeshGenerator. Cutting off characters.");
        m_CharacterCount = kTextMaxCharacters;
    }
    // Without room for even the end slot nothing can be written.
    if (m_OutputSize < 4)
        m_CharacterCount = -1;
    // With a count of -1 this is 0 slots, and the loop in Layout does not run at all.
    const size_t slots = static_cast<size_t>(m_CharacterCount + 1);
    m_CursorPositions.resize_initialized(slots, Vector2f(0.0f, 0.0f));
    m_Advances.resize_initialized(slots, 0.0f);
    m_Sizes.resize_initialized(slots, 0.0f);
    if (m_MaterialCount == 1 && m_CharacterCount > 0)
        m_Indices[0].reserve(6 * static_cast<size_t>(m_CharacterCount));
    // The requests above may have added entries: lookups of the run start afresh.
    for (GlyphMemo& memo : m_GlyphMemo)
        memo.filled = false;
    m_AtlasWidth = -1;
    m_AscentSize = -1;
    m_Fitted = true;
    m_Write = 0;
    return true;
}

// An opening tag pushes a full copy of the current format with its own changes, so a closing tag
// restores everything by popping one entry. Bold inside italic gives style 3. A closing tag
// without an opening one leaves the base format alone.
void TextLayout::ApplyTag(const TextTag& tag)
{
    if ((tag.flags & kTextTagClosing) != 0)
    {
        if (m_Formats.size() > 1)
            m_Formats.pop_back();
        return;
    }
    TextFormat entry = Top();
    if ((tag.flags & kTextTagBold) != 0)
        entry.style |= 1;
    if ((tag.flags & kTextTagItalic) != 0)
        entry.style |= 2;
    if ((tag.flags & kTextTagColor) != 0)
        entry.color = tag.color;
    if ((tag.flags & kTextTagSize) != 0)
        entry.size = tag.size;
    if ((tag.flags & kTextTagMaterial) != 0)
        entry.material = tag.material;
    m_Formats.push_back(entry);
}

// Returns false when a line passed the height limit or a word had to be broken, which the best-fit
// search in TextGenerator reads as too large.
bool TextLayout::Layout(int32_t* errors)
{
    const int32_t n = m_CharacterCount;
    for (m_K = 0; m_K <= n;)
    {
        // A text cut short keeps the tags of its characters only: the end slot stays a line end.
        while (m_NextTag < m_Tags.size() && m_Tags[m_NextTag].start <= m_K && m_Tags[m_NextTag].start < n)
        {
            const TextTag& tag = m_Tags[m_NextTag];
            // Taken before EmitImageQuad, which advances m_K by one; the remaining characters of
            // the tag then get empty slots without width, so slot numbers stay equal to text
            // positions.
            const int32_t end = m_K + tag.length;
            ApplyTag(tag);
            if ((tag.flags & (kTextTagQuad | kTextTagClosing)) == kTextTagQuad && !EmitImageQuad(tag))
                return false;
            while (m_K < end && m_K < n)
            {
                PlaceDegenerate(m_K, m_Pen.x, m_Pen.x);
                m_CursorPositions[m_K] = Vector2f(m_Pen.x, m_Pen.y);
                m_Advances[m_K] = 0.0f;
                m_Sizes[m_K] = 0.0f;
                ++m_K;
            }
            ++m_NextTag;
        }
        if (m_K > n)
            break;
        const TextFormat& f = Top();
        m_Sizes[m_K] = static_cast<float>(f.size);
        // The end slot acts as a line end, so the last line is finished like the others, even in
        // an empty text.
        const uint16_t c = m_K < n ? m_Text.GetUnits()[m_K] : kLineEnd;
        if (f.size != m_AscentSize)
        {
            m_AscentSize = f.size;
            m_AscentAtSize = Snap(AtSize(m_Font->m_Ascent, f.size));
        }
        m_CursorPositions[m_K] = Vector2f(m_Pen.x, m_Pen.y - m_AscentAtSize);
        bool ok = true;
        if (c == kLineEnd)
            ok = EmitNewLine();
        else if (c == kSpace)
            EmitSpace();
        else if (c == kTab)
            ok = EmitTab();
        else
            ok = EmitGlyph(c, errors);
        if (!ok)
            return false;
        ++m_K;
    }
    return m_Fitted;
}

// A quad without area keeps the slot's place in the arrays. It gets no indices, so nothing is
// drawn, but x0 and x1 still matter: AlignLine may measure corners 0 and 1.
void TextLayout::PlaceDegenerate(int32_t k, float x0, float x1)
{
    UIVertex* v = Slot(k);
    v[0].position = Vector3f(x0, m_Pen.y, m_Pen.z);
    v[1].position = Vector3f(x1, m_Pen.y, m_Pen.z);
    v[2].position = Vector3f(x1, m_Pen.y, m_Pen.z);
    v[3].position = Vector3f(x0, m_Pen.y, m_Pen.z);
    m_Write = 4 * static_cast<size_t>(k) + 4;
}

// Two triangles, 1-2-0 and 2-3-0: slot 2 has base 8 and adds 9, 10, 8, 10, 11, 8. The cut in
// Prepare keeps 4 * k + 3 inside 16 bits.
inline void TextLayout::AppendQuadIndices(int32_t k, int32_t material)
{
    dynamic_array<uint16_t>& list = m_Indices[static_cast<uint32_t>(material) & 7u];
    const uint16_t base = static_cast<uint16_t>(4 * k);
    // Written in place: a ranged insert of six indices costs more than the quad it closes.
    const size_t at = list.size();
    list.resize_uninitialized(at + 6);
    if (list.size() != at + 6)
        return;
    uint16_t* out = list.data() + at;
    out[0] = static_cast<uint16_t>(base + 1);
    out[1] = static_cast<uint16_t>(base + 2);
    out[2] = base;
    out[3] = static_cast<uint16_t>(base + 2);
    out[4] = static_cast<uint16_t>(base + 3);
    out[5] = base;
}

bool TextLayout::EmitImageQuad(const TextTag& tag)
{
    const TextFormat& f = Top();
    const int32_t k = m_K;
    float h = Snap(static_cast<float>(f.size));
    if (h == 0.0f)
        h = Snap(m_FontSize != 0 ? static_cast<float>(m_FontSize) : m_Font->m_Ascent);
    // A rectangle without height has no width-to-height ratio: the quad gets no width.
    const float ratio = tag.quadHeight != 0.0f ? tag.quadWidth / tag.quadHeight : 0.0f;
    // The format's size fixes the height and the rectangle's ratio the width: 0.5 by 0.25 at size
    // 20 is 40 wide.
    const float w = std::isfinite(ratio) ? Snap(ratio * h) : 0.0f;
    const float px = m_Pen.x;
    const float py = m_Pen.y;
    const float pz = m_Pen.z;
    const float rx = tag.quadX;
    const float ry = tag.quadY;
    UIVertex* v = Slot(k);
    v[0].position = Vector3f(px, py - h, pz);
    v[0].uv0 = Vector2f(rx, ry + tag.quadHeight);
    v[1].position = Vector3f(px + w, py - h, pz);
    v[1].uv0 = Vector2f(rx + tag.quadWidth, ry + tag.quadHeight);
    v[2].position = Vector3f(px + w, py, pz);
    v[2].uv0 = Vector2f(rx + tag.quadWidth, ry);
    v[3].position = Vector3f(px, py, pz);
    v[3].uv0 = Vector2f(rx, ry);
    for (int i = 0; i < 4; ++i)
        v[i].color = f.color;
    m_Write = 4 * static_cast<size_t>(k) + 4;
    AppendQuadIndices(k, f.material);
    m_CursorPositions[k] = Vector2f(px, py);
    m_Advances[k] = w;
    m_Sizes[k] = h;
    if (m_WordPending > 0)
    {
        m_WordStartX = m_Pen.x;
        m_WordPending = 0;
        m_WordStart = k;
    }
    // The slot is written before this test because WrapLine moves the word's slots up to and
    // including m_K; the pen and m_K advance only afterwards.
    if (m_Settings.extents.x > 0.0f && m_Settings.extents.x < m_Pen.x + w && !WrapLine())
        return false;
    // Keeps the next glyph from kerning against the character before the image.
    m_PreviousCharacter = 0;
    ++m_K;
    m_WordWidth += w;
    m_Pen.x += w;
    m_LineWidth += w;
    return true;
}

bool TextLayout::EmitGlyph(uint16_t c, int32_t* errors)
{
    const TextFormat& f = Top();
    const int32_t k = m_K;
    const FontStyle style = static_cast<FontStyle>(f.style);
    Rectf vert;
    Rectf uv;
    bool flipped = false;
    const CharacterInfo* glyph = LookUpGlyph(c, f.size, style, errors);
    if (glyph != nullptr)
    {
        vert = glyph->vert;
        uv = glyph->uv;
        flipped = glyph->flipped;
    }
    float a = Snap(glyph != nullptr ? glyph->advance * m_Font->m_Tracking : 0.0f);
    if (TestFaultTakesEffect(kTestFaultGlyphAdvanceWider))
        a = Snap(a + 1.0f);
    m_Advances[k] = a;
    // A glyph without width gets its advance as width and no height, so a geometric alignment can
    // still measure it.
    if (vert.width == 0.0f)
    {
        vert.width = a;
        vert.height = 0.0f;
    }
    float left = Snap(vert.x);
    float right = Snap(vert.x + vert.width);
    // Glyph rectangles count y upward and the layout downward: y 12 with height -14 gives top -12
    // and bottom 2.
    float top = Snap(-vert.y);
    float bottom = Snap(-(vert.y + vert.height));
    const dynamic_array<KerningPair>& pairs = m_Font->m_KerningValues;
    if (!pairs.empty() && m_PreviousCharacter != -1)
    {
        const KerningPair key{static_cast<uint16_t>(m_PreviousCharacter), c, 0.0f};
        // The search needs the pairs sorted by left and then right character.
        const KerningPair* found = std::lower_bound(pairs.begin(), pairs.end(), key, [](const KerningPair& a, const KerningPair& b) {
            return a.left != b.left ? a.left < b.left : a.right < b.right;
        });
        if (found != pairs.end() && found->left == key.left && found->right == key.right)
        {
            float g = found->value;
            // Kerning values are given at the font's own size: -1 at size 16 becomes -2 at 32.
            if (m_LayoutSize != 0 && f.size != 0 && m_FontSize != 0)
                g *= static_cast<float>(f.size) / static_cast<float>(m_FontSize);
            g = Snap(g);
            m_Pen.x += g;
            m_LineWidth += g;
            m_WordWidth += g;
        }
    }
    // Without padding, both the quad and its texture rectangle grow by half a pixel on each side,
    // so they still match. In a texture 256 wide, uv.x moves by 1/512 and the width gains 1/256; a
    // mirrored rectangle grows in its own direction.
    if (m_Font->m_CharacterPadding == 0)
    {
        if (m_AtlasWidth < 0)
        {
            const Texture* texture = PPtr<Texture>::FromInstanceID(m_Font->GetFont().GetTexture()).Get();
            m_AtlasWidth = texture != nullptr ? texture->GetDataWidth() : 0;
            m_AtlasHeight = texture != nullptr ? texture->GetDataHeight() : 0;
        }
        const int32_t width = m_AtlasWidth;
        const int32_t height = m_AtlasHeight;
        if (width > 0 && height > 0)
        {
            const float d = 0.5f / m_Grid;
            left -= d;
            right += d;
            top -= d;
            bottom += d;
            const float su = (uv.width >= 0.0f ? 1.0f : -1.0f) / static_cast<float>(width);
            uv.x -= su / 2.0f;
            uv.width += su;
            const float sv = (uv.height >= 0.0f ? 1.0f : -1.0f) / static_cast<float>(height);
            uv.y -= sv / 2.0f;
            uv.height += sv;
        }
    }
    const float px = m_Pen.x;
    const float py = m_Pen.y;
    const float pz = m_Pen.z;
    UIVertex* v = Slot(k);
    v[0].position = Vector3f(px + left, py + top, pz);
    v[1].position = Vector3f(px + right, py + top, pz);
    v[2].position = Vector3f(px + right, py + bottom, pz);
    v[3].position = Vector3f(px + left, py + bottom, pz);
    v[1].uv0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
    v[3].uv0 = Vector2f(uv.x, uv.y);
    // A flipped glyph lies in the texture with its axes exchanged: corners 1 and 3 keep their
    // coordinates while 0 and 2 trade places.
    if (!flipped)
    {
        v[0].uv0 = Vector2f(uv.x, uv.y + uv.height);
        v[2].uv0 = Vector2f(uv.x + uv.width, uv.y);
    }
    else
    {
        v[0].uv0 = Vector2f(uv.x + uv.width, uv.y);
        v[2].uv0 = Vector2f(uv.x, uv.y + uv.height);
    }
    for (int i = 0; i < 4; ++i)
        v[i].color = f.color;
    m_Write = 4 * static_cast<size_t>(k) + 4;
    AppendQuadIndices(k, f.material);
    if (m_WordPending > 0)
    {
        m_WordStartX = m_Pen.x;
        m_WordPending = 0;
        m_WordStart = k;
    }
    if (m_Settings.extents.x > 0.0f && m_Pen.x + a > m_Settings.extents.x && !WrapLine())
        return false;
    m_PreviousCharacter = c;
    m_WordWidth += a;
    m_Pen.x += a;
    m_LineWidth += a;
    return true;
}

// A small table indexed by the low bits of the code, which needs a power of two as slot count. The
// full key is compared, so characters sharing a slot only replace each other. Failed lookups are
// kept too, with their flags, so a hit reports the same errors as the first search.
inline const CharacterInfo* TextLayout::LookUpGlyph(uint16_t c, int32_t size, FontStyle style, int32_t* errors)
{
    GlyphMemo& memo = m_GlyphMemo[c & (kGlyphMemoSlots - 1)];
    if (!memo.filled || memo.code != c || memo.size != size || memo.style != style)
    {
        int32_t flags = 0;
        memo.info = m_Font->FindCharacter(c, size, style, &flags, m_Grid);
        memo.flags = flags;
        memo.size = size;
        memo.code = c;
        memo.style = style;
        memo.filled = true;
    }
    if (errors != nullptr)
        *errors |= memo.flags;
    return memo.info;
}

void TextLayout::EmitSpace()
{
    const TextFormat& f = Top();
    const CharacterInfo* glyph = LookUpGlyph(kSpace, f.size, static_cast<FontStyle>(f.style), nullptr);
    const float a = Snap(glyph != nullptr ? glyph->advance * m_Font->m_Tracking : 0.0f);
    m_Advances[m_K] = a;
    PlaceDegenerate(m_K, m_Pen.x, m_Pen.x + a);
    // Only the first blank of a run marks the content's end, so AlignLine leaves trailing spaces
    // of a wrapped line out of the measure. A space does not wrap by itself; the next glyph does.
    if (m_WordPending++ == 0)
        m_LineContentEnd = m_K - 1;
    m_WordWidth = 0.0f;
    m_LineWidth += a;
    m_Pen.x += a;
}

bool TextLayout::EmitTab()
{
    // A tab narrower than a unit has no stops to move to: it advances as a space does.
    if (m_TabWidth < 1)
    {
        EmitSpace();
        return true;
    }
    if (m_WordPending++ == 0)
        m_LineContentEnd = m_K;
    // The next stop strictly beyond the pen: with a tab width of 16, x 10 goes to 16 and x 16 to
    // 32.
    const double j = std::floor(static_cast<double>(m_Pen.x) / m_TabWidth) + 1.0;
    const float unsnapped = static_cast<float>(static_cast<double>(m_TabWidth) * j);
    const float stop = Snap(unsnapped);
    m_Advances[m_K] = stop - m_Pen.x;
    m_Pen.x = stop;
    m_LineWidth = stop;
    PlaceDegenerate(m_K, m_Pen.x, m_Pen.x);
    m_WordWidth = 0.0f;
    if (m_Settings.extents.x > 0.0f && unsnapped > m_Settings.extents.x)
        return WrapLine();
    return true;
}

bool TextLayout::EmitNewLine()
{
    const int32_t k = m_K;
    PlaceDegenerate(k, m_Pen.x, m_Pen.x);
    m_Advances[k] = 0.0f;
    // An empty line has nothing to measure. Otherwise the line end's own slot is moved along but
    // not measured.
    if (m_LineStart <= k - 1)
        AlignLine(m_LineStart, k - 1, k);
    m_WidestLine = std::max(m_WidestLine, m_LineWidth);
    float offset = 0.0f;
    if (!FinishLine(m_LineStart, k + 1, offset))
        return false;
    m_Pen.x = 0.0f;
    m_LineWidth = 0.0f;
    m_WordPending = 0;
    m_WordStart = k + 1;
    m_LineStart = k + 1;
    m_LineContentEnd = k + 1;
    return true;
}

// Breaks the line before the current word. FinishLine takes the slots up to that word; the word's
// own, up to and including m_K, then move left by its start and down by the same offset. With a
// word starting at 50, a glyph at 62 lands at 12 on the new line.
bool TextLayout::WrapLine()
{
    const int32_t k = m_K;
    // One word longer than the whole line is broken at the current slot instead, and m_Fitted then
    // tells the best-fit search to try a smaller size.
    if (m_WordStart == m_LineStart)
    {
        m_WordWidth = 0.0f;
        m_WordStartX = m_Pen.x;
        m_Fitted = false;
        m_WordStart = k;
        m_LineContentEnd = k - 1;
    }
    if (m_LineStart <= m_LineContentEnd)
        AlignLine(m_LineStart, m_LineContentEnd, m_WordStart - 1);
    m_WidestLine = std::max(m_WidestLine, m_WordStartX);
    float offset = 0.0f;
    if (!FinishLine(m_LineStart, m_WordStart, offset))
        return false;
    MoveSlots(m_WordStart, k, -m_WordStartX, offset);
    m_Pen.x -= m_WordStartX;
    m_WordStartX = 0.0f;
    m_LineStart = m_WordStart;
    m_LineContentEnd = m_WordStart;
    // The current glyph is not counted yet; the caller adds its advance after the wrap.
    m_LineWidth = m_WordWidth;
    return true;
}

// Both ends are inclusive, and an end below the start moves nothing. Vertices and cursors have to
// move together, or cursor lookups would not match the drawn glyphs.
void TextLayout::MoveSlots(int32_t first, int32_t last, float dx, float dy)
{
    for (int32_t i = std::max(first, 0); i <= last; ++i)
    {
        UIVertex* v = Slot(i);
        for (int corner = 0; corner < 4; ++corner)
        {
            v[corner].position.x += dx;
            v[corner].position.y += dy;
        }
        m_CursorPositions[i].x += dx;
        m_CursorPositions[i].y += dy;
    }
}

// Shifts the slots so that the measured span starts at, is centred on or ends at x = 0, by
// alignment. A span from 0 to 80 moves by 0, -40 or -80. Slots after lastMeasured up to lastMoved
// only follow.
void TextLayout::AlignLine(int32_t first, int32_t lastMeasured, int32_t lastMoved)
{
    float left = 0.0f;
    float right = 0.0f;
    if (m_Settings.alignByGeometry)
    {
        left = Slot(first)[0].position.x;
        right = Slot(lastMeasured)[1].position.x;
    }
    else
    {
        left = m_CursorPositions[first].x;
        right = m_CursorPositions[lastMeasured].x + m_Advances[lastMeasured];
    }
    float d = 0.0f;
    switch (m_Settings.alignment)
    {
        case 0: d = Snap(left); break;
        case 1: d = Snap((left + right) / 2.0f); break;
        case 2: d = Snap(right); break;
        default: return;
    }
    // Adding -0 changes no coordinate (not even a zero's sign): a line already in place is left.
    if (d == 0.0f && !std::signbit(d))
        return;
    MoveSlots(first, lastMoved, -d, 0.0f);
}

// Brings the slots from first up to, not including, end down to their baseline and records the
// line; the largest size in it sets its metrics.
bool TextLayout::FinishLine(int32_t first, int32_t end, float& offset)
{
    float largest = 0.0f;
    // Without tags every slot holds the layout's size: the line's largest is that size.
    if (m_Tags.empty())
        largest = first < end ? std::max(largest, static_cast<float>(m_LayoutSize)) : 0.0f;
    else
        for (int32_t i = first; i < end; ++i)
            largest = std::max(largest, m_Sizes[i]);
    const int32_t m = first < end ? TruncateToInt(largest) : 0;
    const float a = Snap(AtSize(m_Font->m_Ascent, m));
    const float d = Snap(AtSize(m_Font->m_Descent, m));
    const float lineHeight = AtSize(m_Font->GetFont().m_LineSpacing, m);
    const float leading = Snap(lineHeight) - (a - d);
    // The first line drops by its ascent alone, so its top is at 0. Later ones add the gap: with
    // ascent 12, descent -4 and line height 18, leading is 2 and the step 12 + 4 + 2 = 18, or 27
    // at line spacing 1.5.
    offset = Snap(m_Lines.empty() ? a : (a - m_PreviousDescent + leading) * m_Settings.lineSpacing);
    MoveSlots(first, end - 1, 0.0f, offset);
    m_Pen.y += offset;
    const float bottom = m_Pen.y - d;
    if (bottom > m_Settings.extents.y)
    {
        m_Fitted = false;
        if (!m_Settings.generateOutOfBounds)
        {
            // The line that passes the limit is dropped whole: the vertex count and slot arrays
            // are cut back to its first slot, and it gets no line record.
            m_Write = 4 * static_cast<size_t>(first);
            m_CursorPositions.resize_uninitialized(static_cast<size_t>(first));
            m_Advances.resize_uninitialized(static_cast<size_t>(first));
            m_Sizes.resize_uninitialized(static_cast<size_t>(first));
            return false;
        }
    }
    if (!m_Settings.alignByGeometry)
    {
        float top = m_Pen.y - a;
        if (m_Font->m_UseLegacyBoundsCalculation)
            top -= leading;
        m_SmallestY = std::min(m_SmallestY, top);
        m_LargestY = std::max(m_LargestY, bottom);
    }
    else
    {
        for (int32_t i = first; i < end; ++i)
        {
            const UIVertex* v = Slot(i);
            for (int corner = 0; corner < 4; ++corner)
            {
                m_SmallestY = std::min(m_SmallestY, v[corner].position.y);
                m_LargestY = std::max(m_LargestY, v[corner].position.y);
            }
        }
    }
    m_PreviousDescent = d;
    TextLineInfo line;
    line.firstCharacter = m_LineStart;
    line.height = TruncateToInt(lineHeight);
    line.top = m_Pen.y - a;
    line.leading = leading;
    m_Lines.push_back(line);
    return true;
}

// The x range follows the way AlignLine moved the lines: width 80 gives 0 to 80, -40 to 40 or -80
// to 0. Both ends of y are snapped before the height is taken, so the lower edge stays on the
// grid.
Rectf TextLayout::ComputeBounds() const
{
    const float y = Snap(m_SmallestY);
    const float height = Snap(m_LargestY) - y;
    const float w = m_WidestLine;
    switch (m_Settings.alignment)
    {
        case 0: return Rectf(0.0f, y, Snap(w), height);
        case 1: return Rectf(-Snap(w / 2.0f), y, Snap(w), height);
        case 2:
        {
            const float width = Snap(w);
            return Rectf(-width, y, std::fabs(width), height);
        }
        default: return Rectf(0.0f, y, 0.0f, height);
    }
}
} // namespace morix
