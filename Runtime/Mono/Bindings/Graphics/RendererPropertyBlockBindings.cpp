// The internal calls of "MorixEngine.Renderer" that copy its property block out and hand it a
// new one, list the reflection probes that light it, and of "MorixEngine.RendererExtensions"
// (the realtime-GI material refresh) and the bone list of "MorixEngine.SkinnedMeshRenderer".
// A null or dead renderer throws "NullReferenceException" without a message; a destination
// block without its native store throws it with "dest property block is null". Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/GraphicsBindings.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
namespace
{
// Gives null both for a null managed block and for a block whose native pointer is null, so
// callers need one test for the two cases.
ShaderPropertyStore* BlockStoreOf(MonoObject* block)
{
    return block != nullptr ? static_cast<ShaderPropertyStore*>(GetManagedObjectNativePointer(block)) : nullptr;
}

void Renderer_GetPropertyBlock(MonoObject* self, MonoObject* destination)
{
    ShaderPropertyStore* store = BlockStoreOf(destination);
    // The destination is tested before the renderer is resolved, so when both are bad the script
    // sees this message.
    if (store == nullptr)
        ThrowNullReferenceException("dest property block is null");
    Renderer& renderer = NativeThisOrThrow<Renderer>(self);
    // A renderer without its own block empties the destination; otherwise a block reused across
    // renderers would still show the previous renderer's values.
    if (const ShaderPropertyStore* own = renderer.GetPropertyBlock())
        store->CopyFrom(*own);
    else
        store->Clear(true);
}

void Renderer_SetPropertyBlock(MonoObject* self, MonoObject* block)
{
    ShaderPropertyStore* store = BlockStoreOf(block);
    // Here a missing store is a request to remove the renderer's block, not an error as it is in
    // Renderer_GetPropertyBlock.
    if (store == nullptr)
    {
        NativeThisOrThrow<Renderer>(self).ClearPropertyBlock();
        return;
    }
    // The hash goes first: the renderer's batching compares blocks by it.
    store->ComputeHash();
    NativeThisOrThrow<Renderer>(self).SetPropertyBlock(*store);
}

// The managed ReflectionProbeBlendInfo: the probe's managed object, then its weight.
struct ManagedProbeBlendInfo
{
    // A reference inside a value type: on a 64-bit target the pointer, the float and 4 bytes of
    // padding make 16 bytes, the stride used to address the list's elements.
    MonoObject* probe;
    float weight;
};

void Renderer_GetClosestReflectionProbesInternal(MonoObject* self, MonoObject* result)
{
    Renderer& renderer = NativeThisOrThrow<Renderer>(self);
    ManagedListLayout layout;
    // A list whose layout cannot be read is left as it is, without an exception.
    if (!GetManagedListLayout(result, layout))
        return;
    dynamic_array<ReflectionProbeBlendInfo> probes(kMemTempAlloc);
    const int32_t usage = static_cast<int32_t>(renderer.GetRenderData().GetReflectionProbeUsage());
    // Usage 0 skips the search but not the rest, so the list still ends with count 0 instead of
    // keeping old entries.
    if (usage != 0)
    {
        const Transform* anchor = PPtr<Transform>::FromInstanceID(renderer.GetProbeAnchor()).Get();
        GetClosestReflectionProbes(renderer.GetWorldAABB(), anchor, usage, probes);
    }
    const int32_t count = static_cast<int32_t>(probes.size());
    MonoArray* items = EnsureManagedListItems(result, layout, count);
    // A null array is a failure only when there is something to store; with no probes the code
    // goes on to set the count to 0.
    if (items == nullptr && count > 0)
        return;
    // The test against count must come first: with count 0 the array may be null, and its length
    // is then not read.
    for (int32_t i = 0; i < count && i < ManagedArrayLength(items); ++i)
    {
        auto* element = static_cast<ManagedProbeBlendInfo*>(ManagedArrayElementAddress(items, i, sizeof(ManagedProbeBlendInfo)));
        // The reference goes into a heap array, so the collector has to be told of it; a plain
        // assignment could let it miss the probe's object. The weight is no reference and needs no
        // barrier.
        g_ScriptingRuntime.mono_gc_wbarrier_generic_store(&element->probe, GetOrCreateManagedObject(probes[i].probe));
        element->weight = probes[i].weight;
    }
    // This also shortens a reused list: five old entries and two probes found leave a count of 2.
    SetManagedListCount(result, layout, count);
}

void RendererExtensions_UpdateGIMaterialsForRenderer(MonoObject* renderer)
{
    const RealtimeGIModuleInterface* gi = GetRealtimeGIInterface();
    // Returns before the renderer is resolved, so a null or dead renderer throws only while
    // realtime GI is in use and its interface exists.
    if (!IsRealtimeGIInUse() || gi == nullptr)
        return;
    Renderer& native = NativeThisOrThrow<Renderer>(renderer);
    // The entry in the interface may be null even when the interface is there. The module is given
    // the instance ID, not the object.
    if (gi->UpdateGIMaterialsForRenderer != nullptr)
        gi->UpdateGIMaterialsForRenderer(native.GetInstanceID());
}

MonoArray* SkinnedMeshRenderer_get_bones(MonoObject* self)
{
    const dynamic_array<PPtr<Transform>>& bones = NativeThisOrThrow<SkinnedMeshRenderer>(self).GetBones();
    MonoClass* transformClass = GetManagedClassForNativeType(&Transform::s_TypeRecord);
    // Without a mapped managed Transform class no array is made, and the script receives null.
    MonoArray* array = transformClass != nullptr ? NewManagedArray(transformClass, sizeof(void*), bones.size()) : nullptr;
    // No slot is skipped, so a bone's index in the array equals its index in the renderer's list.
    for (int32_t i = 0; array != nullptr && i < ManagedArrayLength(array); ++i)
        SetManagedArrayObjectElement(array, i, GetOrCreateManagedObject(bones[static_cast<size_t>(i)].Get()));
    return array;
}

void SkinnedMeshRenderer_set_bones(MonoObject* self, MonoArray* bones)
{
    // A null array counts as an empty one and hands SetBones an empty list.
    const int32_t count = bones != nullptr ? ManagedArrayLength(bones) : 0;
    dynamic_array<PPtr<Transform>> ids(kMemTempAlloc);
    ids.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const Object* bone = NativeOfManaged<Object>(ManagedArrayObjectElement(bones, i));
        // A null or dead element becomes ID 0 and keeps its place: {A, null, B} gives three
        // entries with 0 in the middle, so later bones do not shift.
        ids[static_cast<size_t>(i)] = PPtr<Transform>::FromInstanceID(bone != nullptr ? bone->GetInstanceID() : 0);
    }
    // The renderer is resolved last; a dead one throws after the list is built but before any bone
    // is changed.
    NativeThisOrThrow<SkinnedMeshRenderer>(self).SetBones(ids);
}

// clang-format off
#define MORIX_RENDERER_BLOCK_CALLS(CALL) \
    CALL("Renderer", GetPropertyBlock, Renderer_GetPropertyBlock) \
    CALL("Renderer", SetPropertyBlock, Renderer_SetPropertyBlock) \
    CALL("Renderer", GetClosestReflectionProbesInternal, Renderer_GetClosestReflectionProbesInternal) \
    CALL("RendererExtensions", UpdateGIMaterialsForRenderer, RendererExtensions_UpdateGIMaterialsForRenderer) \
    CALL("SkinnedMeshRenderer", get_bones, SkinnedMeshRenderer_get_bones) \
    CALL("SkinnedMeshRenderer", set_bones, SkinnedMeshRenderer_set_bones)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kRendererBlock, MORIX_RENDERER_BLOCK_CALLS)
} // namespace

void RegisterRendererPropertyBlockBindings() { RegisterInternalCallTable(kRendererBlockNames, kRendererBlockFunctions); }
} // namespace morix
