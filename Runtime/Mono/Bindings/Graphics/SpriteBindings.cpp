// The internal calls of "MorixEngine.Sprite" (its rectangle, bounds, border, pivot, textures,
// packing and mesh, read from the sprite and its render data), "MorixEngine.SpriteRenderer"
// (the renderer's setters with their equality rules) and "MorixEngine.Sprites.DataUtility"
// (the sprite's UV rectangles, padding and least size), sprite creation and the geometry
// override; a second table holds the physics-shape calls of "MorixEngine.Sprite". A null or
// dead object throws NullReferenceException without a message; value types come and go
// through references. Main thread.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Vertex/FloatChannelReader.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"

namespace morix
{
namespace
{
// Connects the managed sprite, sprite renderer and sprite data-utility classes to their native
// objects. Most calls resolve the object, read or write one property and pass structs through
// pointers; the longer ones check script input before creating a sprite, overriding its geometry
// or changing its physics outlines. Mesh data goes to scripts as fresh arrays, copied while a
// reference to the shared mesh is held and released on the way out. Checks that can throw or
// return early come before such a reference is taken or a temporary buffer is built, so nothing is
// left behind. Two tables are registered separately, the second one for pixels per unit and the
// physics-shape calls.
Sprite& ThisSprite(MonoObject* self) { return NativeThisOrThrow<Sprite>(self); }
SpriteRenderer& ThisRenderer(MonoObject* self) { return NativeThisOrThrow<SpriteRenderer>(self); }

// Packed (bit 0) without rectangle packing (bit 1): the texture rectangle means nothing.
bool IsPackedTightly(const SpriteRenderData& data) { return (data.settingsRaw & 3u) == kSpriteSettingPacked; }

// False as soon as one of the four values is NaN or infinite; sprite creation relies on this
// because comparisons alone let NaN through.
bool IsFiniteRect(const Rectf& r) { return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height); }

// Checks run in a fixed order: a missing texture returns null without an exception, then the
// rectangle, pivot and border are tested, then the scale. When both the rectangle and the scale
// are bad, the script sees the rectangle's message.
MonoObject* Sprite_INTERNAL_CALL_Create(MonoObject* managedTexture, const Rectf* rect, const Vector2f* pivot, float pixelsPerUnit,
                                        uint32_t extrude, int32_t meshType, const Vector4f* border)
{
    Texture2D* texture = NativeOfManaged<Texture2D>(managedTexture);
    if (texture == nullptr)
        return nullptr;
    const Rectf r = *rect;
    const Vector2f p = *pivot;
    const Vector4f b = *border;
    // NaN passes both far-edge comparisons; a rectangle, pivot or border that is not finite
    // would reach meshes, bounds and integer conversions, so it fails the rectangle check.
    const bool finite = IsFiniteRect(r) && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(b.x) && std::isfinite(b.y) &&
                        std::isfinite(b.z) && std::isfinite(b.w);
    // Compares the far edges with the texture size. On a 64x64 texture, a rectangle at x 32 with
    // width 33 reaches 65 and throws, while width 32 ends exactly at 64 and passes.
    if (!finite || r.x + r.width > float(texture->GetGLWidth()) || r.y + r.height > float(texture->GetGLHeight()))
        ThrowArgumentException("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.", double(r.x), double(r.y), double(r.width),
                               double(r.height), int(texture->GetGLWidth()), int(texture->GetGLHeight()));
    // Written as a negated comparison so that NaN fails along with zero and negative values;
    // positive infinity passes the first half and is caught by the second.
    if (!(pixelsPerUnit > 0.0f) || !std::isfinite(pixelsPerUnit))
        ThrowArgumentException("PixelToUnits must be set to a positive non-zero value.");
    return GetOrCreateManagedObject(CreateSprite(*texture, r, p, pixelsPerUnit, extrude, meshType, b));
}

void Sprite_INTERNAL_get_bounds(MonoObject* self, AABB* result) { *result = ThisSprite(self).GetBounds(); }
void Sprite_INTERNAL_get_rect(MonoObject* self, Rectf* result) { *result = ThisSprite(self).GetRect(); }
MonoObject* Sprite_get_texture(MonoObject* self) { return GetOrCreateManagedObject(ThisSprite(self).GetRenderData().texture.Get()); }
MonoObject* Sprite_get_associatedAlphaSplitTexture(MonoObject* self)
{
    return GetOrCreateManagedObject(ThisSprite(self).GetRenderData().alphaTexture.Get());
}
void Sprite_INTERNAL_get_textureRect(MonoObject* self, Rectf* result)
{
    const SpriteRenderData& data = ThisSprite(self).GetRenderData();
    // With the two low setting bits as a number, 1 (packed, not as a rectangle) throws, while 0
    // (not packed) and 3 (packed as a rectangle) return the stored rectangle.
    if (IsPackedTightly(data))
        ThrowEngineException("Sprite is not rectangle-packed. TextureRect is invalid.");
    *result = data.textureRect;
}
bool Sprite_get_packed(MonoObject* self) { return (ThisSprite(self).GetRenderData().settingsRaw & kSpriteSettingPacked) != 0; }
// Returns 1 for rectangle packing and 0 for any other packing. The packed bit is tested first
// because the mode bit describes how a sprite was packed and has no meaning otherwise.
int32_t Sprite_get_packingMode(MonoObject* self)
{
    const SpriteRenderData& data = ThisSprite(self).GetRenderData();
    if ((data.settingsRaw & kSpriteSettingPacked) == 0)
        ThrowEngineException("Sprite is not packed.");
    return (data.settingsRaw & kSpriteSettingPackingModeRectangle) != 0 ? 1 : 0;
}
int32_t Sprite_get_packingRotation(MonoObject* self)
{
    const SpriteRenderData& data = ThisSprite(self).GetRenderData();
    // Same rule as for the packing mode: a rotation is reported only for a packed sprite.
    if ((data.settingsRaw & kSpriteSettingPacked) == 0)
        ThrowEngineException("Sprite is not packed.");
    return static_cast<int32_t>(data.GetPackingRotation());
}
void Sprite_Internal_GetTextureRectOffset(MonoObject* self, Vector2f* result)
{
    const SpriteRenderData& data = ThisSprite(self).GetRenderData();
    // The offset belongs to the texture rectangle, so it is refused in the same case as the
    // rectangle itself.
    if (IsPackedTightly(data))
        ThrowEngineException("Sprite is not rectangle-packed. TextureRectOffset is invalid.");
    *result = data.textureRectOffset;
}
// The sprite keeps its pivot as a fraction of its rectangle, and scripts get it in the rectangle's
// units. A 64x32 rectangle with pivot (0.5, 0.25) gives (32, 8).
void Sprite_Internal_GetPivot(MonoObject* self, Vector2f* result)
{
    const Sprite& sprite = ThisSprite(self);
    *result = Vector2f(sprite.GetRect().width * sprite.GetPivot().x, sprite.GetRect().height * sprite.GetPivot().y);
}
void Sprite_INTERNAL_get_border(MonoObject* self, Vector4f* result) { *result = ThisSprite(self).GetBorder(); }

// A channel of the sprite's own mesh (never a renderer's generated one) as x, y pairs; empty
// without the mesh or the channel. The mesh reference is held while copying.
MonoArray* CopyMeshChannel(const Sprite& sprite, int channel)
{
    // The class is looked up before the mesh is acquired, so this early return has no reference to
    // give back.
    MonoClass* vectorClass = GetEngineClass(kEngineClassVector2);
    if (vectorClass == nullptr)
        return nullptr;
    // Takes a reference that has to be matched by the release at the end; returning in between
    // would leak it.
    MeshSharedData* mesh = sprite.GetRenderData().AcquireMeshData();
    // A missing mesh and a missing channel both become a count of 0 and lead to the empty array
    // below, so a script can tell "no data" from a failed allocation, which gives null.
    const uint32_t count = mesh != nullptr && mesh->vertexData.HasChannel(channel) ? mesh->vertexData.GetVertexCount() : 0;
    MonoArray* array = nullptr;
    if (count != 0)
    {
        // Two components are read per vertex, so a channel that stores more, such as a position
        // with z, gives just its x and y.
        const FloatChannelReader reader(mesh->vertexData, channel, 2);
        array = NewManagedArray(vectorClass, sizeof(Vector2f), reader.GetCount());
        // The null test ends the loop when the allocation failed, and control still reaches the
        // release below.
        for (uint32_t i = 0; array != nullptr && i < reader.GetCount(); ++i)
        {
            const Vector2f value = reader.Get<Vector2f>(i);
            // The bytes are copied as they are, which requires the managed vector to have the same
            // two-float layout as Vector2f.
            std::memcpy(ManagedArrayElementAddress(array, i, sizeof(Vector2f)), &value, sizeof(value));
        }
    }
    else
        array = NewManagedArray(vectorClass, sizeof(Vector2f), 0);
    // All paths after the acquire come through here, including the one where there was no mesh and
    // the pointer is null.
    ReleaseMeshSharedData(mesh);
    return array;
}

// Reads the vertex channel without preparing the render data first, unlike Sprite_get_uv.
MonoArray* Sprite_get_vertices(MonoObject* self) { return CopyMeshChannel(ThisSprite(self), kShaderChannelVertex); }

// Each index read as 16 bits, as many as the index format's size gives.
MonoArray* Sprite_get_triangles(MonoObject* self)
{
    const Sprite& sprite = ThisSprite(self);
    const CorlibClassTable* corlib = GetCorlibClassTable();
    // Tested before the mesh is acquired, for the same reason as in CopyMeshChannel: returning
    // here leaves no reference held.
    if (corlib == nullptr || corlib->uint16Class == nullptr)
        return nullptr;
    MeshSharedData* mesh = sprite.GetRenderData().AcquireMeshData();
    const uint32_t count = mesh != nullptr ? mesh->GetIndexCount() : 0;
    // Allocated even for a count of 0, so a sprite without a mesh gives an empty array and not
    // null.
    MonoArray* array = NewManagedArray(corlib->uint16Class, sizeof(uint16_t), count);
    // The distance in bytes between two indices in the buffer. The 0 used without a mesh never
    // matters, because count is then 0 as well and the loop doesn't run.
    const uint32_t size = mesh != nullptr ? mesh->GetIndexSize() : 0;
    for (uint32_t i = 0; array != nullptr && i < count; ++i)
    {
        uint16_t index = 0;
        // The offset is widened to size_t before multiplying, so it isn't computed in 32 bits.
        // With two-byte indices, index 3 is read from byte 6. The memcpy avoids any demand on the
        // alignment of the buffer.
        std::memcpy(&index, mesh->indexBuffer.data() + size_t(i) * size, sizeof(index));
        *static_cast<uint16_t*>(ManagedArrayElementAddress(array, i, sizeof(uint16_t))) = index;
    }
    // Must stay after the loop, which reads directly from the mesh's index buffer.
    ReleaseMeshSharedData(mesh);
    return array;
}

// The texture coordinates exist once the render data is prepared.
MonoArray* Sprite_get_uv(MonoObject* self)
{
    Sprite& sprite = ThisSprite(self);
    // Has to run before the copy: CopyMeshChannel only looks at what the mesh already holds and
    // would return an empty array if the channel weren't there yet.
    sprite.PrepareRenderData(true);
    return CopyMeshChannel(sprite, kShaderChannelTexCoord0);
}

// A null array counts as empty, so the override's own checks and messages apply.
void Sprite_OverrideGeometry(MonoObject* self, MonoArray* vertices, MonoArray* triangles)
{
    Sprite& sprite = ThisSprite(self);
    // Asked before the arrays are looked at, so a sprite that refuses is reported in the log and
    // left unchanged, whatever the script passed. The physics-shape calls ask the same question
    // with false.
    if (!sprite.CanOverride(true))
    {
        MORIX_LOG_ERROR_OBJECT(sprite.GetInstanceID(), "Not allowed to override geometry on sprite '%s'", sprite.GetName());
        return;
    }
    const int32_t vertexCount = ManagedArrayLength(vertices);
    const int32_t indexCount = ManagedArrayLength(triangles);
    // An element address is requested only when element 0 exists; an empty array is passed on as a
    // null pointer with a count of 0.
    const Vector2f* vertexData = vertexCount > 0 ? static_cast<const Vector2f*>(ManagedArrayElementAddress(vertices, 0, sizeof(Vector2f))) : nullptr;
    const uint16_t* indexData = indexCount > 0 ? static_cast<const uint16_t*>(ManagedArrayElementAddress(triangles, 0, sizeof(uint16_t))) : nullptr;
    // The pointers lead straight into the managed arrays, with no copy made here, unlike in
    // Sprite_OverridePhysicsShape. The counts are held at 0 or more before they become unsigned,
    // where a negative one would turn into a huge number.
    sprite.OverrideGeometry(vertexData, uint32_t(vertexCount > 0 ? vertexCount : 0), indexData, uint32_t(indexCount > 0 ? indexCount : 0));
}

float Sprite_get_pixelsPerUnit(MonoObject* self) { return ThisSprite(self).GetPixelsToUnits(); }
int32_t Sprite_GetPhysicsShapeCount(MonoObject* self) { return static_cast<int32_t>(ThisSprite(self).GetPhysicsShape().size()); }
int32_t Sprite_Internal_GetPhysicsShapePointCount(MonoObject* self, int32_t index) { return ThisSprite(self).GetPhysicsShapePointCount(index); }

// The outline's points (the sprite's units, unconverted) into the list: its backing array
// replaced only when shorter, later elements untouched, the count set and the version moved on.
int32_t Sprite_GetPhysicsShapeImpl(MonoObject* self, int32_t index, MonoObject* list)
{
    const Sprite& sprite = ThisSprite(self);
    const Polygon2DPathList& shapes = sprite.GetPhysicsShape();
    const int32_t count = static_cast<int32_t>(shapes.size());
    // The index is checked before the list, so with both wrong the script sees the index
    // exception. With two outlines, index 2 reports that it is out of bounds (0-1).
    if (index < 0 || index >= count)
        ThrowManagedException(CreateIndexOutOfRangeException("Index (%d) is out of bounds (0-%d)", index, count - 1));
    ManagedListLayout layout;
    // Fills in the layout that the item and count steps below depend on; a list without one is
    // reported as a null argument.
    if (!GetManagedListLayout(list, layout))
        ThrowArgumentNullException("physicsShape");
    const Polygon2DPath& path = shapes[size_t(index)];
    const int32_t n = static_cast<int32_t>(path.size());
    // An outline without points skips the backing array altogether, and the list just gets a count
    // of 0.
    if (n > 0)
    {
        MonoArray* items = EnsureManagedListItems(list, layout, n);
        // If the backing array couldn't be made long enough, the call returns 0 before the copy,
        // and the list keeps its old count.
        if (items == nullptr || ManagedArrayLength(items) < n)
            return 0;
        // One block copy for all points, relying on the path storing them contiguously in the
        // layout of the managed vector.
        std::memcpy(ManagedArrayElementAddress(items, 0, sizeof(Vector2f)), path.data(), size_t(n) * sizeof(Vector2f));
    }
    // Set after the copy, so the count never covers points that haven't been written. A list of
    // five that receives a four-point outline ends with a count of 4, its fifth element still in
    // the backing array.
    SetManagedListCount(list, layout, n);
    return n;
}

// Keeps the first count outlines and adds empty ones; a negative count would become a huge
// size, so it is refused.
void Sprite_OverridePhysicsShapeCount(MonoObject* self, int32_t count)
{
    Sprite& sprite = ThisSprite(self);
    if (count < 0)
        ThrowArgumentException("Physics Shape count %d is negative.", count);
    // By now the count is known not to be negative. If the sprite can't be overridden, the call
    // ends without an exception and the outlines stay as they were.
    if (sprite.CanOverride(false))
        sprite.SetPhysicsShapeCount(size_t(count));
}

// Points in pixels from the rectangle's lower-left corner; copied before the sprite takes them.
void Sprite_OverridePhysicsShape(MonoObject* self, MonoArray* points, int32_t index)
{
    Sprite& sprite = ThisSprite(self);
    const int32_t count = ManagedArrayLength(points);
    // An outline needs at least a triangle. The test comes before CanOverride, so two points throw
    // even for a sprite that would refuse the change, and it comes before the buffer below exists,
    // so the throw leaves no memory behind.
    if (count < 3)
        ThrowManagedException(CreateArgumentException("Physics Shape at %d has less than 3 vertices (%d).", index, count));
    if (!sprite.CanOverride(false))
        return;
    dynamic_array<Vector2f> copy(kMemTempAlloc);
    // The elements can stay uninitialized because the memcpy that follows writes all of them.
    copy.resize_uninitialized(size_t(count));
    std::memcpy(copy.data(), ManagedArrayElementAddress(points, 0, sizeof(Vector2f)), size_t(count) * sizeof(Vector2f));
    // The index goes to the sprite as the script gave it; this function uses it only in its
    // exception text.
    sprite.SetPhysicsShape(copy.data(), copy.size(), index);
}

int32_t SpriteRenderer_get_drawMode(MonoObject* self) { return ThisRenderer(self).GetDrawMode(); }
void SpriteRenderer_set_drawMode(MonoObject* self, SpriteDrawMode mode) { ThisRenderer(self).SetDrawMode(mode); }
bool SpriteRenderer_get_shouldSupportTiling(MonoObject* self) { return ThisRenderer(self).ShouldSupportTiling(); }
void SpriteRenderer_INTERNAL_get_size(MonoObject* self, Vector2f* result) { *result = ThisRenderer(self).GetSize(); }
void SpriteRenderer_INTERNAL_set_size(MonoObject* self, const Vector2f* size) { ThisRenderer(self).SetSize(*size); }
float SpriteRenderer_get_adaptiveModeThreshold(MonoObject* self) { return ThisRenderer(self).GetAdaptiveModeThreshold(); }
void SpriteRenderer_set_adaptiveModeThreshold(MonoObject* self, float threshold) { ThisRenderer(self).SetAdaptiveModeThreshold(threshold); }
int32_t SpriteRenderer_get_tileMode(MonoObject* self) { return ThisRenderer(self).GetSpriteTileMode(); }
void SpriteRenderer_set_tileMode(MonoObject* self, SpriteTileMode mode) { ThisRenderer(self).SetSpriteTileMode(mode); }
MonoObject* SpriteRenderer_GetSprite_INTERNAL(MonoObject* self)
{
    // The renderer refers to its sprite by instance ID. ID 0, meaning no sprite, is never looked
    // up and leads to a null pointer.
    const InstanceID id = ThisRenderer(self).GetSprite();
    return GetOrCreateManagedObject(id != 0 ? PPtr<Sprite>::FromInstanceID(id).Get() : nullptr);
}
void SpriteRenderer_SetSprite_INTERNAL(MonoObject* self, MonoObject* sprite)
{
    // Kept as its own statement so that the renderer is checked before the sprite argument is
    // looked at.
    SpriteRenderer& renderer = ThisRenderer(self);
    // The renderer stores an ID and not a pointer, which the getter above resolves again on each
    // call.
    renderer.SetSprite(GetInstanceIDOfManagedObject(sprite));
}
void SpriteRenderer_INTERNAL_get_color(MonoObject* self, ColorRGBA* result) { *result = ThisRenderer(self).GetColor(); }
void SpriteRenderer_INTERNAL_set_color(MonoObject* self, const ColorRGBA* color) { ThisRenderer(self).SetColor(*color); }
bool SpriteRenderer_get_flipX(MonoObject* self) { return ThisRenderer(self).GetFlipX(); }
// Any non-zero byte is true.
void SpriteRenderer_set_flipX(MonoObject* self, uint8_t flip) { ThisRenderer(self).SetFlipX(flip != 0); }
bool SpriteRenderer_get_flipY(MonoObject* self) { return ThisRenderer(self).GetFlipY(); }
// Received as a byte, as for flipX: a C++ bool that holds anything other than 0 or 1 has undefined
// behavior, whereas comparing a byte with 0 is well defined.
void SpriteRenderer_set_flipY(MonoObject* self, uint8_t flip) { ThisRenderer(self).SetFlipY(flip != 0); }
int32_t SpriteRenderer_get_maskInteraction(MonoObject* self) { return ThisRenderer(self).GetMaskInteraction(); }
void SpriteRenderer_set_maskInteraction(MonoObject* self, int32_t interaction) { ThisRenderer(self).SetMaskInteraction(interaction); }
// The bounds are calculated by the renderer at the time of the call and written to the caller's
// struct.
void SpriteRenderer_INTERNAL_CALL_GetSpriteBounds(MonoObject* self, AABB* result) { *result = ThisRenderer(self).CalculateLocalBounds(); }

// In the four data-utility calls the sprite is an ordinary argument, not the object the method is
// called on, so they go through RequiredNativeOf and not ThisSprite.
void DataUtility_INTERNAL_CALL_GetInnerUV(MonoObject* sprite, Vector4f* result) { *result = RequiredNativeOf<Sprite>(sprite).GetInnerUV(); }
void DataUtility_INTERNAL_CALL_GetOuterUV(MonoObject* sprite, Vector4f* result) { *result = RequiredNativeOf<Sprite>(sprite).GetOuterUV(); }
void DataUtility_INTERNAL_CALL_GetPadding(MonoObject* sprite, Vector4f* result) { *result = RequiredNativeOf<Sprite>(sprite).GetPadding(); }
// The least size is the sum of opposite borders, x with z for the width and y with w for the
// height. A border of (4, 6, 8, 2) gives (12, 8); at any smaller size the opposite borders would
// overlap.
void DataUtility_Internal_GetMinSize(MonoObject* sprite, Vector2f* result)
{
    const Vector4f& border = RequiredNativeOf<Sprite>(sprite).GetBorder();
    *result = Vector2f(border.x + border.z, border.y + border.w);
}

// clang-format off
#define MORIX_SPRITE_CALLS(CALL) \
    CALL("Sprite", INTERNAL_CALL_Create, Sprite_INTERNAL_CALL_Create) \
    CALL("Sprite", INTERNAL_get_bounds, Sprite_INTERNAL_get_bounds) \
    CALL("Sprite", INTERNAL_get_rect, Sprite_INTERNAL_get_rect) \
    CALL("Sprite", get_texture, Sprite_get_texture) \
    CALL("Sprite", get_associatedAlphaSplitTexture, Sprite_get_associatedAlphaSplitTexture) \
    CALL("Sprite", INTERNAL_get_textureRect, Sprite_INTERNAL_get_textureRect) \
    CALL("Sprite", get_packed, Sprite_get_packed) \
    CALL("Sprite", get_packingMode, Sprite_get_packingMode) \
    CALL("Sprite", get_packingRotation, Sprite_get_packingRotation) \
    CALL("Sprite", Internal_GetTextureRectOffset, Sprite_Internal_GetTextureRectOffset) \
    CALL("Sprite", Internal_GetPivot, Sprite_Internal_GetPivot) \
    CALL("Sprite", INTERNAL_get_border, Sprite_INTERNAL_get_border) \
    CALL("Sprite", get_vertices, Sprite_get_vertices) \
    CALL("Sprite", get_triangles, Sprite_get_triangles) \
    CALL("Sprite", get_uv, Sprite_get_uv) \
    CALL("Sprite", OverrideGeometry, Sprite_OverrideGeometry) \
    CALL("SpriteRenderer", get_drawMode, SpriteRenderer_get_drawMode) \
    CALL("SpriteRenderer", set_drawMode, SpriteRenderer_set_drawMode) \
    CALL("SpriteRenderer", get_shouldSupportTiling, SpriteRenderer_get_shouldSupportTiling) \
    CALL("SpriteRenderer", INTERNAL_get_size, SpriteRenderer_INTERNAL_get_size) \
    CALL("SpriteRenderer", INTERNAL_set_size, SpriteRenderer_INTERNAL_set_size) \
    CALL("SpriteRenderer", get_adaptiveModeThreshold, SpriteRenderer_get_adaptiveModeThreshold) \
    CALL("SpriteRenderer", set_adaptiveModeThreshold, SpriteRenderer_set_adaptiveModeThreshold) \
    CALL("SpriteRenderer", get_tileMode, SpriteRenderer_get_tileMode) \
    CALL("SpriteRenderer", set_tileMode, SpriteRenderer_set_tileMode) \
    CALL("SpriteRenderer", GetSprite_INTERNAL, SpriteRenderer_GetSprite_INTERNAL) \
    CALL("SpriteRenderer", SetSprite_INTERNAL, SpriteRenderer_SetSprite_INTERNAL) \
    CALL("SpriteRenderer", INTERNAL_get_color, SpriteRenderer_INTERNAL_get_color) \
    CALL("SpriteRenderer", INTERNAL_set_color, SpriteRenderer_INTERNAL_set_color) \
    CALL("SpriteRenderer", get_flipX, SpriteRenderer_get_flipX) \
    CALL("SpriteRenderer", set_flipX, SpriteRenderer_set_flipX) \
    CALL("SpriteRenderer", get_flipY, SpriteRenderer_get_flipY) \
    CALL("SpriteRenderer", set_flipY, SpriteRenderer_set_flipY) \
    CALL("SpriteRenderer", get_maskInteraction, SpriteRenderer_get_maskInteraction) \
    CALL("SpriteRenderer", set_maskInteraction, SpriteRenderer_set_maskInteraction) \
    CALL("SpriteRenderer", INTERNAL_CALL_GetSpriteBounds, SpriteRenderer_INTERNAL_CALL_GetSpriteBounds) \
    CALL("Sprites.DataUtility", INTERNAL_CALL_GetInnerUV, DataUtility_INTERNAL_CALL_GetInnerUV) \
    CALL("Sprites.DataUtility", INTERNAL_CALL_GetOuterUV, DataUtility_INTERNAL_CALL_GetOuterUV) \
    CALL("Sprites.DataUtility", INTERNAL_CALL_GetPadding, DataUtility_INTERNAL_CALL_GetPadding) \
    CALL("Sprites.DataUtility", Internal_GetMinSize, DataUtility_Internal_GetMinSize)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kSprite, MORIX_SPRITE_CALLS)

// clang-format off
#define MORIX_SPRITE_PHYSICS_SHAPE_CALLS(CALL) \
    CALL("Sprite", get_pixelsPerUnit, Sprite_get_pixelsPerUnit) \
    CALL("Sprite", GetPhysicsShapeCount, Sprite_GetPhysicsShapeCount) \
    CALL("Sprite", Internal_GetPhysicsShapePointCount, Sprite_Internal_GetPhysicsShapePointCount) \
    CALL("Sprite", GetPhysicsShapeImpl, Sprite_GetPhysicsShapeImpl) \
    CALL("Sprite", OverridePhysicsShapeCount, Sprite_OverridePhysicsShapeCount) \
    CALL("Sprite", OverridePhysicsShape, Sprite_OverridePhysicsShape)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kSpritePhysicsShape, MORIX_SPRITE_PHYSICS_SHAPE_CALLS)
} // namespace

// Covers three managed classes with one table, but not all calls of the sprite class.
void RegisterSpriteBindings() { RegisterInternalCallTable(kSpriteNames, kSpriteFunctions); }
// Adds the remaining sprite calls, from pixels per unit to the outline overrides. Scripts need
// both registrations for the complete class.
void RegisterSprite2Bindings() { RegisterInternalCallTable(kSpritePhysicsShapeNames, kSpritePhysicsShapeFunctions); }
} // namespace morix
