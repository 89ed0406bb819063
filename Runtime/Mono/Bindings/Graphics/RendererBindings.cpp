// The internal calls of "MorixEngine.Renderer" and "MorixEngine.MeshRenderer": materials,
// bounds, lightmaps, shadow, probe and motion-vector settings, sorting, static batching and the
// stored references (batch root, probe anchor, probe volume override). Slots hold material
// instance IDs; null materials are stored as 0. A null or dead renderer throws
// "NullReferenceException" without a message; argument checks and object arguments come first.
// Main thread.

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/GraphicsBindings.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
namespace
{
// An id says nothing about the class behind it, so the type is checked before the cast. The result
// is null for id 0, for an id without an object and for an object that is not a material.
Material* MaterialOfID(InstanceID id)
{
    // 0 marks an empty slot, so no lookup is made for it.
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(&Material::s_TypeRecord) ? static_cast<Material*>(object) : nullptr;
}

// Null becomes 0, the stored form of no object. Despite the parameter's name it also serves
// transforms and game objects, and so it resolves to plain Object and checks no class.
InstanceID IDOf(MonoObject* material)
{
    Object* object = NativeOfManaged<Object>(material);
    return object != nullptr ? object->GetInstanceID() : 0;
}

// Makes an array of managed material references, one pointer per element. The result is null when
// the material type has no managed class, and the callers must allow for that.
MonoArray* NewMaterialArray(int32_t count)
{
    MonoClass* materialClass = GetManagedClassForNativeType(&Material::s_TypeRecord);
    // The count is raised to 0 before it turns unsigned: -1 would otherwise ask for
    // 18446744073709551615 elements.
    return materialClass != nullptr ? NewManagedArray(materialClass, sizeof(void*), uint64_t(std::max(count, 0))) : nullptr;
}

// Goes through GetInstantiatedMaterial, where GetSharedMaterial resolves the id held by the slot.
// The two calls must not be exchanged: scripts rely on the difference between an instantiated and
// a shared material.
MonoObject* Renderer_GetMaterial(MonoObject* self)
{
    return GetOrCreateManagedObject(NativeThisOrThrow<Renderer>(self).GetInstantiatedMaterial(0, false));
}

MonoObject* Renderer_GetSharedMaterial(MonoObject* self)
{
    Renderer& renderer = NativeThisOrThrow<Renderer>(self);
    // A renderer may have no slots at all; slot 0 must not be read then, and the script gets null.
    if (renderer.GetMaterialCount() == 0)
        return nullptr;
    // Null also comes back when the slot is empty or its id does not lead to a material.
    return GetOrCreateManagedObject(MaterialOfID(renderer.GetMaterialID(0)));
}

// Replaces the material of the first slot only; null empties that slot and does not remove it.
void Renderer_SetMaterial(MonoObject* self, MonoObject* material)
{
    Renderer& renderer = NativeThisOrThrow<Renderer>(self);
    // Slot 0 has to exist before it is written. A renderer with no slots gets one, a renderer with
    // three keeps three.
    renderer.SetMaterialCount(std::max(renderer.GetMaterialCount(), 1));
    renderer.SetMaterialID(0, IDOf(material));
}

// Returns one element per slot, in slot order, each through the same instantiating call as
// GetMaterial.
MonoArray* Renderer_GetMaterialArray(MonoObject* self)
{
    Renderer& renderer = NativeThisOrThrow<Renderer>(self);
    const int32_t count = renderer.GetMaterialCount();
    MonoArray* array = NewMaterialArray(count);
    // A null array ends the loop before its first step, and null is returned. The other two limits
    // keep the index inside both the slots counted above and the array really made.
    for (int32_t i = 0; array != nullptr && i < count && i < ManagedArrayLength(array); ++i)
        SetManagedArrayObjectElement(array, i, GetOrCreateManagedObject(renderer.GetInstantiatedMaterial(i, false)));
    return array;
}

// Differs from GetMaterialArray only in reading the slots' ids without instantiating. An empty
// slot stays in the array as null, so element i always belongs to slot i.
MonoArray* Renderer_GetSharedMaterialArray(MonoObject* self)
{
    Renderer& renderer = NativeThisOrThrow<Renderer>(self);
    const int32_t count = renderer.GetMaterialCount();
    MonoArray* array = NewMaterialArray(count);
    for (int32_t i = 0; array != nullptr && i < count && i < ManagedArrayLength(array); ++i)
        SetManagedArrayObjectElement(array, i, GetOrCreateManagedObject(MaterialOfID(renderer.GetMaterialID(i))));
    return array;
}

// Replaces the whole set: the array's length becomes the requested slot count, so a shorter array
// drops slots and an empty one asks for none.
void Renderer_SetMaterialArrayImpl(MonoObject* self, MonoArray* materials)
{
    Renderer& renderer = NativeThisOrThrow<Renderer>(self);
    const int32_t count = ManagedArrayLength(materials);
    // The count is set before the ids, because a slot has to exist before its material can be
    // stored.
    renderer.SetMaterialCount(count);
    // The renderer's count is read again on each step, so no id is written past the slots it
    // really has should it hold fewer than requested. Null elements are stored as 0.
    for (int32_t i = 0; i < count && i < renderer.GetMaterialCount(); ++i)
        renderer.SetMaterialID(i, IDOf(ManagedArrayObjectElement(materials, i)));
}

void Renderer_SetStaticLightmapST_Injected(MonoObject* self, const Vector4f* scaleOffset)
{
    // Resolved before the argument is looked at, so a dead renderer throws even when the pointer
    // is null.
    Renderer& renderer = NativeThisOrThrow<Renderer>(self);
    if (scaleOffset == nullptr)
        return;
    // The static batch case only warns. The value is stored all the same, so the script reads back
    // what it set although the picture does not change.
    if (renderer.IsStaticBatched())
        MORIX_LOG_WARNING_OBJECT(renderer.GetInstanceID(),
                                 "The renderer %s is a part of a static batch. Setting the lightmap scale and offset will not affect the "
                                 "rendering. The scale and offset is already burnt into the lightmapping UVs in the static batch.",
                                 renderer.GetName());
    // Writes the static lightmap's entry only; SetLightmapST below takes either kind and gives no
    // warning.
    renderer.SetLightmapSTChecked(*scaleOffset, kLightmapStatic);
}

// The zero box is written before anything else is tried, so every early return below leaves the
// script a defined result.
void Renderer_get_bounds_Injected(MonoObject* self, AABB* result)
{
    Renderer& renderer = NativeThisOrThrow<Renderer>(self);
    if (result == nullptr)
        return;
    *result = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* gameObject = renderer.GetGameObjectPtr();
    // The bounds come from the renderer that the game object's component query finds, which can be
    // another one than self when the object carries several. Only a renderer without a game object
    // answers for itself.
    Renderer* first = gameObject != nullptr ? gameObject->QueryComponent<Renderer>() : &renderer;
    if (first == nullptr)
        return;
    // Kept as a local copy, because the reference to its extent below must stay valid until the
    // test is done.
    const AABB bounds = first->GetWorldAABB();
    const Vector3f& extent = bounds.GetExtent();
    // Only an extent of exactly zero on all three axes counts as empty, and such a box loses its
    // position too: centre (5, 0, 0) with no extent is reported as centre (0, 0, 0). A flat box
    // with extent (1, 0, 1) is kept.
    if (extent.x == 0.0f && extent.y == 0.0f && extent.z == 0.0f)
        return;
    *result = bounds;
}

bool Renderer_get_enabled(MonoObject* self) { return NativeThisOrThrow<Renderer>(self).GetEnabled(); }
void Renderer_set_enabled(MonoObject* self, bool value) { NativeThisOrThrow<Renderer>(self).SetEnabled(value); }
bool Renderer_get_isVisible(MonoObject* self) { return NativeThisOrThrow<Renderer>(self).IsVisibleInScene(); }

int32_t Renderer_get_shadowCastingMode(MonoObject* self) { return int32_t(NativeThisOrThrow<Renderer>(self).GetShadowCastingMode()); }

void Renderer_set_shadowCastingMode(MonoObject* self, int32_t value)
{
    // Only the two low bits are kept, so the mode is within 0 to 3 for any input: 5 becomes 1 and
    // -1 becomes 3. Out-of-range numbers wrap silently instead of throwing.
    NativeThisOrThrow<Renderer>(self).SetShadowCastingMode(static_cast<ShadowCastingMode>(uint32_t(value) & 3u));
}

bool Renderer_get_receiveShadows(MonoObject* self) { return NativeThisOrThrow<Renderer>(self).GetRenderData().GetReceiveShadows(); }
// Taken as the runtime's byte: only its low bit is stored.
void Renderer_set_receiveShadows(MonoObject* self, uint8_t value)
{
    // The byte is not treated as a usual bool, where any nonzero value is true: 3 gives true but 2
    // gives false.
    NativeThisOrThrow<Renderer>(self).SetReceiveShadows((value & 1u) != 0);
}

int32_t Renderer_get_motionVectorGenerationMode(MonoObject* self)
{
    return int32_t(NativeThisOrThrow<Renderer>(self).GetRenderData().GetMotionVectorMode());
}

void Renderer_set_motionVectorGenerationMode(MonoObject* self, int32_t value)
{
    // The number is passed on unsigned and without a range check here: -1 arrives as 4294967295.
    // The light probe and reflection probe usage setters below do the same.
    NativeThisOrThrow<Renderer>(self).SetMotionVectorGenerationMode(uint32_t(value));
}

int32_t Renderer_get_lightProbeUsage(MonoObject* self)
{
    return int32_t(NativeThisOrThrow<Renderer>(self).GetRenderData().GetLightProbeUsage());
}
void Renderer_set_lightProbeUsage(MonoObject* self, int32_t value)
{
    NativeThisOrThrow<Renderer>(self).SetLightProbeUsage(uint32_t(value));
}

int32_t Renderer_get_reflectionProbeUsage(MonoObject* self)
{
    return int32_t(NativeThisOrThrow<Renderer>(self).GetRenderData().GetReflectionProbeUsage());
}

void Renderer_set_reflectionProbeUsage(MonoObject* self, int32_t value)
{
    NativeThisOrThrow<Renderer>(self).SetReflectionProbeUsage(uint32_t(value));
}

// The name is looked up by the renderer on each read.
MonoString* Renderer_get_sortingLayerName(MonoObject* self)
{
    // The local copy owns the characters until the managed string has been made from them.
    const String name = NativeThisOrThrow<Renderer>(self).GetSortingLayerName();
    // The length is passed along, so the managed string does not depend on a terminator.
    return NewManagedStringWithLength(name.c_str(), static_cast<uint32_t>(name.size()));
}

void Renderer_set_sortingLayerName(MonoObject* self, MonoString* name)
{
    // The name is converted before the renderer is resolved, so a bad argument is reported first
    // even if the renderer is dead as well.
    const String converted = ConvertManagedStringArgument(name);
    NativeThisOrThrow<Renderer>(self).SetSortingLayerName(converted);
}

int32_t Renderer_get_sortingLayerID(MonoObject* self) { return NativeThisOrThrow<Renderer>(self).GetSortingLayerID(); }
void Renderer_set_sortingLayerID(MonoObject* self, int32_t value) { NativeThisOrThrow<Renderer>(self).SetSortingLayerID(value); }
int32_t Renderer_get_sortingOrder(MonoObject* self) { return NativeThisOrThrow<Renderer>(self).GetSortingOrder(); }
// The order is a 16-bit field: larger values wrap.
void Renderer_set_sortingOrder(MonoObject* self, int32_t value)
{
    // Keeps the low 16 bits as a signed number: 40000 becomes -25536, and 65536 becomes 0. Values
    // from -32768 to 32767 pass unchanged.
    NativeThisOrThrow<Renderer>(self).SetSortingOrder(static_cast<int16_t>(value));
}
int32_t Renderer_get_sortingGroupID(MonoObject* self) { return int32_t(NativeThisOrThrow<Renderer>(self).GetSortingGroupID(0)); }
void Renderer_set_sortingGroupID(MonoObject* self, int32_t value)
{
    // The number crosses unsigned, without a range check here; the getter uses the same fixed
    // second argument, so the two address the same value.
    NativeThisOrThrow<Renderer>(self).SetSortingGroupID(uint32_t(value), 0);
}
int32_t Renderer_get_sortingGroupOrder(MonoObject* self) { return int32_t(NativeThisOrThrow<Renderer>(self).GetSortingGroupOrder(0)); }
void Renderer_set_sortingGroupOrder(MonoObject* self, int32_t value)
{
    NativeThisOrThrow<Renderer>(self).SetSortingGroupOrder(uint32_t(value), 0);
}
bool Renderer_get_allowOcclusionWhenDynamic(MonoObject* self)
{
    // The script property is the dynamic occludee flag of the render data under another name; the
    // setter below writes that flag.
    return NativeThisOrThrow<Renderer>(self).GetRenderData().GetDynamicOccludee();
}
void Renderer_set_allowOcclusionWhenDynamic(MonoObject* self, bool value) { NativeThisOrThrow<Renderer>(self).SetDynamicOccludee(value); }

// Stored references resolve through the loaded objects first, then load; one of another class
// reads as none.
template<class T>
MonoObject* ManagedOfStoredID(InstanceID id)
{
    // The caller picks T to suit the stored reference. The setters accept the id of any object, so
    // this read is where the class is checked. It can also be slow, since reading may load the
    // object.
    return GetOrCreateManagedObject(PPtr<T>::FromInstanceID(id).Get());
}

MonoObject* Renderer_get_staticBatchRootTransform(MonoObject* self)
{
    return ManagedOfStoredID<Transform>(NativeThisOrThrow<Renderer>(self).GetStaticBatchRoot());
}

void Renderer_set_staticBatchRootTransform(MonoObject* self, MonoObject* transform)
{
    // The argument is turned into an id before the renderer is resolved. Only this id is stored,
    // so the renderer keeps no pointer that could go stale when the transform is destroyed.
    const InstanceID id = IDOf(transform);
    NativeThisOrThrow<Renderer>(self).SetStaticBatchRoot(id);
}

// The index is the batch's mesh id as the renderer holds it; whether the renderer is batched at
// all is answered by isPartOfStaticBatch.
int32_t Renderer_get_staticBatchIndex(MonoObject* self) { return NativeThisOrThrow<Renderer>(self).GetStaticBatchMeshID(); }

void Renderer_SetStaticBatchInfo(MonoObject* self, int32_t firstSubMesh, int32_t subMeshCount)
{
    // Both numbers turn unsigned without a check here, so the caller has to pass a first submesh
    // and a count that are not negative.
    NativeThisOrThrow<Renderer>(self).SetStaticBatchInfo(uint32_t(firstSubMesh), uint32_t(subMeshCount));
}

bool Renderer_get_isPartOfStaticBatch(MonoObject* self) { return NativeThisOrThrow<Renderer>(self).IsStaticBatched(); }

void Renderer_get_worldToLocalMatrix_Injected(MonoObject* self, Matrix4x4f* result)
{
    // Computed before the result pointer is tested, so that a dead renderer throws even if there
    // is nowhere to write. The local-to-world call keeps the same order.
    const Matrix4x4f matrix = NativeThisOrThrow<Renderer>(self).GetWorldToLocalMatrix();
    if (result != nullptr)
        *result = matrix;
}

void Renderer_get_localToWorldMatrix_Injected(MonoObject* self, Matrix4x4f* result)
{
    const Matrix4x4f matrix = NativeThisOrThrow<Renderer>(self).GetLocalToWorldMatrix();
    if (result != nullptr)
        *result = matrix;
}

MonoObject* Renderer_get_lightProbeProxyVolumeOverride(MonoObject* self)
{
    // The override is a game object, where the batch root and the probe anchor are transforms.
    return ManagedOfStoredID<GameObject>(NativeThisOrThrow<Renderer>(self).GetProbeVolumeOverride());
}

void Renderer_set_lightProbeProxyVolumeOverride(MonoObject* self, MonoObject* gameObject)
{
    // Null becomes id 0, which clears the override.
    const InstanceID id = IDOf(gameObject);
    NativeThisOrThrow<Renderer>(self).SetProbeVolumeOverride(id);
}

MonoObject* Renderer_get_probeAnchor(MonoObject* self)
{
    // An anchor id that belongs to something other than a transform reads as null here, although
    // the setter stored it.
    return ManagedOfStoredID<Transform>(NativeThisOrThrow<Renderer>(self).GetProbeAnchor());
}

void Renderer_set_probeAnchor(MonoObject* self, MonoObject* transform)
{
    // Converted first for the same reason as the batch root: arguments come before the renderer.
    const InstanceID id = IDOf(transform);
    NativeThisOrThrow<Renderer>(self).SetProbeAnchor(id);
}

// A renderer keeps one static and one dynamic lightmap: any other kind would reach past them,
// so it is refused before the renderer is looked at.
int32_t CheckedLightmapKind(int32_t which)
{
    // The kind serves as an index into the two lightmap entries, so 2 or -1 must not get through.
    // The throw has to leave the function, since the line after it returns the value unchecked.
    if (which != kLightmapStatic && which != kLightmapDynamic)
        ThrowArgumentException("Invalid lightmap index kind %d: use 0 (static) or 1 (dynamic)", which);
    // Only 0 or 1 arrives here.
    return which;
}

int32_t Renderer_GetLightmapIndex(MonoObject* self, int32_t which)
{
    // Checked before self is resolved: a call with kind 2 on a dead renderer reports the argument,
    // not the renderer. The other three lightmap calls follow the same order.
    const int32_t kind = CheckedLightmapKind(which);
    return NativeThisOrThrow<Renderer>(self).GetLightmapIndex(kind);
}

// The value comes first and the kind second, both plain integers, so swapping them would still
// compile.
void Renderer_SetLightmapIndex(MonoObject* self, int32_t value, int32_t which)
{
    const int32_t kind = CheckedLightmapKind(which);
    NativeThisOrThrow<Renderer>(self).SetLightmapIndexChecked(value, kind);
}

void Renderer_GetLightmapST_Injected(MonoObject* self, int32_t which, Vector4f* result)
{
    const int32_t kind = CheckedLightmapKind(which);
    // This indexes the array directly with no further test, so it depends on the kind checked just
    // above. The value is copied before the result pointer is tested, which lets a dead renderer
    // throw either way.
    const Vector4f scaleOffset = NativeThisOrThrow<Renderer>(self).GetRenderData().lightmapST[kind];
    if (result != nullptr)
        *result = scaleOffset;
}

void Renderer_SetLightmapST_Injected(MonoObject* self, const Vector4f* scaleOffset, int32_t which)
{
    const int32_t kind = CheckedLightmapKind(which);
    Renderer& renderer = NativeThisOrThrow<Renderer>(self);
    // A null pointer leaves the stored value alone, but only after the kind and the renderer have
    // passed their checks.
    if (scaleOffset != nullptr)
        renderer.SetLightmapSTChecked(*scaleOffset, kind);
}

// Needs a mesh renderer, not just any renderer, so self is resolved as that class here and in the
// setter.
MonoObject* MeshRenderer_get_additionalVertexStreams(MonoObject* self)
{
    return GetOrCreateManagedObject(NativeThisOrThrow<MeshRenderer>(self).GetAdditionalVertexStreams());
}

void MeshRenderer_set_additionalVertexStreams(MonoObject* self, MonoObject* mesh)
{
    // The mesh is resolved before self. A null mesh is no error and is handed on as null.
    Mesh* streams = NativeOfManaged<Mesh>(mesh);
    NativeThisOrThrow<MeshRenderer>(self).SetAdditionalVertexStreams(streams);
}

// clang-format off
#define MORIX_RENDERER_CALLS(CALL) \
    CALL("Renderer", get_bounds_Injected, Renderer_get_bounds_Injected) \
    CALL("Renderer", SetStaticLightmapST_Injected, Renderer_SetStaticLightmapST_Injected) \
    CALL("Renderer", GetMaterial, Renderer_GetMaterial) \
    CALL("Renderer", GetSharedMaterial, Renderer_GetSharedMaterial) \
    CALL("Renderer", SetMaterial, Renderer_SetMaterial) \
    CALL("Renderer", GetMaterialArray, Renderer_GetMaterialArray) \
    CALL("Renderer", GetSharedMaterialArray, Renderer_GetSharedMaterialArray) \
    CALL("Renderer", SetMaterialArrayImpl, Renderer_SetMaterialArrayImpl) \
    CALL("Renderer", get_enabled, Renderer_get_enabled) \
    CALL("Renderer", set_enabled, Renderer_set_enabled) \
    CALL("Renderer", get_isVisible, Renderer_get_isVisible) \
    CALL("Renderer", get_shadowCastingMode, Renderer_get_shadowCastingMode) \
    CALL("Renderer", set_shadowCastingMode, Renderer_set_shadowCastingMode) \
    CALL("Renderer", get_receiveShadows, Renderer_get_receiveShadows) \
    CALL("Renderer", set_receiveShadows, Renderer_set_receiveShadows) \
    CALL("Renderer", get_motionVectorGenerationMode, Renderer_get_motionVectorGenerationMode) \
    CALL("Renderer", set_motionVectorGenerationMode, Renderer_set_motionVectorGenerationMode) \
    CALL("Renderer", get_lightProbeUsage, Renderer_get_lightProbeUsage) \
    CALL("Renderer", set_lightProbeUsage, Renderer_set_lightProbeUsage) \
    CALL("Renderer", get_reflectionProbeUsage, Renderer_get_reflectionProbeUsage) \
    CALL("Renderer", set_reflectionProbeUsage, Renderer_set_reflectionProbeUsage) \
    CALL("Renderer", get_sortingLayerName, Renderer_get_sortingLayerName) \
    CALL("Renderer", set_sortingLayerName, Renderer_set_sortingLayerName) \
    CALL("Renderer", get_sortingLayerID, Renderer_get_sortingLayerID) \
    CALL("Renderer", set_sortingLayerID, Renderer_set_sortingLayerID) \
    CALL("Renderer", get_sortingOrder, Renderer_get_sortingOrder) \
    CALL("Renderer", set_sortingOrder, Renderer_set_sortingOrder) \
    CALL("Renderer", get_sortingGroupID, Renderer_get_sortingGroupID) \
    CALL("Renderer", set_sortingGroupID, Renderer_set_sortingGroupID) \
    CALL("Renderer", get_sortingGroupOrder, Renderer_get_sortingGroupOrder) \
    CALL("Renderer", set_sortingGroupOrder, Renderer_set_sortingGroupOrder) \
    CALL("Renderer", get_allowOcclusionWhenDynamic, Renderer_get_allowOcclusionWhenDynamic) \
    CALL("Renderer", set_allowOcclusionWhenDynamic, Renderer_set_allowOcclusionWhenDynamic) \
    CALL("Renderer", get_staticBatchRootTransform, Renderer_get_staticBatchRootTransform) \
    CALL("Renderer", set_staticBatchRootTransform, Renderer_set_staticBatchRootTransform) \
    CALL("Renderer", get_staticBatchIndex, Renderer_get_staticBatchIndex) \
    CALL("Renderer", SetStaticBatchInfo, Renderer_SetStaticBatchInfo) \
    CALL("Renderer", get_isPartOfStaticBatch, Renderer_get_isPartOfStaticBatch) \
    CALL("Renderer", get_worldToLocalMatrix_Injected, Renderer_get_worldToLocalMatrix_Injected) \
    CALL("Renderer", get_localToWorldMatrix_Injected, Renderer_get_localToWorldMatrix_Injected) \
    CALL("Renderer", get_lightProbeProxyVolumeOverride, Renderer_get_lightProbeProxyVolumeOverride) \
    CALL("Renderer", set_lightProbeProxyVolumeOverride, Renderer_set_lightProbeProxyVolumeOverride) \
    CALL("Renderer", get_probeAnchor, Renderer_get_probeAnchor) \
    CALL("Renderer", set_probeAnchor, Renderer_set_probeAnchor) \
    CALL("Renderer", GetLightmapIndex, Renderer_GetLightmapIndex) \
    CALL("Renderer", SetLightmapIndex, Renderer_SetLightmapIndex) \
    CALL("Renderer", GetLightmapST_Injected, Renderer_GetLightmapST_Injected) \
    CALL("Renderer", SetLightmapST_Injected, Renderer_SetLightmapST_Injected)
// A list of its own gives these calls their own tables, which the module registrar can hand over
// last, apart from the other renderer calls.
#define MORIX_MESH_RENDERER_CALLS(CALL) \
    CALL("MeshRenderer", get_additionalVertexStreams, MeshRenderer_get_additionalVertexStreams) \
    CALL("MeshRenderer", set_additionalVertexStreams, MeshRenderer_set_additionalVertexStreams)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kRenderer, MORIX_RENDERER_CALLS)
MORIX_DEFINE_BINDING_TABLES(kMeshRenderer, MORIX_MESH_RENDERER_CALLS)
} // namespace

// Covers the Renderer calls only; the mesh renderer's tables are handed over by the module
// registrar below.
void RegisterRendererBindings() { RegisterInternalCallTable(kRendererNames, kRendererFunctions); }

// The renderer module's registrar: the skinned renderer's calls, the renderer's, the trail
// renderer's, the line renderer's, then the mesh renderer's.
void RegisterRendererModuleBindings()
{
    // The mesh renderer has no register function of its own, so its tables are passed directly at
    // the end of this sequence.
    RegisterSkinnedMeshRendererBindings();
    RegisterRendererBindings();
    RegisterTrailRendererBindings();
    RegisterLineRendererPropertyBindings();
    RegisterInternalCallTable(kMeshRendererNames, kMeshRendererFunctions);
}

// Registers the whole renderer module, not just the line renderer. Calling it next to
// RegisterRendererModuleBindings would hand over the same tables twice.
void RegisterLineRendererBindings() { RegisterRendererModuleBindings(); }

// Takes in the property block and line renderer parameter calls, but not the main renderer tables:
// those need RegisterRendererModuleBindings as well.
void RegisterGraphicsBindings()
{
    RegisterLightProbesBindings();
    RegisterMaterialPropertyBlockBindings();
    RegisterGraphicsDrawBindings();
    RegisterGraphicsImmediateBindings();
    RegisterGraphicsFenceBindings();
    RegisterGraphicsCommandBufferBindings();
    RegisterGraphicsTargetBindings();
    RegisterLightingSettingsBindings();
    RegisterRenderSettingsProbeBindings();
    RegisterRendererPropertyBlockBindings();
    RegisterLineRendererParameterBindings();
    RegisterNoAllocHelpersBindings();
    RegisterQualityLevelBindings();
    RegisterScreenResolutionBindings();
}
} // namespace morix
