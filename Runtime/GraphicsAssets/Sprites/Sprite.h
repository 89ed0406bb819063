#pragma once
// Sprite (class 213): a rectangle of a texture with everything needed to draw it as a small mesh
// in world space: the rectangle, pivot, nine-slice borders, pixels per unit, its render data
// (SpriteRenderData: textures, mesh, texture rectangle and packing), atlas tags and physics
// outlines. Every reader of sprite geometry goes through GetRenderData.
//
// The main thread prepares a sprite for drawing (PrepareRenderData: texture coordinates, then the
// device buffers); render-node builders on job threads only ask IsRenderDataReady and read.
// Each live sprite holds a small ID from one pool, written into the render nodes drawn from it.
//
// Threads: reading from a file may run on the loading thread before the sprite is awake;
// IsRenderDataReady, GetRenderData and the plain getters from job threads while the main thread
// changes no sprite; everything else on the main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntrusiveList.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Polygon2D.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/GUID.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteUser.h"

namespace morix
{
struct RectTransformSpriteServices;

// The key under which an atlas keeps this sprite's packed render data.
struct SpriteRenderDataKey
{
    GUID first;
    int64_t second = 0;
};

class Sprite : public NamedObject, public SpriteShapeSource
{
public:
    explicit Sprite(MemoryLabel label);
    ~Sprite() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // Users told, in the order they joined, then unlinked; the render data released; the ID given back.
    void CleanupBeforeDestroy() override;

    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    // False when the texture is none or does not resolve; otherwise the texture coordinates are
    // brought up to date and, with upload, the device buffers. Main thread.
    bool PrepareRenderData(bool upload);
    bool IsRenderDataReady() const { return m_RD.IsReady(); }
    void SetRenderDataDirty() { m_RD.SetBothDirty(); }
    void ResetRenderDataMesh() { m_RD.ResetBuffers(); }
    // Asks the object store to read this sprite again from its file.
    void ReloadFromDisk();

    // The box of the rectangle (not of the mesh) about the pivot, moved by extraOffset, mirrored
    // about 0 by the flips, z from -0.1 to 0.1. Empty when pixels per unit is not a positive
    // finite number.
    AABB GetBounds(const Vector2f& extraOffset = Vector2f(0.0f, 0.0f), bool flipX = false, bool flipY = false) const;
    // The margins tight packing cut away, in pixels: left, bottom, right, top.
    Vector4f GetPadding() const;
    // The texture rectangle and the inside of the borders in texture coordinates (xMin, yMin,
    // xMax, yMax); (0, 0, 1, 1) without a usable texture.
    Vector4f GetOuterUV() const;
    Vector4f GetInnerUV() const;
    const SpriteRenderDataKey& GetRenderDataKey() const { return m_RenderDataKey; }

    // Stores the atlas, refreshes the render data from it and tells the users.
    void SetAtlas(InstanceID atlas);
    InstanceID GetAtlas() const { return m_SpriteAtlas.GetInstanceID(); }
    // Copies the packed render data of the sprite's atlas (found through the atlas manager by tag
    // when lookUp is set and no live atlas is stored); the mesh stays, both dirty flags are set.
    void RefreshAtlasRenderData(bool lookUp);
    // The destroyed notification, without unlinking.
    void NotifyUsersDestroyed();

    // The node joins at the end of the user list (unlinked first when it is in a list).
    void AddUser(SpriteUserNode& node);
    size_t GetUserCount() const { return m_Users.CountEntries(); }

    uint32_t GetSpriteID() const { return m_SpriteID; }

    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    bool IsPolygon() const { return m_IsPolygon; }
    const dynamic_array<String>& GetAtlasTags() const { return m_AtlasTags; }
    // In the sprite's units about the pivot; possibly empty.
    const Polygon2DPathList& GetPhysicsShape() const override { return m_PhysicsShape; }
    // GeneratePhysicsShape, for the 2D shape code.
    void GenerateOutline(uint8_t alphaTolerance, bool detectHoles, Polygon2DPathList& outPaths, int extrude, float detail) const override;

    // Gives a new sprite its geometry from a texture rectangle (pixels; pivot normalised). The
    // tight mesh of the texture's alpha for mesh type 1 when the texture keeps its pixels and
    // outlines are given or the rectangle is at least 32 x 32, or for polygon sprites; else the
    // quad. Outlines: pixels from the rectangle's centre. Physics outlines: the given ones,
    // traced ones for a tight request, else the rectangle. pixelsToUnits is stored only above 0.
    void Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, uint32_t extrude, int32_t meshType, float pixelsToUnits,
                    float detail, const Vector4f& border, bool polygon, const Polygon2DPathList* outlines,
                    const Polygon2DPathList* physicsOutlines);
    // Outlines in the sprite's units about the pivot: a polygon sprite's mesh boundary, else
    // traced from the texture (extrude below 0: the sprite's own). outlines is replaced. Nothing
    // changes while pixels per unit is not a positive finite number.
    void GeneratePhysicsShape(uint8_t alphaThreshold, bool holeDetection, Polygon2DPathList& outlines, int32_t extrude, float detail) const;
    // Geometry: only tight meshes. Physics shapes: always.
    bool CanOverride(bool geometry) const;
    // The sprite's mesh from vertices in pixels of its rectangle (from its lower-left corner)
    // and triangles. Refused (logged with the sprite, nothing changed) past 65535 vertices, with
    // an index count not a multiple of 3, an index past the vertices, or a vertex outside the
    // rectangle or not finite.
    bool OverrideGeometry(const Vector2f* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);
    // 0 (logged) for an index outside the outlines.
    int32_t GetPhysicsShapePointCount(int32_t index) const;
    // Keeps the first count outlines, adds empty ones; a negative count is treated as 0 by the
    // caller's checks.
    void SetPhysicsShapeCount(size_t count);
    // Outline index from points in pixels of the rectangle (from its lower-left corner); logged
    // and unchanged for an index outside the outlines or fewer than 3 points.
    void SetPhysicsShape(const Vector2f* points, size_t count, int32_t index);

    // Fields for the creation code; the offset follows the rectangle and the pivot.
    void SetRectAndPivot(const Rectf& rect, const Vector2f& pivot);
    void SetBorder(const Vector4f& border) { m_Border = border; }
    void SetPixelsToUnits(float pixelsToUnits) { m_PixelsToUnits = pixelsToUnits; }
    // For sprites packed at run time: the key an atlas keeps the placement under, and the tags.
    void SetRenderDataKey(const SpriteRenderDataKey& key) { m_RenderDataKey = key; }
    void SetAtlasTags(const dynamic_array<String>& tags) { m_AtlasTags = tags; }

private:
    // The once-per-object line of a sprite loaded with geometry that does not hold together.
    void WarnOfInconsistentStoredMesh() const;
    Rectf m_Rect{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    Vector4f m_Border{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2f m_Pivot{0.0f, 0.0f};
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
    IntrusiveList<SpriteUserNode> m_Users;
    SpriteRenderDataKey m_RenderDataKey;
    dynamic_array<String> m_AtlasTags;
    PPtr<Object> m_SpriteAtlas;
    Polygon2DPathList m_PhysicsShape;
    uint32_t m_SpriteID = 0;
};

// A sprite made from a texture rectangle at run time (label "BaseObject", registered, reset,
// awoken as a clone before and after Initialize with an automatic detail, no outlines and no
// physics outlines). The caller checks the rectangle and pixels per unit. Main thread.
Sprite* CreateSprite(Texture2D& texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits, uint32_t extrude, int32_t meshType,
                     const Vector4f& border);

// The pool of sprite IDs: slot indices from 1, the most recently freed handed out first; 0 when
// the pool is not made (before start-up) or has run out. Main thread.
uint32_t AllocateSpriteID();
void FreeSpriteID(uint32_t spriteID);

// The record rectangles size themselves by, installed by the class's initialisation: the sprite
// half is filled here, the renderer half by the sprite renderer's class. Main thread.
RectTransformSpriteServices& GetSpriteRectTransformServices();

// Main thread, before type indices are assigned.
void RegisterClass_Sprite();
} // namespace morix
