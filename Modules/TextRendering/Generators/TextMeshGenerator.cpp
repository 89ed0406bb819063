/*
 * Lays texts out into meshes and keeps them in a cache keyed by font, text and settings. Get first
 * normalises the request, then searches the list in order and stamps a hit with the current frame;
 * a miss builds a generator, whose Generate runs TextLayout over temporary vertices and copies the
 * result into the mesh. The cursor functions later answer from the stored slot positions without a
 * new layout. The cache owns its generators, so a pointer from Get lasts only until CollectUnused
 * or ClearCache deletes it.
 */
#include "Modules/TextRendering/Generators/TextMeshGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshMessages.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Layout/TextLayout.h"
#include "Modules/TextRendering/Layout/TextPlacement.h"

namespace morix
{
namespace
{
dynamic_array<TextMeshGenerator*>* s_Cache = nullptr;

// Hidden and never saved.
constexpr uint32_t kGeneratedMeshHideFlags = 61;
constexpr int32_t kUnusedFrames = 6;

// Creates the list on first use, so a call before the start-up function or after the clean-up
// still finds one.
dynamic_array<TextMeshGenerator*>& Cache()
{
    if (s_Cache == nullptr)
        s_Cache = MORIX_NEW(dynamic_array<TextMeshGenerator*>, kMemUtility, kMemUtility);
    return *s_Cache;
}

int32_t CurrentFrame()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Compares raw code units; the length test first keeps memcmp inside both buffers, and empty texts
// do not pass their pointers to it.
bool SameText(const UTF16String& a, const UTF16String& b)
{
    if (a.GetLength() != b.GetLength())
        return false;
    return a.GetLength() == 0 || std::memcmp(a.GetUnits(), b.GetUnits(), sizeof(uint16_t) * static_cast<size_t>(a.GetLength())) == 0;
}

Font* FontOf(InstanceID id) { return PPtr<Font>::FromInstanceID(id).Get(); }
} // namespace

uint32_t GetTextVertexChannels() { return kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskTexCoord0; }

TextMeshGenerator::TextMeshGenerator(const UTF16String& text, InstanceID fontID, const TextMeshSettings& settings)
    : m_Settings(settings)
    , m_Text(text, kMemUTF16String)
    , m_CursorPositions(kMemFont)
{
    font = fontID;
}

// The generator owns its mesh, so users must not keep it past the generator's life.
TextMeshGenerator::~TextMeshGenerator() { Object::Delete(mesh); }

// A request with anchor 9 accepts a generator of whatever anchor and alignment. A setting that
// changes the layout has to be compared here, or a request would get a text laid out for other
// values. The text comes last because it costs the most.
bool TextMeshGenerator::Matches(InstanceID fontID, const UTF16String& text, const TextMeshSettings& s) const
{
    const TextMeshSettings& m = m_Settings;
    if (font != fontID)
        return false;
    if (s.anchor != 9 && (m.anchor != s.anchor || m.alignment != s.alignment))
        return false;
    return m.wrapWidth == s.wrapWidth && m.tabSize == s.tabSize && m.lineSpacing == s.lineSpacing && m_Text.GetLength() == text.GetLength() &&
           m.fontSize == s.fontSize && m.pixelsPerUnit == s.pixelsPerUnit && m.fontStyle == s.fontStyle && m.richText == s.richText &&
           m.pixelCorrect == s.pixelCorrect && m.color == s.color && SameText(m_Text, text);
}

TextMeshGenerator* TextMeshGenerator::Get(const UTF16String& text, FontRecord* record, int32_t anchor, int32_t alignment, bool richText,
                                          bool pixelCorrect, float wrapWidth, float tabSize, float lineSpacing, float pixelsPerUnit,
                                          ColorRGBA32 color, int32_t fontSize, int32_t fontStyle)
{
    if (record == nullptr)
    {
        if (Font* fallback = GetDefaultFont())
            record = &fallback->GetRecord();
    }
    // Size and style overrides on a font that is not dynamic are zeroed before the lookup, so
    // requests for sizes 12 and 14 share one generator.
    bool overridden = false;
    if (record != nullptr && record->IsDynamic())
        fontSize = std::min(fontSize, kMaxFontSize);
    else if (fontSize != 0 || fontStyle != 0)
    {
        overridden = true;
        fontSize = 0;
        fontStyle = 0;
    }
    // Alignment 3 means the anchor's own column: anchor 5 gives 5 % 3 = 2, right-aligned.
    if (anchor >= 0 && anchor <= 8 && alignment == 3)
        alignment = anchor % 3;
    TextMeshSettings settings;
    settings.anchor = anchor;
    settings.pixelCorrect = pixelCorrect;
    settings.wrapWidth = wrapWidth;
    settings.alignment = alignment;
    settings.lineSpacing = lineSpacing;
    settings.tabSize = tabSize;
    settings.richText = richText;
    settings.fontSize = fontSize;
    settings.pixelsPerUnit = pixelsPerUnit;
    settings.fontStyle = fontStyle;
    settings.color = color;
    const InstanceID fontID = record != nullptr ? record->GetFont().GetInstanceID() : 0;
    const int32_t frame = CurrentFrame();
    for (TextMeshGenerator* cached : Cache())
    {
        if (cached->Matches(fontID, text, settings))
        {
            cached->m_LastUsedFrame = frame;
            return cached;
        }
    }
    // Reached on a miss only, so a cached text does not log again at each request.
    if (overridden && record != nullptr)
        MORIX_LOG_WARNING("Font size and style overrides are only supported for dynamic fonts.");
    // Has to follow the search, where 9 still stands for whatever anchor is cached.
    if (settings.anchor == 9)
        settings.anchor = 0;
    TextMeshGenerator* made = MORIX_NEW(TextMeshGenerator, kMemFont, text, fontID, settings);
    made->anchor = settings.anchor;
    made->Generate();
    made->m_LastUsedFrame = frame;
    // Listed only after Generate: laying out may rebuild the font texture, which empties the
    // cache, and a generator already in the list would be deleted while it is being built.
    Cache().push_back(made);
    return made;
}

void TextMeshGenerator::Generate()
{
    Font* fontObject = FontOf(font);
    if (fontObject == nullptr)
    {
        // No font at all: an empty block with its one end slot at the origin.
        m_CursorPositions.clear();
        m_CursorPositions.push_back(Vector2f(0.0f, 0.0f));
        return;
    }
    // Zero-filled: degenerate quads get positions only, and their colour and uv go to the mesh.
    const size_t vertexCount = 4 * static_cast<size_t>(m_Text.GetLength()) + 4;
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    vertices.resize_uninitialized(vertexCount);
    std::memset(static_cast<void*>(vertices.data()), 0, vertexCount * sizeof(UIVertex));

    TextLayoutSettings layoutSettings;
    layoutSettings.color = m_Settings.color;
    layoutSettings.fontSize = m_Settings.fontSize;
    // A wrap width of zero or less turns wrapping off, and with FLT_MAX as height no line of
    // finite height is dropped, so the result of Layout can be ignored.
    layoutSettings.extents = Vector2f(m_Settings.wrapWidth, FLT_MAX);
    layoutSettings.scaleFactor = 1.0f;
    layoutSettings.lineSpacing = m_Settings.lineSpacing;
    layoutSettings.pixelsPerUnit = m_Settings.pixelsPerUnit;
    layoutSettings.sizeRatio = 1.0f;
    layoutSettings.richText = m_Settings.richText;
    layoutSettings.style = static_cast<uint32_t>(m_Settings.fontStyle);
    layoutSettings.alignment = m_Settings.alignment;
    // Converting a float outside the int range is undefined, so such values become 0, and the
    // layout then treats a tab as a space.
    layoutSettings.tabSize = std::isfinite(m_Settings.tabSize) && std::fabs(m_Settings.tabSize) < 1e9f ? static_cast<int32_t>(m_Settings.tabSize) : 0;
    layoutSettings.pixelCorrect = m_Settings.pixelCorrect;
    layoutSettings.generateOutOfBounds = false;
    layoutSettings.alignByGeometry = false;
    TextLayout layout(m_Text, fontObject->GetRecord(), layoutSettings, vertices.data(), vertices.size());
    layout.Prepare();
    // Material 0's list holds every index of plain text: reserved once for the worst case.
    layout.GetMutableIndices(0).reserve(6 * static_cast<size_t>(std::max(layout.GetCharacterCount(), 0)));
    layout.Layout(nullptr);
    const Rectf bounds = layout.ComputeBounds();
    boundsX = bounds.x;
    boundsY = bounds.y;
    boundsWidth = bounds.width;
    boundsHeight = bounds.height;

    if (mesh == nullptr)
    {
        Object* made = ProduceObjectOfClass<Mesh>(kMemBaseObject, CreationMode::kRegister);
        mesh = made != nullptr ? static_cast<Mesh*>(Object::AssignNewInstanceID(made)) : nullptr;
        // Without a mesh the cursor list stays empty, and GetCursorPosition then answers with the
        // anchor origin.
        if (mesh == nullptr)
            return;
        mesh->Reset();
        mesh->AwakeFromLoad(kAwakeModeClone);
        mesh->SetHideFlags(static_cast<HideFlags>(kGeneratedMeshHideFlags));
    }
    else
        mesh->Clear(true);
    // 65532 is 4 * 16383: the 16382 characters that 16-bit indices allow, plus the end slot.
    const uint32_t written = static_cast<uint32_t>(std::min<size_t>(layout.GetVertexCount(), 65532));
    mesh->ResizeVertices(written, GetTextVertexChannels());
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    dynamic_array<Vector2f> uvs(kMemTempAlloc);
    positions.resize_uninitialized(written);
    colors.resize_uninitialized(written);
    uvs.resize_uninitialized(written);
    for (uint32_t i = 0; i < written; ++i)
    {
        positions[i] = vertices[i].position;
        colors[i] = vertices[i].color;
        uvs[i] = vertices[i].uv0;
    }
    if (written > 0)
    {
        mesh->SetVertices(positions.data(), written);
        mesh->SetColors32(colors.data(), written);
        mesh->SetUVVector2(0, uvs.data(), written);
    }
    const int32_t materials = layout.GetMaterialCount();
    // Sub-mesh i has to match material i, so materials without quads keep an empty sub-mesh.
    mesh->SetSubMeshCount(static_cast<uint32_t>(materials), false);
    for (int32_t i = 0; i < materials; ++i)
    {
        const dynamic_array<uint16_t>& indices = layout.GetIndices(i);
        if (!indices.empty())
            mesh->SetSubMeshIndices(indices.data(), static_cast<uint32_t>(indices.size()), static_cast<uint32_t>(i), kMeshTopologyTriangles,
                                    kMeshIndicesSource16Bit | kMeshIndicesKeepBounds, 0);
    }
    // Centre and half size: a block from x -40 with width 80 is centred at 0 and reaches 40 to
    // each side.
    AABB box(Vector3f(boundsX + boundsWidth / 2.0f, boundsY + boundsHeight / 2.0f, 0.0f),
             Vector3f(boundsWidth / 2.0f, boundsHeight / 2.0f, 0.0f));
    mesh->SetBounds(box);
    mesh->MarkChannelsModified(GetTextVertexChannels());
    mesh->NotifyUsers(kOnDidModifyMeshMessage);
    // Copied because the layout's own arrays end with this function.
    m_CursorPositions.assign(layout.GetCursorPositions().begin(), layout.GetCursorPositions().end());
}

// Gives the point in rect, y downward, that layout coordinates start from. The block's width is
// not needed, as its lines are aligned around x = 0. With rect (10, 10, 200, 100), height 20 and
// anchor 4 the origin is x 10 + 100 = 110 and y 10 + 40 = 50.
Vector2f TextMeshGenerator::AnchorOrigin(const Rectf& rect) const
{
    if (anchor < 0 || anchor > 8)
        return Vector2f(0.0f, 0.0f);
    const float h = boundsHeight;
    const int32_t row = anchor / 3;
    const int32_t column = anchor % 3;
    float oy = row == 0 ? rect.y : row == 1 ? rect.y + (rect.height - h) / 2.0f : rect.y + rect.height - h;
    float ox = column == 0 ? rect.x : column == 1 ? rect.x + rect.width / 2.0f : rect.x + rect.width;
    if (m_Settings.pixelCorrect)
    {
        ox = std::floor(ox + 0.5f);
        oy = std::floor(oy + 0.5f);
    }
    return Vector2f(ox, oy);
}

Vector2f TextMeshGenerator::GetCursorPosition(const TextMeshGenerator& generator, const Rectf& rect, int32_t index)
{
    int32_t i = index < 0 ? 0 : std::min(index, generator.m_Text.GetLength());
    if (4 * int64_t(i) + 4 > 65535)
        i = kTextMaxCharacters;
    const Vector2f origin = generator.AnchorOrigin(rect);
    const dynamic_array<Vector2f>& positions = generator.m_CursorPositions;
    // A cut text has fewer slots: the last one answers for the rest.
    if (positions.empty())
        return origin;
    const Vector2f& at = positions[std::min(static_cast<size_t>(i), positions.size() - 1)];
    return Vector2f(origin.x + at.x, origin.y + at.y);
}

// Binary search over the slots, which run in reading order: first by line, then by x. A slot's y
// is its line's top, so the point is on that line when p.y <= d.y < p.y + h. Slots at x 0, 10 and
// 20 with d.x = 13 give slot 1, as 13 lies between the midpoints 5 and 15.
int32_t TextMeshGenerator::GetCursorIndex(const TextMeshGenerator& generator, const Rectf& rect, const Vector2f& point)
{
    const Vector2f origin = generator.AnchorOrigin(rect);
    const Vector2f d(point.x - origin.x, point.y - origin.y);
    const Font* fontObject = FontOf(generator.font);
    if (fontObject == nullptr)
        return 0;
    float h = fontObject->m_LineSpacing;
    // Scales the font's line height to the drawn size: 20 at font size 16 becomes 40 at 32.
    if (generator.m_Settings.fontSize != 0 && fontObject->m_FontSize != 0)
        h = h * static_cast<float>(std::min(generator.m_Settings.fontSize, kMaxFontSize)) / static_cast<float>(fontObject->m_FontSize);
    if (generator.m_Settings.pixelCorrect)
        h = std::floor(h + 0.5f);
    const dynamic_array<Vector2f>& positions = generator.m_CursorPositions;
    const int32_t count = static_cast<int32_t>(positions.size());
    int32_t lo = 0;
    int32_t hi = count - 1;
    while (lo <= hi)
    {
        const int32_t mid = lo + (hi - lo) / 2;
        const Vector2f& p = positions[mid];
        if (p.y <= d.y - h)
            lo = mid + 1;
        else if (p.y <= d.y)
        {
            const Vector2f& next = positions[mid + 1 < count ? mid + 1 : mid];
            // A neighbour on another line counts as very far away, so the line's first and last
            // slots also take points beyond its ends.
            const float nx = next.y == p.y ? next.x : 10000.0f;
            if ((p.x + nx) / 2.0f < d.x)
                lo = mid + 1;
            else
            {
                const Vector2f& previous = positions[mid > 0 ? mid - 1 : 0];
                const float bx = previous.y == p.y ? previous.x : -10000.0f;
                if ((p.x + bx) / 2.0f <= d.x)
                    return mid;
                hi = mid - 1;
            }
        }
        else
            hi = mid - 1;
    }
    // No slot matched: hi is the last one before the point, and -1 (above the first line, or an
    // empty list) becomes 0.
    return hi < 0 ? 0 : hi;
}

void TextMeshGenerator::CollectUnused()
{
    if (s_Cache == nullptr)
        return;
    const int32_t frame = CurrentFrame();
    dynamic_array<TextMeshGenerator*>& cache = *s_Cache;
    // Backwards, so that erasing an entry moves only ones already visited.
    for (size_t i = cache.size(); i-- > 0;)
    {
        // Last used in frame 10, a generator survives frame 15 and goes in frame 16.
        if (frame - cache[i]->m_LastUsedFrame >= kUnusedFrames)
        {
            MORIX_DELETE(cache[i], kMemFont);
            cache.erase(cache.begin() + i);
        }
    }
}

// Keeps the list itself for reuse; pointers handed out earlier are invalid afterwards.
void TextMeshGenerator::ClearCache()
{
    if (s_Cache == nullptr)
        return;
    dynamic_array<TextMeshGenerator*>& cache = *s_Cache;
    for (size_t i = cache.size(); i-- > 0;)
        MORIX_DELETE(cache[i], kMemFont);
    cache.clear();
}

size_t TextMeshGenerator::GetCacheSize() { return s_Cache != nullptr ? s_Cache->size() : 0; }

// The caller has to pass an index below GetCacheSize, which also ensures that the list exists.
TextMeshGenerator* TextMeshGenerator::GetCachedGenerator(size_t index) { return (*s_Cache)[index]; }

void InitializeTextMeshGeneratorCache() { Cache(); }

// Frees the list alone, so ClearCache has to run before it to delete the generators.
void CleanupTextMeshGeneratorCache()
{
    MORIX_DELETE(s_Cache, kMemUtility);
    s_Cache = nullptr;
}
} // namespace morix
