/*
 * Keeps a sprite's rectangle, pivot and render data consistent from load to destruction, and tells
 * the renderers that use it when either changes hands. After Transfer has read the fields,
 * AwakeFromLoad takes texture placement from an atlas, gives the sprite an ID and reports stored
 * data that cannot be right. PrepareRenderData must then succeed before the mesh can be drawn.
 * Users sit in an intrusive list that SetAtlas and CleanupBeforeDestroy walk to call them back.
 * The ID pool and the rect-transform service table are shared by the whole process and are set up
 * by start-up and class hooks.
 */
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Foundation/Containers/VersionedIndexPool.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TransferPair.h"
#include "Runtime/SceneContent/Transform/RectTransformServices.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteAtlas.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteAtlasManager.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshUtility.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(Sprite);

namespace
{
// Null before start-up and after cleanup. AllocateSpriteID then returns 0 and FreeSpriteID does
// nothing, so sprites that outlive the pool can still be destroyed.
VersionedIndexPool* s_SpriteIDGenerator = nullptr;

void CreateSpriteIDGenerator(void*)
{
    s_SpriteIDGenerator = MORIX_NEW(VersionedIndexPool, kMemUtility, kMemUtility);
    s_SpriteIDGenerator->Init(kMemUtility);
}

void DestroySpriteIDGenerator(void*)
{
    if (s_SpriteIDGenerator != nullptr)
        MORIX_DELETE(s_SpriteIDGenerator, kMemUtility);
    // Cleared after the delete so that a later FreeSpriteID sees no pool instead of a deleted one.
    s_SpriteIDGenerator = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_SpriteIDGeneratorEntry(&CreateSpriteIDGenerator, &DestroySpriteIDGenerator,
                                                              kRuntimeInitializeOrderDefault);

// The fallback for both UV getters: with no texture there is no texel size to scale by, so the
// full 0 to 1 range is returned.
const Vector4f kWholeTexture(0.0f, 0.0f, 1.0f, 1.0f);

// Passed to the rect-transform code as a plain function pointer, so it checks the type itself. On
// false, rect and pixelsToUnits are left as the caller had them.
bool GetSpriteRectForRectTransform(const Object& object, Rectf& rect, float& pixelsToUnits)
{
    if (!object.IsDerivedFrom(&Sprite::s_TypeRecord))
        return false;
    const Sprite& sprite = static_cast<const Sprite&>(object);
    rect = sprite.GetRect();
    pixelsToUnits = sprite.GetPixelsToUnits();
    return true;
}

// An object of another class gives an empty box at the origin, since this signature has no way to
// report failure.
AABB CalculateSpriteBoundsBox(const Object& object, const Vector2f& offset, bool flipX, bool flipY)
{
    if (!object.IsDerivedFrom(&Sprite::s_TypeRecord))
        return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    return static_cast<const Sprite&>(object).GetBounds(offset, flipX, flipY);
}

// The sprite half; the renderer half is filled in by the renderer's class.
RectTransformSpriteServices s_RectTransformSpriteServices = {
    .GetSpriteRendererType = nullptr,
    .GetSpriteRendererSprite = nullptr,
    .GetSpriteRect = &GetSpriteRectForRectTransform,
    .CalculateBoundsBox = &CalculateSpriteBoundsBox,
};

void InitializeSpriteClass() { SetRectTransformSpriteServices(&s_RectTransformSpriteServices); }

// Removes the table only while it is still the installed one, so a table set by other code since
// then stays in place.
void CleanupSpriteClass()
{
    if (GetRectTransformSpriteServices() == &s_RectTransformSpriteServices)
        SetRectTransformSpriteServices(nullptr);
}
} // namespace

RectTransformSpriteServices& GetSpriteRectTransformServices() { return s_RectTransformSpriteServices; }

// 0 stands for "no ID" throughout: it is the initial m_SpriteID, the result without a pool, and
// the value FreeSpriteID ignores.
uint32_t AllocateSpriteID() { return s_SpriteIDGenerator != nullptr ? s_SpriteIDGenerator->Allocate() : 0; }

void FreeSpriteID(uint32_t spriteID)
{
    if (s_SpriteIDGenerator != nullptr && spriteID != 0)
        s_SpriteIDGenerator->Free(spriteID);
}

Sprite::Sprite(MemoryLabel label) : NamedObject(label), m_AtlasTags(label), m_PhysicsShape(kMemDynamicArray) {}

// The user list is unlinked here as well as in CleanupBeforeDestroy, so no node stays linked to a
// list whose memory is going away.
Sprite::~Sprite()
{
    m_PhysicsShape.ReleaseStorage();
    m_AtlasTags.ReleaseStorage();
    m_Users.UnlinkAll();
}

void Sprite::SetRectAndPivot(const Rectf& rect, const Vector2f& pivot)
{
    m_Rect = rect;
    m_Pivot = pivot;
    // The offset is the pivot measured from the rectangle's centre, in pixels; the rectangle's
    // position cancels out. A 100 x 50 rectangle with pivot (0, 0) gives (-50, -25), and pivot
    // (0.5, 0.5) gives (0, 0). GetBounds depends on this sign.
    m_Offset = Vector2f((pivot.x * rect.width + rect.x) - (0.5f * rect.width + rect.x), (pivot.y * rect.height + rect.y) - (0.5f * rect.height + rect.y));
}

bool Sprite::PrepareRenderData(bool upload)
{
    if (m_RD.GetUsableTexture() == nullptr)
        return false;
    // Must come before the upload, which would otherwise send old texture coordinates to the
    // device.
    m_RD.UpdateUVs(false, m_Pivot, m_Rect);
    if (upload)
        m_RD.UploadMesh();
    return true;
}

void Sprite::ReloadFromDisk()
{
    if (ObjectStore* store = GetObjectStorePtr())
        store->ReloadObjectFromDisk(this);
}

// Works from m_Rect and m_Offset alone, so it needs neither a texture nor a prepared mesh.
AABB Sprite::GetBounds(const Vector2f& extraOffset, bool flipX, bool flipY) const
{
    const float p = m_PixelsToUnits;
    // A stored scale that is not a positive number would give infinite or NaN bounds to culling.
    if (!(p > 0.0f) || !std::isfinite(p))
        return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    const float w = m_Rect.width;
    const float h = m_Rect.height;
    // Half the width either side of the centre, shifted so the pivot lands on 0. With width 100,
    // 100 pixels per unit and offset -50, left is -0.5 + 0.5 = 0 and right is 0.5 + 0.5 = 1.
    float left = -w / (2.0f * p) - m_Offset.x / p + extraOffset.x;
    float right = w / (2.0f * p) - m_Offset.x / p + extraOffset.x;
    float bottom = -h / (2.0f * p) - m_Offset.y / p + extraOffset.y;
    float top = h / (2.0f * p) - m_Offset.y / p + extraOffset.y;
    // Mirroring about 0 swaps and negates the edges: 0 to 1 becomes -1 to 0. extraOffset is
    // already included, so it is mirrored too.
    if (flipX)
    {
        const float mirroredLeft = -right;
        right = -left;
        left = mirroredLeft;
    }
    if (flipY)
    {
        const float mirroredBottom = -top;
        top = -bottom;
        bottom = mirroredBottom;
    }
    return AABB(Vector3f((left + right) / 2.0f, (bottom + top) / 2.0f, 0.0f),
                Vector3f(std::fabs(right - left) / 2.0f, std::fabs(top - bottom) / 2.0f, 0.1f));
}

// What is left of m_Rect around the packed part. For a 64 pixel wide sprite with 50 pixels kept
// from offset 4, left is 4 and right is 64 - (50 + 4) = 10.
Vector4f Sprite::GetPadding() const
{
    const Rectf& textureRect = m_RD.textureRect;
    const Vector2f& offset = m_RD.textureRectOffset;
    return Vector4f(offset.x, offset.y, m_Rect.width - (textureRect.width + offset.x), m_Rect.height - (offset.y + textureRect.height));
}

Vector4f Sprite::GetOuterUV() const
{
    const Texture2D* texture = m_RD.GetUsableTexture();
    if (texture == nullptr)
        return kWholeTexture;
    float sx = 0.0f;
    float sy = 0.0f;
    texture->GetTexelSize(sx, sy);
    const float scale = m_RD.downscaleMultiplier;
    const Rectf& r = m_RD.textureRect;
    // Pixels times texel size gives 0 to 1 coordinates; the downscale multiplier corrects for a
    // texture stored at another size than the one the rectangle is measured in.
    return Vector4f(r.x * sx * scale, r.y * sy * scale, (r.x + r.width) * sx * scale, (r.y + r.height) * sy * scale);
}

Vector4f Sprite::GetInnerUV() const
{
    const Texture2D* texture = m_RD.GetUsableTexture();
    if (texture == nullptr)
        return kWholeTexture;
    float sx = 0.0f;
    float sy = 0.0f;
    texture->GetTexelSize(sx, sy);
    const float scale = m_RD.downscaleMultiplier;
    const Rectf& r = m_RD.textureRect;
    const Vector2f& offset = m_RD.textureRectOffset;
    const Vector4f padding = GetPadding();
    // The borders are insets from the full rectangle, not from the trimmed one, so the trimmed
    // margin is undone first. With r.x 14, width 50, offset 4, right padding 10 and borders of 8,
    // the full span is 10 to 74 and the inner one 18 to 66.
    const float xMin = r.x - offset.x + m_Border.x;
    const float yMin = r.y - offset.y + m_Border.y;
    const float xMax = r.x + r.width + padding.z - m_Border.z;
    const float yMax = r.y + r.height + padding.w - m_Border.w;
    return Vector4f(xMin * sx * scale, yMin * sy * scale, xMax * sx * scale, yMax * sy * scale);
}

// The lookup is on, so passing 0 for a sprite with tags can end with the atlas the manager finds
// being stored. Users are told even when no packed data was found.
void Sprite::SetAtlas(InstanceID atlas)
{
    m_SpriteAtlas.SetInstanceID(atlas);
    // Refreshed before the loop so that users who read the render data in their callback get the
    // new placement.
    RefreshAtlasRenderData(true);
    for (SpriteUserNode* node = m_Users.First(); node != m_Users.End();)
    {
        // Read before the callback, because the owner may unlink its own node there and node->next
        // would then no longer lead on.
        SpriteUserNode* following = node->next;
        if (node->owner != nullptr)
            node->owner->OnSpriteRenderDataReplaced(*this);
        node = following;
    }
}

// Each early return leaves m_RD untouched, so a sprite whose atlas is absent or does not hold it
// goes on using its current texture and rectangle.
void Sprite::RefreshAtlasRenderData(bool lookUp)
{
    InstanceID atlasID = m_SpriteAtlas.GetInstanceID();
    // A stored ID that does not resolve counts as no atlas, but the manager is asked only for
    // sprites that carry tags.
    if (lookUp && (atlasID == 0 || m_SpriteAtlas.Get() == nullptr) && !m_AtlasTags.empty())
    {
        if (SpriteAtlasManager* manager = GetSpriteAtlasManagerPtr())
        {
            const InstanceID found = manager->GetAtlasForSprite(GetInstanceID());
            if (found != 0)
            {
                // Stored, so later refreshes use this atlas directly for as long as it resolves.
                m_SpriteAtlas.SetInstanceID(found);
                atlasID = found;
            }
        }
    }
    if (atlasID == 0)
        return;
    // m_SpriteAtlas is a PPtr<Object>; the ID is resolved again through the typed reference to get
    // a SpriteAtlas.
    const SpriteAtlas* atlas = PPtr<SpriteAtlas>::FromInstanceID(atlasID).Get();
    if (atlas == nullptr)
        return;
    const SpriteAtlasData* packed = atlas->FindSpriteRenderData(*this);
    if (packed == nullptr)
        return;
    // The mesh stays the sprite's own; only where it samples from changes.
    m_RD.texture = packed->texture;
    m_RD.alphaTexture = packed->alphaTexture;
    m_RD.textureRect = packed->textureRect;
    m_RD.textureRectOffset = packed->textureRectOffset;
    m_RD.atlasRectOffset = packed->atlasRectOffset;
    m_RD.uvTransform = packed->uvTransform;
    m_RD.downscaleMultiplier = packed->downscaleMultiplier;
    m_RD.settingsRaw = packed->settingsRaw;
    // The texture coordinates and device buffers were made for the previous placement, so
    // PrepareRenderData has to rebuild both.
    m_RD.SetBothDirty();
}

void Sprite::NotifyUsersDestroyed()
{
    for (SpriteUserNode* node = m_Users.First(); node != m_Users.End();)
    {
        SpriteUserNode* following = node->next;
        if (node->owner != nullptr)
            node->owner->OnSpriteDestroyed(*this);
        node = following;
    }
}

void Sprite::AddUser(SpriteUserNode& node)
{
    // An intrusive node can be in one list at a time; pushing it while linked would corrupt its
    // old neighbours. Adding a current user again moves it to the end.
    if (node.IsInList())
        node.RemoveFromList();
    m_Users.PushBack(node);
}

void Sprite::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    NamedObject::AwakeFromLoad(awakeMode);
    // A clone keeps the render data it was given instead of looking for an atlas.
    if (!HasAnyFlag(awakeMode, kAwakeModeClone))
        RefreshAtlasRenderData(true);
    // A sprite can be awoken more than once; the test keeps its first ID and avoids leaking one
    // from the pool.
    if (m_SpriteID == 0)
        m_SpriteID = AllocateSpriteID();
    if ((awakeMode & kAwakeModeLoadedFromFile) == kAwakeModeLoadedFromFile)
    {
        WarnOfInconsistentStoredMesh();
        // Borders are insets from the rectangle's edges: one that is not finite or below 0 slices
        // the sprite into pieces no border makes.
        const Vector4f& b = m_Border;
        // The finite tests are needed because NaN < 0 is false. The border is only reported, and
        // keeps its loaded values.
        if (!(std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.z) && std::isfinite(b.w)) || b.x < 0 || b.y < 0 || b.z < 0 ||
            b.w < 0)
            LogMessageOnce(
                FormatString("Sprite '%s' has a border that is not finite or below 0 (%g, %g, %g, %g)", GetName(), b.x, b.y, b.z, b.w),
                kLogModeWarning, GetInstanceID());
    }
}

// Stored geometry that does not hold together is never drawn; the sprite says so once, naming
// itself (the vertex data's own lines do not know whose data they read).
void Sprite::WarnOfInconsistentStoredMesh() const
{
    const MeshSharedData* mesh = m_RD.GetMeshData();
    if (m_RD.IsMeshConsistent() || mesh == nullptr)
        return;
    // Becomes the number of vertices the mesh refers to: the highest index plus one, or the
    // furthest sub-mesh end if larger. Indices 0, 1, 2, 2, 1, 3 give 4. The 64-bit type keeps
    // firstVertex + vertexCount from wrapping.
    uint64_t used = 0;
    const size_t indexCount = mesh->indexBuffer.size() / 2;
    for (size_t i = 0; i < indexCount; ++i)
    {
        uint16_t index = 0;
        // The index buffer is raw bytes holding 16-bit indices; copying avoids an unaligned read.
        std::memcpy(&index, mesh->indexBuffer.data() + i * 2, sizeof(index));
        used = std::max<uint64_t>(used, uint64_t(index) + 1);
    }
    for (const SubMesh& entry : mesh->subMeshes)
        used = std::max<uint64_t>(used, uint64_t(entry.firstVertex) + entry.vertexCount);
    const VertexData& vertices = mesh->vertexData;
    const uint64_t held = vertices.GetDataPtr() != nullptr ? vertices.GetDataSize() : 0;
    // Picks the message only: the mesh is already known to be inconsistent. Vertex data that is
    // absent altogether gets its own wording, since a vertex count would mislead there.
    if (held == 0 && used > 0)
        LogMessageOnce(FormatString("Sprite '%s': its vertex data holds 0 bytes where its mesh uses %llu vertices: it is not drawn",
                                    GetName(), static_cast<unsigned long long>(used)),
                       kLogModeScriptError, GetInstanceID());
    else
        LogMessageOnce(FormatString("Sprite '%s': its stored mesh (%u vertices, %zu indices, %zu sub-meshes) names vertices or indices it "
                                    "does not hold: it is not drawn",
                                    GetName(), vertices.GetVertexCount(), indexCount, mesh->subMeshes.size()),
                       kLogModeScriptError, GetInstanceID());
}

void Sprite::CleanupBeforeDestroy()
{
    // Users are told first, while the render data and ID are still valid for their callbacks; only
    // then are they unlinked and the data released.
    NotifyUsersDestroyed();
    m_Users.UnlinkAll();
    m_RD.Release();
    FreeSpriteID(m_SpriteID);
    // Reset so that a second cleanup cannot give the same ID back twice, when another sprite may
    // already hold it.
    m_SpriteID = 0;
    NamedObject::CleanupBeforeDestroy();
}

template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Rect, "m_Rect");
    transfer.Transfer(m_Offset, "m_Offset", kMetaFlagVectorField);
    transfer.Transfer(m_Border, "m_Border", kMetaFlagVectorField);
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Pivot, "m_Pivot", kMetaFlagVectorField);
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_IsPolygon, "m_IsPolygon");
    transfer.Align();
    // The key travels as a pair and is copied back unconditionally; when writing, this just
    // restores the same values.
    TransferPair<GUID, int64_t> key;
    key.first = m_RenderDataKey.first;
    key.second = m_RenderDataKey.second;
    transfer.Transfer(key, "m_RenderDataKey");
    m_RenderDataKey.first = key.first;
    m_RenderDataKey.second = key.second;
    transfer.Transfer(m_AtlasTags, "m_AtlasTags");
    transfer.Align();
    // The field is a PPtr<Object>, so the type name to store is given explicitly.
    transfer.TransferWithTypeString(m_SpriteAtlas, "m_SpriteAtlas", "PPtr<SpriteAtlas>");
    transfer.Align();
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
    transfer.Transfer(m_PhysicsShape, "m_PhysicsShape");
    transfer.Align();
    // The flags are compared for equality, so a read with further options set does not mark the
    // data dirty here.
    if constexpr (TransferFunction::IsReading())
    {
        // A clone builds its own texture coordinates and device buffers.
        if (transfer.GetFlags() == kTransferOptionNoComponentLinks)
            m_RD.SetBothDirty();
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Sprite);

void RegisterClass_Sprite()
{
    RegisterClass<Sprite>({.className = "Sprite",
                           .classID = 213,
                           .base = &NamedObject::s_TypeRecord,
                           .initializeClass = &InitializeSpriteClass,
                           .cleanupClass = &CleanupSpriteClass});
}
MORIX_REGISTER_CORE_CLASS(Sprite);
} // namespace morix
