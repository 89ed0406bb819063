/*
 * Provides the sprite tiling services through a table of function pointers that other code reaches
 * by way of the sprite tiling interface. Two entries build tiled collider outlines by scheduling a
 * job, waiting for it and copying the result; the other two read tiling values and bounds from a
 * GameObject's SpriteRenderer. The table is a constant with static lifetime, so its address stays
 * valid after installation.
 */
#include "Runtime/Rendering/Sprites/SpriteColliderTilingServices.h"

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteColliderTiling.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"

namespace morix
{
namespace
{
// The job writes a list of its own, copied into the caller's on this thread after the wait.
void CopyPaths(const Polygon2D& from, Polygon2D& to)
{
    // The path count is set first because the loop writes by index; paths left in the target from
    // earlier use are replaced.
    to.SetPathCount(from.GetPathCount());
    for (size_t i = 0; i < from.GetPathCount(); ++i)
        to.SetPath(int(i), from.GetPath(i));
}

void GenerateTiledBox(const SpriteTilingProperty& property, const Vector2f& bottomLeft, const Vector2f& topRight, Polygon2D& output,
                      float weldDistance)
{
    Polygon2D tiled(kMemTempJobAlloc);
    JobGroupHandle handle;
    ScheduleTiledBoxShapes(handle, property, bottomLeft, topRight, tiled, weldDistance);
    // The wait must come before the copy and before tiled goes out of scope, since the job writes
    // into that local.
    SyncJobGroup(handle);
    CopyPaths(tiled, output);
}

void GenerateTiledPolygon(const SpriteTilingProperty& property, SpriteTiledOutlineKind kind, const Polygon2D& source, Polygon2D& output,
                          float weldDistance)
{
    // Other outline kinds return with the output untouched, not cleared.
    if (kind != kSpriteTiledOutlinePolygonCollider)
        return;
    Polygon2D tiled(kMemTempJobAlloc);
    JobGroupHandle handle;
    ScheduleTiledPolygonPaths(handle, property, 3, source, tiled, weldDistance);
    SyncJobGroup(handle);
    CopyPaths(tiled, output);
}

bool GetRendererTiling(const GameObject& gameObject, SpriteTilingProperty& output)
{
    const SpriteRenderer* renderer = gameObject.QueryComponent<SpriteRenderer>();
    if (renderer == nullptr)
        return false;
    // Resets whatever the caller passed in, so values the renderer does not write cannot be left
    // over from an earlier query.
    output = SpriteTilingProperty();
    output.border = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    output.pivot = Vector2f(0.0f, 0.0f);
    output.oldSize = Vector2f(0.0f, 0.0f);
    output.newSize = Vector2f(0.0f, 0.0f);
    renderer->GetSpriteTilingProperty(output);
    return true;
}

bool GetLocalSpriteBounds(const GameObject& gameObject, AABB& output)
{
    const SpriteRenderer* renderer = gameObject.QueryComponent<SpriteRenderer>();
    // Checks both the stored ID and the object it resolves to, because a nonzero ID may refer to a
    // sprite that no longer exists.
    if (renderer == nullptr || renderer->GetSprite() == 0 || PPtr<Sprite>::FromInstanceID(renderer->GetSprite()).Get() == nullptr)
        return false;
    output = renderer->CalculateLocalBounds();
    return true;
}

const SpriteTilingServices s_Services = {
    .GenerateTiledBox = &GenerateTiledBox,
    .GenerateTiledPolygon = &GenerateTiledPolygon,
    .GetRendererTiling = &GetRendererTiling,
    .GetLocalSpriteBounds = &GetLocalSpriteBounds,
};
} // namespace

void InstallSpriteColliderTilingServices() { SetSpriteTilingInterface(&s_Services); }

void RemoveSpriteColliderTilingServices()
{
    // Removes the table only while it is still the installed one, so a replacement set by other
    // code stays in place.
    if (GetSpriteTilingInterface() == &s_Services)
        SetSpriteTilingInterface(nullptr);
}

const SpriteTilingServices& GetSpriteColliderTilingServices() { return s_Services; }
} // namespace morix
