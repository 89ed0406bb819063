// The internal calls of "MorixEngine.SkinnedMeshRenderer": its settings, mesh and root bone, its
// blend-shape weights, baking and its local bounds. A null or dead renderer throws
// "NullReferenceException" without a message; object arguments are passed on as their native
// objects (null for a null or dead one). Main thread.

#include "Foundation/Math/AABB.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/GraphicsBindings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"

namespace morix
{
namespace
{
// Answers null itself, so GetOrCreateManagedObject is called only with a real object.
MonoObject* ManagedOrNull(Object* object) { return object != nullptr ? GetOrCreateManagedObject(object) : nullptr; }

// Every call here reaches its renderer through this function. It either returns a live renderer or
// throws, so callers use the reference without a check, and nothing after a failed call runs.
SkinnedMeshRenderer& Self(MonoObject* self) { return NativeThisOrThrow<SkinnedMeshRenderer>(self); }

int32_t SkinnedMeshRenderer_get_quality(MonoObject* self) { return Self(self).GetQualityField(); }
void SkinnedMeshRenderer_set_quality(MonoObject* self, int32_t value) { Self(self).SetQuality(value); }
bool SkinnedMeshRenderer_get_updateWhenOffscreen(MonoObject* self) { return Self(self).GetUpdateWhenOffscreen(); }
void SkinnedMeshRenderer_set_updateWhenOffscreen(MonoObject* self, bool value) { Self(self).SetUpdateWhenOffscreen(value); }
// A renderer without a root bone gives a managed null rather than a wrapper.
MonoObject* SkinnedMeshRenderer_get_rootBone(MonoObject* self) { return ManagedOrNull(Self(self).GetRootBone()); }

void SkinnedMeshRenderer_set_rootBone(MonoObject* self, MonoObject* bone)
{
    // A null result is not refused: it is passed to SetRootBone like any other value, so a script
    // can assign null.
    Transform* transform = NativeOfManaged<Transform>(bone);
    Self(self).SetRootBone(transform);
}

MonoObject* SkinnedMeshRenderer_get_sharedMesh(MonoObject* self) { return ManagedOrNull(Self(self).GetMesh()); }

void SkinnedMeshRenderer_set_sharedMesh(MonoObject* self, MonoObject* mesh)
{
    // As with the root bone, null goes through to SetMesh. This differs from BakeMesh, where a
    // null mesh ends the call without effect.
    Mesh* native = NativeOfManaged<Mesh>(mesh);
    Self(self).SetMesh(native);
}

bool SkinnedMeshRenderer_get_skinnedMotionVectors(MonoObject* self) { return Self(self).GetSkinnedMotionVectors(); }
void SkinnedMeshRenderer_set_skinnedMotionVectors(MonoObject* self, bool value) { Self(self).SetSkinnedMotionVectors(value); }
// The cast turns a negative index into a very large one: -1 becomes 4294967295. The renderer
// therefore never sees a negative index, and an upper bound is the only range test it can need.
float SkinnedMeshRenderer_GetBlendShapeWeight(MonoObject* self, int32_t index) { return Self(self).GetBlendShapeWeight(static_cast<uint32_t>(index)); }

void SkinnedMeshRenderer_SetBlendShapeWeight(MonoObject* self, int32_t index, float value)
{
    // Converts the index the same way as the getter, so both address the same blend shape for the
    // same number. The weight is passed on unchanged, with no clamping here.
    Self(self).SetBlendShapeWeight(static_cast<uint32_t>(index), value);
}

void SkinnedMeshRenderer_BakeMesh(MonoObject* self, MonoObject* mesh)
{
    Mesh* target = NativeOfManaged<Mesh>(mesh);
    // Resolved before the mesh is tested, so a dead renderer throws even when the mesh is null
    // too. Moving this into the branch would hide that error.
    SkinnedMeshRenderer& renderer = Self(self);
    // BakeMesh takes a reference, so a null or dead mesh must stop here; the call then does
    // nothing.
    if (target != nullptr)
        renderer.BakeMesh(*target);
}

void SkinnedMeshRenderer_GetLocalAABB_Injected(MonoObject* self, AABB* result)
{
    // Fetched outside the null test for the same reason as in BakeMesh: the renderer is checked
    // whether or not there is somewhere to put the result.
    SkinnedMeshRenderer& renderer = Self(self);
    // The caller owns the memory and receives a copy of the bounds. With a null pointer nothing is
    // written.
    if (result != nullptr)
        *result = renderer.GetLocalAABB();
}

void SkinnedMeshRenderer_SetLocalAABB_Injected(MonoObject* self, const AABB* bounds)
{
    SkinnedMeshRenderer& renderer = Self(self);
    // Null bounds leave the renderer's current bounds as they are; they do not reset them.
    if (bounds != nullptr)
        renderer.SetLocalAABB(*bounds);
}

// clang-format off
#define MORIX_SKINNED_MESH_RENDERER_CALLS(CALL) \
    CALL("SkinnedMeshRenderer", get_quality, SkinnedMeshRenderer_get_quality) \
    CALL("SkinnedMeshRenderer", set_quality, SkinnedMeshRenderer_set_quality) \
    CALL("SkinnedMeshRenderer", get_updateWhenOffscreen, SkinnedMeshRenderer_get_updateWhenOffscreen) \
    CALL("SkinnedMeshRenderer", set_updateWhenOffscreen, SkinnedMeshRenderer_set_updateWhenOffscreen) \
    CALL("SkinnedMeshRenderer", get_rootBone, SkinnedMeshRenderer_get_rootBone) \
    CALL("SkinnedMeshRenderer", set_rootBone, SkinnedMeshRenderer_set_rootBone) \
    CALL("SkinnedMeshRenderer", get_sharedMesh, SkinnedMeshRenderer_get_sharedMesh) \
    CALL("SkinnedMeshRenderer", set_sharedMesh, SkinnedMeshRenderer_set_sharedMesh) \
    CALL("SkinnedMeshRenderer", get_skinnedMotionVectors, SkinnedMeshRenderer_get_skinnedMotionVectors) \
    CALL("SkinnedMeshRenderer", set_skinnedMotionVectors, SkinnedMeshRenderer_set_skinnedMotionVectors) \
    CALL("SkinnedMeshRenderer", GetBlendShapeWeight, SkinnedMeshRenderer_GetBlendShapeWeight) \
    CALL("SkinnedMeshRenderer", SetBlendShapeWeight, SkinnedMeshRenderer_SetBlendShapeWeight) \
    CALL("SkinnedMeshRenderer", BakeMesh, SkinnedMeshRenderer_BakeMesh) \
    CALL("SkinnedMeshRenderer", GetLocalAABB_Injected, SkinnedMeshRenderer_GetLocalAABB_Injected) \
    CALL("SkinnedMeshRenderer", SetLocalAABB_Injected, SkinnedMeshRenderer_SetLocalAABB_Injected)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kSkinnedMeshRenderer, MORIX_SKINNED_MESH_RENDERER_CALLS)
} // namespace

// Both tables are generated from the one call list above, which keeps names and functions in step.
// A new function has to be added to that list to be registered, since the functions themselves are
// private to this namespace.
void RegisterSkinnedMeshRendererBindings() { RegisterInternalCallTable(kSkinnedMeshRendererNames, kSkinnedMeshRendererFunctions); }
} // namespace morix
