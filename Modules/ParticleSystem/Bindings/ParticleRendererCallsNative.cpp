// The ParticleSystemRenderer rows of the particle module's table: the drawing settings stored
// as scripts give them (the geometry jobs read snapshots of them, so no call waits), the four
// particle meshes, the vertex stream list and the trail material in slot 1. A null or destroyed
// renderer throws "NullReferenceException" without a message before any effect.
#include "Modules/ParticleSystem/Bindings/ParticleSystemCalls.h"

#include <algorithm>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/ParticleSystem/Bindings/ParticleRecordMarshalling.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"

namespace morix
{
namespace
{
ParticleSystemRenderer& RendererOf(MonoObject* self) { return NativeThisOrThrow<ParticleSystemRenderer>(self); }

// Bounds every loop over mesh slots below.
constexpr int kMeshSlots = 4;

// The renderer stores instance IDs, so the mesh is looked up again on each call, and a slot whose
// ID no longer resolves counts as empty.
Mesh* ResolvedMesh(const ParticleSystemRenderer& renderer, int slot) { return PPtr<Mesh>::FromInstanceID(renderer.GetMeshID(slot)).Get(); }

// Counts the slots that resolve, not the highest one in use: meshes in slots 0 and 2 with slot 1
// empty give 2.
int32_t ResolvedMeshCount(const ParticleSystemRenderer& renderer)
{
    int32_t count = 0;
    for (int slot = 0; slot < kMeshSlots; ++slot)
        count += ResolvedMesh(renderer, slot) != nullptr ? 1 : 0;
    return count;
}
} // namespace

int32_t ParticleSystemRenderer_get_renderMode(MonoObject* self) { return RendererOf(self).m_RenderMode; }

// The derived vertex layout depends on the mode (mesh mode takes the first mesh's channels).
void ParticleSystemRenderer_set_renderMode(MonoObject* self, int32_t value)
{
    ParticleSystemRenderer& renderer = RendererOf(self);
    // Kept in 16 bits, so only the low half of the script's value survives: 65537 would be stored
    // as 1.
    renderer.m_RenderMode = static_cast<uint16_t>(value);
    // The hash describes the layout of the mode just replaced, so it is reset together with the
    // mode.
    renderer.layoutHash = 0;
}

int32_t ParticleSystemRenderer_get_sortMode(MonoObject* self) { return RendererOf(self).m_SortMode; }
// Narrowed to 16 bits like the render mode, but the layout hash is left as it is.
void ParticleSystemRenderer_set_sortMode(MonoObject* self, int32_t value) { RendererOf(self).m_SortMode = static_cast<uint16_t>(value); }
float ParticleSystemRenderer_get_lengthScale(MonoObject* self) { return RendererOf(self).m_LengthScale; }
void ParticleSystemRenderer_set_lengthScale(MonoObject* self, float value) { RendererOf(self).m_LengthScale = value; }
float ParticleSystemRenderer_get_velocityScale(MonoObject* self) { return RendererOf(self).m_VelocityScale; }
void ParticleSystemRenderer_set_velocityScale(MonoObject* self, float value) { RendererOf(self).m_VelocityScale = value; }
float ParticleSystemRenderer_get_cameraVelocityScale(MonoObject* self) { return RendererOf(self).m_CameraVelocityScale; }
void ParticleSystemRenderer_set_cameraVelocityScale(MonoObject* self, float value) { RendererOf(self).m_CameraVelocityScale = value; }
float ParticleSystemRenderer_get_normalDirection(MonoObject* self) { return RendererOf(self).m_NormalDirection; }
void ParticleSystemRenderer_set_normalDirection(MonoObject* self, float value) { RendererOf(self).m_NormalDirection = value; }
int32_t ParticleSystemRenderer_get_alignment(MonoObject* self) { return RendererOf(self).m_RenderAlignment; }
// Stored without the 16-bit narrowing that the render and sort modes get.
void ParticleSystemRenderer_set_alignment(MonoObject* self, int32_t value) { RendererOf(self).m_RenderAlignment = value; }
float ParticleSystemRenderer_get_sortingFudge(MonoObject* self) { return RendererOf(self).m_SortingFudge; }
void ParticleSystemRenderer_set_sortingFudge(MonoObject* self, float value) { RendererOf(self).m_SortingFudge = value; }
float ParticleSystemRenderer_get_minParticleSize(MonoObject* self) { return RendererOf(self).m_MinParticleSize; }
// The minimum and maximum sizes are stored independently and neither setter compares them, so
// scripts may assign the two in either order.
void ParticleSystemRenderer_set_minParticleSize(MonoObject* self, float value) { RendererOf(self).m_MinParticleSize = value; }
float ParticleSystemRenderer_get_maxParticleSize(MonoObject* self) { return RendererOf(self).m_MaxParticleSize; }
void ParticleSystemRenderer_set_maxParticleSize(MonoObject* self, float value) { RendererOf(self).m_MaxParticleSize = value; }

void ParticleSystemRenderer_INTERNAL_get_pivot(MonoObject* self, Vector3f* value)
{
    const ParticleSystemRenderer& renderer = RendererOf(self);
    // Checked after the renderer, so a call with both a dead renderer and a null pointer reports
    // the renderer.
    ThrowIfNullArgument(value);
    *value = renderer.m_Pivot;
}

void ParticleSystemRenderer_INTERNAL_set_pivot(MonoObject* self, const Vector3f* value)
{
    ParticleSystemRenderer& renderer = RendererOf(self);
    ThrowIfNullArgument(value);
    renderer.m_Pivot = *value;
}

int32_t ParticleSystemRenderer_get_maskInteraction(MonoObject* self) { return RendererOf(self).m_MaskInteraction; }
// Goes through the renderer's setter, whereas the getter reads the field directly.
void ParticleSystemRenderer_set_maskInteraction(MonoObject* self, int32_t value) { RendererOf(self).SetMaskInteraction(value); }

MonoObject* ParticleSystemRenderer_get_mesh(MonoObject* self)
{
    // Looks at slot 0 only. If that slot is empty the answer is null, even when a later slot holds
    // a mesh.
    Mesh* mesh = ResolvedMesh(RendererOf(self), 0);
    return mesh != nullptr ? GetOrCreateManagedObject(mesh) : nullptr;
}

void ParticleSystemRenderer_set_mesh(MonoObject* self, MonoObject* mesh)
{
    ParticleSystemRenderer& renderer = RendererOf(self);
    // Replaces slot 0 and leaves slots 1 to 3 alone; SetMeshes is the call that rewrites all of
    // them. UpdateMeshes has to follow the ID change to see the new mesh.
    renderer.SetMesh(0, GetInstanceIDOfManagedObject(mesh));
    renderer.UpdateMeshes();
}

int32_t ParticleSystemRenderer_Internal_GetMeshCount(MonoObject* self) { return ResolvedMeshCount(RendererOf(self)); }

void ParticleSystemRenderer_SetMeshes(MonoObject* self, MonoArray* meshes, int32_t size)
{
    ParticleSystemRenderer& renderer = RendererOf(self);
    const int32_t length = ManagedArrayLength(meshes);
    // A negative size means the whole array, and a size past the end is cut to the length. With 6
    // meshes and size -1, n is 6 and kept is 4; with 2 meshes and size 3, both are 2.
    const int32_t n = size < 0 ? length : std::min(size, length);
    const int32_t kept = std::min(n, kMeshSlots);
    // All four slots are written, so slots past the given meshes are emptied with ID 0: two meshes
    // fill slots 0 and 1 and clear 2 and 3. The test against kept also stops the array from being
    // read beyond its end.
    for (int slot = 0; slot < kMeshSlots; ++slot)
        renderer.SetMesh(slot, slot < kept ? GetInstanceIDOfManagedObject(ManagedArrayObjectElement(meshes, slot)) : 0);
    // Runs once after the last slot, so it works on the complete new set and not on a mixture of
    // old and new meshes.
    renderer.UpdateMeshes();
}

int32_t ParticleSystemRenderer_GetMeshes(MonoObject* self, MonoArray* meshes)
{
    const ParticleSystemRenderer& renderer = RendererOf(self);
    // Stops the loop at whichever runs out first, room in the array or resolved meshes.
    const int32_t limit = std::min(ManagedArrayLength(meshes), ResolvedMeshCount(renderer));
    int32_t written = 0;
    // Empty slots are skipped and the results packed: meshes in slots 0 and 2 land in elements 0
    // and 1. Slot numbers and array indices therefore need not agree, and elements from the
    // returned count onward are left untouched.
    for (int slot = 0; slot < kMeshSlots && written < limit; ++slot)
        if (Mesh* mesh = ResolvedMesh(renderer, slot))
            SetManagedArrayObjectElement(meshes, written++, GetOrCreateManagedObject(mesh));
    return written;
}

int32_t ParticleSystemRenderer_get_activeVertexStreamsCount(MonoObject* self) { return RendererOf(self).GetActiveVertexStreamsCount(); }

void ParticleSystemRenderer_SetActiveVertexStreamsInternal(MonoObject* self, MonoObject* streams)
{
    ParticleSystemRenderer& renderer = RendererOf(self);
    int32_t count = 0;
    // The codes are read in place as 4-byte integers from the list's item array. A null list
    // throws without a message, since none is passed.
    const auto* codes = static_cast<const int32_t*>(CheckedListElements(streams, sizeof(int32_t), count, nullptr));
    // An empty list arrives as a null pointer and is passed on with count 0, so it sets an empty
    // stream selection instead of being ignored.
    renderer.SetActiveVertexStreams(codes, codes != nullptr ? count : 0);
}

void ParticleSystemRenderer_GetActiveVertexStreamsInternal(MonoObject* self, MonoObject* streams)
{
    const ParticleSystemRenderer& renderer = RendererOf(self);
    const int32_t count = renderer.GetActiveVertexStreamsCount();
    // The list is resized to the exact stream count before copying, so entries left from earlier
    // use do not remain in its count. With no streams the pointer is null and the list simply ends
    // up empty.
    auto* codes = static_cast<int32_t*>(ResizeListForCount(streams, sizeof(int32_t), count, nullptr));
    if (codes != nullptr)
        renderer.GetActiveVertexStreams(codes, count);
}

MonoObject* ParticleSystemRenderer_get_trailMaterial(MonoObject* self)
{
    const ParticleSystemRenderer& renderer = RendererOf(self);
    // The trail material lives at index 1, which exists only from two material slots upward. The
    // getter answers null here and does not grow the list.
    if (renderer.GetMaterialCount() < 2)
        return nullptr;
    Material* material = PPtr<Material>::FromInstanceID(renderer.GetMaterialID(1)).Get();
    return material != nullptr ? GetOrCreateManagedObject(material) : nullptr;
}

void ParticleSystemRenderer_set_trailMaterial(MonoObject* self, MonoObject* material)
{
    ParticleSystemRenderer& renderer = RendererOf(self);
    // Grows the material list just far enough for index 1 to exist. A renderer with three or more
    // materials keeps its count.
    if (renderer.GetMaterialCount() < 2)
        renderer.SetMaterialCount(2);
    // Must come after the resize, because index 1 is not there with fewer than two slots.
    renderer.SetMaterialID(1, GetInstanceIDOfManagedObject(material));
}
} // namespace morix
