// Sprites made at run time from a texture rectangle, and the geometry scripts give them.

#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"

namespace morix
{
namespace
{
// Indices are 16 bit, and with this limit the largest index that can pass the range check is
// 65534.
constexpr uint32_t kMaxSpriteVertices = 65535;

bool KeepsPixels(const Texture2D* texture)
{
    return texture != nullptr && texture->GetImageData() != nullptr && texture->GetImageData()->GetData() != nullptr;
}
} // namespace

// Stores the rectangle, scale and texture first, because the mesh and then the physics shape are
// built from them. Both outline lists may be null; they are copied, so the caller's lists stay
// unchanged.
void Sprite::Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, uint32_t extrude, int32_t meshType, float pixelsToUnits,
                        float detail, const Vector4f& border, bool polygon, const Polygon2DPathList* outlines,
                        const Polygon2DPathList* physicsOutlines)
{
    const bool givenOutlines = outlines != nullptr && !outlines->empty();
    // The polygon flag alone forces a tight mesh. Otherwise the request needs readable pixel data,
    // plus either given outlines or at least 32 pixels on both sides: a 31 by 64 rectangle without
    // outlines gets a quad.
    const bool tight = (meshType == 1 && KeepsPixels(texture) && (givenOutlines || (rect.width >= 32.0f && rect.height >= 32.0f))) || polygon;
    SetRectAndPivot(rect, pivot);
    // A scale that is zero, negative or NaN is not stored, so the physics shape below uses the
    // scale the sprite already had.
    if (pixelsToUnits > 0.0f)
        m_PixelsToUnits = pixelsToUnits;
    m_Extrude = extrude;
    m_Border = border;
    m_IsPolygon = polygon;
    m_RD.texture = PPtr<Texture2D>(texture);

    if (tight)
    {
        Polygon2DPathList shapes(kMemTempAlloc);
        if (givenOutlines)
            shapes.assign(outlines->begin(), outlines->end());
        Rectf used(0.0f, 0.0f, 0.0f, 0.0f);
        m_RD.GenerateTightMesh(m_Rect, m_Offset, extrude, used, polygon, pixelsToUnits, detail, &shapes);
        m_RD.settingsRaw |= kSpriteSettingMeshTypeTight;
        // The used area is relative to the sprite rectangle and is moved into texture space here.
        // With rect at (100, 50) and used (4, 2, 20, 10), textureRect is (104, 52, 20, 10) and
        // textureRectOffset becomes (4, 2).
        m_RD.textureRect = Rectf(used.x + rect.x, used.y + rect.y, used.width, used.height);
    }
    else
    {
        m_RD.GenerateQuadMesh(m_Rect, m_Offset, pixelsToUnits);
        m_RD.textureRect = m_Rect;
        // A tight request that could not be met still records its mesh type.
        if ((meshType & 1) != 0)
            m_RD.settingsRaw |= kSpriteSettingMeshTypeTight;
        else
            m_RD.settingsRaw &= ~uint32_t(kSpriteSettingMeshTypeTight);
    }
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - rect.x, m_RD.textureRect.y - rect.y);

    const float p = m_PixelsToUnits;
    if (physicsOutlines != nullptr && p > 0.0f)
    {
        // Given points are pixels from the rectangle's centre; subtracting m_Offset puts the pivot
        // at the origin, and the division turns pixels into units.
        m_PhysicsShape.assign(physicsOutlines->begin(), physicsOutlines->end());
        for (Polygon2DPath& path : m_PhysicsShape)
        {
            for (Vector2f& point : path)
                point = Vector2f((point.x - m_Offset.x) / p, (point.y - m_Offset.y) / p);
        }
    }
    else if (tight)
    {
        m_PhysicsShape.clear();
        GeneratePhysicsShape(200, true, m_PhysicsShape, 0, 0.25f);
    }
    else
    {
        // The quad's shape is the full rectangle around the pivot. A 64 by 32 rectangle with
        // m_Offset (0, -16) and scale 100 runs from (-0.32, 0) to (0.32, 0.32).
        const float hw = m_Rect.width / 2.0f;
        const float hh = m_Rect.height / 2.0f;
        const float ox = m_Offset.x;
        const float oy = m_Offset.y;
        // Leaves exactly one path however many an earlier setup stored; that path is emptied
        // before the corners go in.
        if (m_PhysicsShape.empty())
            m_PhysicsShape.emplace_back();
        m_PhysicsShape.resize(1);
        Polygon2DPath& box = m_PhysicsShape[0];
        box.clear();
        box.push_back(Vector2f((-hw - ox) / p, (-hh - oy) / p));
        box.push_back(Vector2f((hw - ox) / p, (-hh - oy) / p));
        box.push_back(Vector2f((hw - ox) / p, (hh - oy) / p));
        box.push_back(Vector2f((-hw - ox) / p, (hh - oy) / p));
    }
}

// Returns null when no object could be produced. No outlines are passed, so a tight mesh depends
// on the texture's pixels and the 32 pixel minimum.
Sprite* CreateSprite(Texture2D& texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits, uint32_t extrude, int32_t meshType,
                     const Vector4f& border)
{
    // Registered under a new run-time instance ID.
    Sprite* sprite = static_cast<Sprite*>(ProduceObject(&Sprite::s_TypeRecord, &Sprite::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    if (sprite == nullptr)
        return nullptr;
    sprite->Reset();
    sprite->AwakeFromLoad(kAwakeModeClone);
    sprite->Initialize(&texture, rect, pivot, extrude, meshType, pixelsToUnits, -1.0f, border, false, nullptr, nullptr);
    // Awakens the sprite a second time, now that Initialize has filled in its geometry.
    sprite->AwakeFromLoad(kAwakeModeClone);
    return sprite;
}

// Replacing geometry needs the tight flag, which a quad built as the fallback for a tight request
// also carries.
bool Sprite::CanOverride(bool geometry) const { return !geometry || (m_RD.settingsRaw & kSpriteSettingMeshTypeTight) != 0; }

// Takes vertices in pixels within the sprite rectangle, from (0, 0) to its width and height. Every
// check comes before the first write, so a false return leaves the old mesh whole.
bool Sprite::OverrideGeometry(const Vector2f* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount)
{
    if (vertexCount > kMaxSpriteVertices)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Vertex array is too large. A sprite mesh may not have more than %d vertices.",
                               int(kMaxSpriteVertices));
        return false;
    }
    if (indexCount % 3 != 0)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                               "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    // With no vertices, any index fails here, since even index 0 is not below a count of 0.
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        if (indices[i] >= vertexCount)
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                                   "Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: %d, "
                                   "VertexCount: %d.",
                                   int(indexCount), int(vertexCount));
            return false;
        }
    }
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const Vector2f& v = vertices[i];
        // Written as "inside" so that NaN, which passes every outside comparison, is refused too.
        const bool inside = v.x >= 0.0f && v.y >= 0.0f && v.x <= m_Rect.width && v.y <= m_Rect.height && std::isfinite(v.x) && std::isfinite(v.y);
        if (!inside)
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (%f, %f).",
                                   double(m_Rect.width), double(m_Rect.height));
            return false;
        }
    }
    // Positions divide by pixels per unit: a stored scale that is not a positive number leaves
    // the mesh as it is.
    if (!(m_PixelsToUnits > 0.0f) || !std::isfinite(m_PixelsToUnits))
        return false;
    // The atlas offset is ignored in favour of m_Offset only when both of its components are
    // exactly -1.
    const Vector2f o = (m_RD.atlasRectOffset.x == -1.0f && m_RD.atlasRectOffset.y == -1.0f) ? m_Offset : m_RD.atlasRectOffset;
    // Holds the scale and the pivot's place in texture pixels. For rect (100, 50, 64, 32), offset
    // (0, -16) and scale 100 it is (100, 132, 100, 50). It is set before SetVertices, which
    // receives this sprite.
    m_RD.uvTransform = Vector4f(m_PixelsToUnits, m_Rect.x + m_Rect.width / 2.0f + o.x, m_PixelsToUnits, m_Rect.y + m_Rect.height / 2.0f + o.y);
    m_RD.SetVertices(vertices, vertexCount, *this);
    m_RD.SetIndices(indices, indexCount);
    return true;
}
} // namespace morix
