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

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Containers/IntrusiveList.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Foundation/Utilities/GUID.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteUser.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/Serialization/TransferDeclaration.h"

namespace morix
{
struct RectTransformSpriteServices;

// The key under which an atlas keeps this sprite's packed render data.
struct SpriteRenderDataKey
{
    GUID first;
    int64_t second = 0;
};

class Sprite : public NamedObject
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
    // Copies the packed render data of the sprite's atlas (found by tag when lookUp is set and no
    // live atlas is stored). Without an atlas manager or atlas class it stops at the look-up.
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
    const dynamic_array<dynamic_array<Vector2f>>& GetPhysicsShape() const { return m_PhysicsShape; }

    // Fields for the creation code; the offset follows the rectangle and the pivot.
    void SetRectAndPivot(const Rectf& rect, const Vector2f& pivot);
    void SetBorder(const Vector4f& border) { m_Border = border; }
    void SetPixelsToUnits(float pixelsToUnits) { m_PixelsToUnits = pixelsToUnits; }

private:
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
    dynamic_array<dynamic_array<Vector2f>> m_PhysicsShape;
    uint32_t m_SpriteID = 0;
};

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
