// The detail prototypes' geometry caches (a prototype game object's mesh, or the unit grass quad
// for a texture) and the one atlas of their textures, packed on the main thread or, while the
// terrain data loads, on the loading thread and finished by the main thread's next refresh.
#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureAtlasPacking.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/Terrain/DetailDatabase.h"
#include "Modules/Terrain/TerrainDataOwner.h"

namespace morix
{
namespace
{
// Returns the object with this ID as a T, or null. The class is checked before the static_cast, so
// an ID that names an object of another class gives null just as a missing one does, and callers
// need a single null test.
template<class T>
T* ResolveDetailObject(InstanceID id)
{
    if (id == 0)
        return nullptr;
    Object* object = PPtr<Object>::FromInstanceID(id).Get();
    return object != nullptr && object->IsDerivedFrom(T::GetStaticTypeRecord()) ? static_cast<T*>(object) : nullptr;
}

void ClearDetailGeometry(DetailPrototype& prototype)
{
    prototype.m_Vertices.clear();
    prototype.m_UVs.clear();
    prototype.m_Colors.clear();
    prototype.m_Triangles.clear();
}

// The unit grass quad: its vertex order is the order of the billboard corner offsets.
void SetGrassQuad(DetailPrototype& prototype)
{
    // The foot corners are darker (160 of 255) with alpha 0, the top corners white with alpha 255.
    // The arrays below share one corner order: foot left, top left, top right, foot right.
    const ColorRGBA32 foot(160, 160, 160, 0), top(255, 255, 255, 255);
    // One unit wide around x = 0 and one unit high from y = 0, so scaling the quad keeps its foot
    // in place.
    const Vector3f vertices[4] = {Vector3f(-0.5f, 0.0f, 0.0f), Vector3f(-0.5f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 0.0f),
                                  Vector3f(0.5f, 0.0f, 0.0f)};
    const ColorRGBA32 colors[4] = {foot, top, top, foot};
    const Vector2f uvs[4] = {Vector2f(0.0f, 0.0f), Vector2f(0.0f, 1.0f), Vector2f(1.0f, 1.0f), Vector2f(1.0f, 0.0f)};
    // Two triangles, 0-1-2 and 2-3-0, that share the diagonal from the foot left corner to the top
    // right one.
    const uint16_t triangles[6] = {0, 1, 2, 2, 3, 0};
    prototype.m_Vertices.assign(vertices, vertices + 4);
    prototype.m_Colors.assign(colors, colors + 4);
    prototype.m_UVs.assign(uvs, uvs + 4);
    prototype.m_Triangles.assign(triangles, triangles + 6);
}

// The tests of a mesh prototype in order; true and the cache filled when every one holds.
bool SetupDetailMeshGeometry(DetailPrototype& prototype, Texture2D*& texture)
{
    GameObject* gameObject = ResolveDetailObject<GameObject>(prototype.prototype.GetInstanceID());
    if (gameObject == nullptr)
        return false;
    Renderer* renderer = gameObject->QueryComponent<Renderer>();
    // A prototype hands back one texture and so gets one atlas rectangle, which is why a renderer
    // with no material or with several is turned down.
    if (renderer == nullptr || renderer->GetMaterialCount() != 1)
        return false;
    Material* material = ResolveDetailObject<Material>(renderer->GetMaterialID(0));
    if (material == nullptr)
        return false;
    MeshFilter* filter = gameObject->QueryComponent<MeshFilter>();
    Mesh* mesh = filter != nullptr ? ResolveDetailObject<Mesh>(filter->GetSharedMeshID()) : nullptr;
    if (mesh == nullptr)
        return false;
    const uint32_t vertexCount = mesh->GetVertexCount();
    const uint32_t channels = mesh->GetAvailableChannels();
    if (vertexCount == 0 || (channels & kShaderChannelMaskVertex) == 0)
        return false;
    // The mesh getters write through raw pointers, so each array takes its full vertexCount size
    // before its getter runs.
    prototype.m_Vertices.resize_uninitialized(vertexCount);
    mesh->GetVertices(prototype.m_Vertices.data());
    // Colours and normals are optional. A mesh without them gets white and straight up instead, so
    // that both arrays still hold one element per vertex.
    if ((channels & kShaderChannelMaskColor) != 0)
    {
        prototype.m_Colors.resize_uninitialized(vertexCount);
        mesh->GetColors32(prototype.m_Colors.data());
    }
    else
        prototype.m_Colors.resize_initialized(vertexCount, ColorRGBA32(255, 255, 255, 255), true);
    if ((channels & kShaderChannelMaskNormal) != 0)
    {
        prototype.m_Normals.resize_uninitialized(vertexCount);
        mesh->GetNormals(prototype.m_Normals.data());
    }
    else
        prototype.m_Normals.resize_initialized(vertexCount, Vector3f(0.0f, 1.0f, 0.0f), true);
    // UVs are required, because ApplyAtlasRects moves them into the prototype's atlas rectangle.
    // This return comes after vertices, colours and normals were written; the caller clears up
    // after a false result.
    if ((channels & kShaderChannelMaskTexCoord0) == 0)
        return false;
    prototype.m_UVs.resize_uninitialized(vertexCount);
    // The Vector2f array is passed as plain floats, two for each vertex.
    mesh->GetUVs(0, reinterpret_cast<float*>(prototype.m_UVs.data()), 2);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh->GetAllTriangles(indices);
    if (indices.empty())
        return false;
    // An index past the vertices would send the patch mesh's indices into other objects (or past
    // the mesh); stored meshes are checked, but a prototype is not trusted further than that.
    if (std::any_of(indices.begin(), indices.end(), [vertexCount](uint32_t index) { return index >= vertexCount; }))
        return false;
    prototype.m_Triangles.resize_uninitialized(indices.size());
    for (size_t k = 0; k < indices.size(); ++k)
        prototype.m_Triangles[k] = uint16_t(indices[k]);
    // A missing main texture, or one that is not a Texture2D, does not fail the prototype: it
    // keeps its geometry and passes a null texture on to the packing.
    Texture* mainTexture = material->GetTexture(FastPropertyName("_MainTex"));
    texture = mainTexture != nullptr && mainTexture->IsDerivedFrom(Texture2D::GetStaticTypeRecord()) ? static_cast<Texture2D*>(mainTexture)
                                                                                                     : nullptr;
    return true;
}

// The atlas has one colour space for its whole surface, so a single sRGB source makes it sRGB.
// Null entries are passed over, and an empty list counts as linear.
bool AnySRGB(Texture2D* const* textures, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (textures[i] != nullptr && textures[i]->GetStoredColorSpace() == kTexColorSpaceSRGB)
            return true;
    return false;
}
} // namespace

// Refills each prototype's geometry, with UVs as the mesh or the quad gives them, and writes its
// texture or null to out at the same index. The array must have room for one pointer per
// prototype, and the shared index is what later matches rectangles to prototypes.
void DetailDatabase::SetupPrototypeGeometry(Texture2D** out)
{
    for (size_t i = 0; i < m_DetailPrototypes.size(); ++i)
    {
        DetailPrototype& prototype = m_DetailPrototypes[i];
        Texture2D* texture = nullptr;
        bool usable = false;
        if (prototype.usePrototypeMesh != 0)
            usable = SetupDetailMeshGeometry(prototype, texture);
        else if (Object* object = ResolveDetailObject<Object>(prototype.prototypeTexture.GetInstanceID()))
        {
            SetGrassQuad(prototype);
            // An object of another class still gets the quad and counts as usable; just its entry
            // in the texture list stays null.
            texture = object->IsDerivedFrom(Texture2D::GetStaticTypeRecord()) ? static_cast<Texture2D*>(object) : nullptr;
            usable = true;
        }
        // A mesh prototype can fail after part of its cache was written, for example when it has
        // vertices but no UVs, so the failure is tidied up here and not at each return.
        if (!usable)
        {
            ClearDetailGeometry(prototype);
            texture = nullptr;
        }
        out[i] = texture;
    }
}

// Makes the atlas object for either thread: a registered one, or one without an instance ID.
// Returns null on failure, after releasing whatever had been made.
Texture2D* DetailDatabase::CreateAtlas(bool registered)
{
    // The loading thread's atlas stays out of the registry (no instance ID) until the main thread
    // registers it.
    Object* object = registered ? ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject,
                                                CreationMode::kRegister)
                                : ProduceObjectOfClass<Texture2D>(kMemBaseObject, CreationMode::kDeferInsert);
    if (object == nullptr)
        return nullptr;
    auto* atlas = static_cast<Texture2D*>(object);
    atlas->Reset();
    if (registered)
        atlas->AwakeFromLoad(kAwakeModeClone);
    else
        atlas->AwakeOnLoadingThread();
    // Packing resizes it; the 2 x 2 start is what an empty prototype list leaves.
    if (!atlas->InitTexture(2, 2, kTexFormatARGB32, kTexture2DCreateNone, 1, -1, 0))
    {
        MORIX_LOG_ERROR_OBJECT(m_Owner.GetOwnerInstanceID(), "The terrain's detail atlas could not be made");
        // The way to release the object follows from how it was made: a registered one goes
        // through DestroyObjectImmediate, an unregistered one is deleted directly. DestroyAtlas
        // makes the same choice from the instance ID.
        if (registered)
            DestroyObjectImmediate(atlas);
        else
            Object::Delete(atlas);
        return nullptr;
    }
    atlas->SetHideFlags(static_cast<HideFlags>(kAtlasHideFlags));
    // The unregistered atlas gets its clamp mode later, in RefreshPrototypes, once it has an ID.
    if (registered)
        atlas->SetWrapMode(kTexWrapClamp);
    return atlas;
}

// Maps each UV from the prototype's own 0 to 1 range into its rectangle. With x 0.5, y 0, width
// 0.25 and height 0.5, the UV (1, 1) becomes (0.75, 0.5). The change is made in place, so a second
// run without SetupPrototypeGeometry in between would shrink the UVs again.
void DetailDatabase::ApplyAtlasRects(const Rectf* rects, size_t count)
{
    for (size_t i = 0; i < m_DetailPrototypes.size() && i < count; ++i)
    {
        const Rectf& r = rects[i];
        for (Vector2f& uv : m_DetailPrototypes[i].m_UVs)
            uv = Vector2f(uv.x * r.width + r.x, uv.y * r.height + r.y);
    }
}

void DetailDatabase::RefreshPrototypes()
{
    const size_t count = m_DetailPrototypes.size();
    dynamic_array<Texture2D*> textures(kMemTempAlloc);
    textures.resize_initialized(count, nullptr);
    // This comes first on every path, because both the prebuilt and the freshly packed atlas need
    // UVs that have not been mapped yet.
    SetupPrototypeGeometry(textures.data());

    // A prebuilt atlas with fewer rectangles than prototypes would leave some without one: it is
    // packed afresh below instead.
    if (m_AtlasTexture != nullptr && m_AtlasTexture->GetInstanceID() == 0 &&
        (m_PendingAtlasRects == nullptr || m_PendingAtlasRectCount < count))
    {
        Object::Delete(m_AtlasTexture);
        m_AtlasTexture = nullptr;
    }
    if (m_AtlasTexture != nullptr && m_AtlasTexture->GetInstanceID() == 0)
    {
        // From here on the nonzero ID marks the atlas as registered, so a later refresh packs into
        // it again and DestroyAtlas picks the matching release.
        Object::AssignNewInstanceID(m_AtlasTexture);
        m_AtlasTexture->SetWrapMode(kTexWrapClamp);
        ApplyAtlasRects(m_PendingAtlasRects, m_PendingAtlasRectCount);
        MORIX_FREE(kMemGfxThread, m_PendingAtlasRects);
        m_PendingAtlasRects = nullptr;
        m_PendingAtlasRectCount = 0;
        ApplyPackedAtlas(*m_AtlasTexture, false);
        m_AtlasFromLoadingThread = true;
        m_PrototypesDirty = false;
        return;
    }
    // Rectangles still held here belong to no usable prebuilt atlas, for instance one deleted just
    // above for having too few of them.
    if (m_PendingAtlasRects != nullptr)
    {
        MORIX_FREE(kMemGfxThread, m_PendingAtlasRects);
        m_PendingAtlasRects = nullptr;
        m_PendingAtlasRectCount = 0;
    }
    // A registered atlas from an earlier refresh is kept and packed again, so the pointer stays
    // the same across refreshes.
    if (m_AtlasTexture == nullptr)
    {
        m_AtlasTexture = CreateAtlas(true);
        m_AtlasFromLoadingThread = false;
    }
    if (m_AtlasTexture != nullptr)
    {
        m_AtlasTexture->SetColorSpaceMode(AnySRGB(textures.data(), count) ? kTexColorSpaceSRGB : kTexColorSpaceLinear);
        dynamic_array<Rectf> rects(kMemTempAlloc);
        // A failed packing leaves the rectangles of real textures untouched: the UVs then stay.
        rects.resize_initialized(count, Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        PackTextures(*m_AtlasTexture, kAtlasMaxSize, int32_t(count), textures.data(), rects.data(), 0, true, false);
        ApplyAtlasRects(rects.data(), count);
    }
    m_PrototypesDirty = false;
}

// Costs one flag test when nothing changed, so DetailRenderer::Render can call it on each draw
// before it reads the atlas.
void DetailDatabase::RefreshPrototypesIfDirty()
{
    if (m_PrototypesDirty)
        RefreshPrototypes();
}

// Refreshes whatever the dirty flag says, which also takes over an atlas that PrebuildAtlas left
// waiting.
void DetailDatabase::AwakeFromLoad(AwakeFromLoadMode) { RefreshPrototypes(); }

void DetailDatabase::AwakeOnLoadingThread()
{
    // Set before the prebuild, which may give up without a result; the next refresh then does the
    // whole packing itself.
    m_PrototypesDirty = true;
    PrebuildAtlas();
}

// Packs the atlas ahead of the main thread, or changes nothing: the members are set at the very
// end, so each early return leaves the work to RefreshPrototypes. Rectangle i is later applied to
// prototype i, so the preload list has to follow the prototype order.
void DetailDatabase::PrebuildAtlas()
{
    const size_t count = m_PreloadTextureAtlasData.size();
    if (count == 0 || m_AtlasTexture != nullptr)
        return;
    dynamic_array<Texture2D*> textures(kMemTempAlloc);
    textures.resize_initialized(count, nullptr);
    for (size_t i = 0; i < count; ++i)
    {
        // The registry alone, under its lock: nothing is loaded from here.
        Object* object = FindInInstanceIDMap(m_PreloadTextureAtlasData[i].GetInstanceID(), true);
        if (object == nullptr || !object->IsDerivedFrom(Texture2D::GetStaticTypeRecord()))
            return;
        textures[i] = static_cast<Texture2D*>(object);
    }
    Texture2D* atlas = CreateAtlas(false);
    if (atlas == nullptr)
        return;
    // Allocated by hand because the rectangles outlive this call. m_PendingAtlasRects owns them
    // until RefreshPrototypes or DestroyAtlas frees them under the same memory label.
    auto* rects = static_cast<Rectf*>(MORIX_MALLOC(kMemGfxThread, sizeof(Rectf) * count));
    if (rects == nullptr)
    {
        Object::Delete(atlas);
        return;
    }
    // The allocation is raw memory, so each rectangle is constructed before the packing sees it.
    // The full unit rectangle would leave UVs as they are.
    for (size_t i = 0; i < count; ++i)
        new (&rects[i]) Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    atlas->SetColorSpaceMode(AnySRGB(textures.data(), count) ? kTexColorSpaceSRGB : kTexColorSpaceLinear);
    PackTextures(*atlas, kAtlasMaxSize, int32_t(count), textures.data(), rects, 0, false, false);
    m_AtlasTexture = atlas;
    m_PendingAtlasRects = rects;
    m_PendingAtlasRectCount = count;
}

void DetailDatabase::SetDetailPrototypes(const DetailPrototype* prototypes, size_t count)
{
    // A null array empties the list whatever count says, which also keeps the pointer arithmetic
    // below at null plus zero.
    if (prototypes == nullptr)
        count = 0;
    m_DetailPrototypes.assign(prototypes, prototypes + count);
    // The users are told after the refresh, so that what they rebuild on the notice reads the new
    // geometry and atlas.
    RefreshPrototypes();
    m_Owner.NotifyUsers(kTerrainChangedFlushRenderData);
}

// Releases the atlas in whichever state it is, along with rectangles not yet applied. Pointers are
// reset as they are released, so a repeated call does nothing.
void DetailDatabase::DestroyAtlas()
{
    if (m_AtlasTexture != nullptr)
    {
        if (m_AtlasTexture->GetInstanceID() != 0)
            DestroyObjectImmediate(m_AtlasTexture);
        else
            Object::Delete(m_AtlasTexture);
        m_AtlasTexture = nullptr;
    }
    if (m_PendingAtlasRects != nullptr)
    {
        MORIX_FREE(kMemGfxThread, m_PendingAtlasRects);
        m_PendingAtlasRects = nullptr;
        m_PendingAtlasRectCount = 0;
    }
}
} // namespace morix
