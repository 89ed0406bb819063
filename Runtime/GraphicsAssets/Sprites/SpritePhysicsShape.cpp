// A sprite's physics outlines: generated from its mesh or texture, counted, read and replaced.

#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshOutline.h"

namespace morix
{
namespace
{
// NaN fails the first comparison, so zero, negative, infinite and NaN scales are all refused
// before anything is divided by them.
bool IsUsableScale(float pixelsToUnits) { return pixelsToUnits > 0.0f && std::isfinite(pixelsToUnits); }
} // namespace

// Polygon sprites take the boundary of their mesh, and the threshold, hole, extrude and detail
// arguments play no part; other sprites are traced from the texture. With an unusable scale the
// list is left as it was.
void Sprite::GeneratePhysicsShape(uint8_t alphaThreshold, bool holeDetection, Polygon2DPathList& outlines, int32_t extrude, float detail) const
{
    const float p = m_PixelsToUnits;
    if (!IsUsableScale(p))
        return;
    if (m_IsPolygon)
    {
        MeshSharedData* mesh = m_RD.AcquireMeshData();
        if (outlines.empty())
            outlines.emplace_back();
        // ExtractMeshOutline fills a single path, so the list is cut or grown to exactly one.
        outlines.resize(1);
        if (mesh == nullptr)
        {
            outlines[0].clear();
            return;
        }
        const VertexData& vertices = mesh->vertexData;
        // The index bytes are reinterpreted as uint16_t below, so any other index format yields an
        // empty path instead of misread indices.
        const bool hasPositions = vertices.HasChannel(kShaderChannelVertex) && vertices.GetDataPtr() != nullptr &&
                                  mesh->indexFormat == kMeshIndexFormat16;
        if (hasPositions)
            ExtractMeshOutline(reinterpret_cast<const uint16_t*>(mesh->indexBuffer.data()), static_cast<uint32_t>(mesh->indexBuffer.size() / 2),
                               vertices.GetChannelDataPtr(kShaderChannelVertex), vertices.GetChannelStride(kShaderChannelVertex),
                               vertices.GetVertexCount(), outlines[0]);
        else
            outlines[0].clear();
        // Pairs with AcquireMeshData above; the earlier return held no mesh and has nothing to
        // give back.
        ReleaseMeshSharedData(mesh);
        return;
    }
    SpriteOutlineSettings settings;
    settings.alphaThreshold = alphaThreshold;
    settings.detectHoles = holeDetection;
    // A negative value selects the sprite's own extrude; zero is passed on as given.
    settings.extrude = extrude < 0 ? static_cast<int32_t>(m_Extrude) : extrude;
    settings.pixelsToUnits = p;
    settings.detail = detail;
    settings.simplificationMode = 1;
    settings.keepFractionalVertices = true;
    // Always traced: a list handed in with outlines would otherwise be divided again.
    outlines.clear();
    GenerateSpriteOutline(m_RD.texture.GetInstanceID(), m_Rect, m_Offset, settings, &outlines, nullptr, nullptr, nullptr);
    for (Polygon2DPath& path : outlines)
    {
        // Traced points are pixels about the pivot, while mesh outlines are already in units and
        // returned earlier. At 100 pixels per unit, 50 becomes 0.5.
        for (Vector2f& point : path)
            point = Vector2f(point.x / p, point.y / p);
    }
}

void Sprite::GenerateOutline(uint8_t alphaTolerance, bool detectHoles, Polygon2DPathList& outPaths, int extrude, float detail) const
{
    GeneratePhysicsShape(alphaTolerance, detectHoles, outPaths, extrude, detail);
}

int32_t Sprite::GetPhysicsShapePointCount(int32_t index) const
{
    const int32_t count = static_cast<int32_t>(m_PhysicsShape.size());
    if (index < 0 || index >= count)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Index (%d) is out of bounds (0-%d).", index, count - 1);
        return 0;
    }
    return static_cast<int32_t>(m_PhysicsShape[size_t(index)].size());
}

// Call this before SetPhysicsShape, which replaces existing entries but does not grow the list.
void Sprite::SetPhysicsShapeCount(size_t count) { m_PhysicsShape.resize(count); }

void Sprite::SetPhysicsShape(const Vector2f* points, size_t count, int32_t index)
{
    const int32_t shapes = static_cast<int32_t>(m_PhysicsShape.size());
    if (index < 0 || index >= shapes)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Index (%d) is out of bounds (0-%d).", index, shapes - 1);
        return;
    }
    // Fewer than three points enclose no area; the shape already stored at the index is kept.
    if (count < 3)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Physics Shape at %d has less than 3 vertices (%d).", index, int(count));
        return;
    }
    const float p = m_PixelsToUnits;
    if (!IsUsableScale(p))
        return;
    Polygon2DPath& path = m_PhysicsShape[size_t(index)];
    path.resize_uninitialized(count);
    // Moves the origin from the rectangle's corner to the pivot, then scales to units: with width
    // 64, pivot 0.5 and 100 pixels per unit, x = 64 becomes (64 - 32) / 100 = 0.32.
    for (size_t i = 0; i < count; ++i)
        path[i] = Vector2f((points[i].x - m_Rect.width * m_Pivot.x) / p, (points[i].y - m_Rect.height * m_Pivot.y) / p);
}
} // namespace morix
