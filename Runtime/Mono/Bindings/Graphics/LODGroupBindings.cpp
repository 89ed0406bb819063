// The internal calls of "MorixEngine.LODGroup": the group's settings, its LODs as managed
// `LOD` structs {screenRelativeHeight, fadeTransitionWidth, Renderer[] renderers}, forcing a
// LOD, the bounds recalculation and the main registry's cross-fade animation duration. A
// null or dead `this` throws NullReferenceException without a message. Main thread.

#include <algorithm>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Rendering/LOD/LODGroup.h"
#include "Runtime/Rendering/LOD/LODGroupRegistry.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
namespace
{
// The managed struct's layout (two floats, then the array reference).
struct ManagedLOD
{
    // The field order has to match the managed struct, since GetLODs and SetLODs access array
    // elements through this type. On the way in the height is clamped to 0..1 and has to fall from
    // each LOD to the next.
    float screenRelativeHeight;
    float fadeTransitionWidth;
    // A reference inside managed memory, so it is written through the collector's write barrier.
    // Null is allowed on the way in and counts as no renderers.
    MonoArray* renderers;
};

// The instance calls get their group through here, so the accessors below need no null check of
// their own. SetLODs calls it only after it has read the managed array.
LODGroup& ThisGroup(MonoObject* self) { return NativeThisOrThrow<LODGroup>(self); }

void LODGroup_get_localReferencePoint(MonoObject* self, Vector3f* result) { *result = ThisGroup(self).GetLocalReferencePoint(); }
void LODGroup_set_localReferencePoint(MonoObject* self, const Vector3f* value) { ThisGroup(self).SetLocalReferencePoint(*value); }
float LODGroup_get_size(MonoObject* self) { return ThisGroup(self).GetSize(); }
void LODGroup_set_size(MonoObject* self, float value) { ThisGroup(self).SetSize(value); }
int32_t LODGroup_get_lodCount(MonoObject* self) { return ThisGroup(self).GetLODCount(); }
int32_t LODGroup_get_fadeMode(MonoObject* self) { return static_cast<int32_t>(ThisGroup(self).GetFadeMode()); }
void LODGroup_set_fadeMode(MonoObject* self, int32_t value) { ThisGroup(self).SetFadeMode(static_cast<LODFadeMode>(value)); }
bool LODGroup_get_animateCrossFading(MonoObject* self) { return ThisGroup(self).GetAnimateCrossFading(); }
void LODGroup_set_animateCrossFading(MonoObject* self, bool value) { ThisGroup(self).SetAnimateCrossFading(value); }
// The cast makes the name lookup start in Component, whatever LODGroup itself declares under that
// name. The setter does the same.
bool LODGroup_get_enabled(MonoObject* self) { return static_cast<Component&>(ThisGroup(self)).GetEnabled(); }
void LODGroup_set_enabled(MonoObject* self, bool value) { static_cast<Component&>(ThisGroup(self)).SetEnabled(value); }
void LODGroup_RecalculateBounds(MonoObject* self) { ThisGroup(self).RecalculateBounds(); }
void LODGroup_ForceLOD(MonoObject* self, int32_t index) { ThisGroup(self).ForceLOD(index); }

MonoObject* ManagedRendererOrNull(InstanceID id)
{
    // ID 0 marks a slot without a renderer. It is the counterpart of SetLODs, which stores 0 for
    // an element that has no native object, so empty slots survive a round trip.
    if (id == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(id);
    return GetOrCreateManagedObject(object);
}

// Builds a new managed copy of the group's LODs, so changes to the returned array reach the group
// only when it is passed to SetLODs. Returns null when one of the two classes is not available or
// the outer array cannot be made.
MonoArray* LODGroup_GetLODs(MonoObject* self)
{
    const LODGroup& group = ThisGroup(self);
    MonoClass* lodClass = GetEngineClass(kEngineClassLOD);
    MonoClass* rendererClass = GetManagedClassForTypeIndex(Renderer::GetStaticTypeRecord()->typeIndex);
    if (lodClass == nullptr || rendererClass == nullptr)
        return nullptr;
    const int32_t count = group.GetLODCount();
    MonoArray* lods = NewManagedArray(lodClass, sizeof(ManagedLOD), static_cast<uint64_t>(count));
    // The null test sits in the loop condition, so a failed allocation skips the filling and null
    // is returned below.
    for (int32_t i = 0; lods != nullptr && i < count; ++i)
    {
        const LOD& lod = group.GetLOD(i);
        MonoArray* renderers = NewManagedArray(rendererClass, sizeof(void*), lod.renderers.size());
        // If only this inner array cannot be made, its LOD gets a null reference while its height,
        // its fade width and the other LODs are still filled in.
        for (size_t k = 0; renderers != nullptr && k < lod.renderers.size(); ++k)
            SetManagedArrayObjectElement(renderers, static_cast<int32_t>(k), ManagedRendererOrNull(lod.renderers[k].renderer));
        // The address is taken after the renderer array and its wrappers exist, so no raw pointer
        // into the outer array is held across those allocations.
        auto* element = static_cast<ManagedLOD*>(ManagedArrayElementAddress(lods, i, sizeof(ManagedLOD)));
        element->screenRelativeHeight = lod.screenRelativeHeight;
        element->fadeTransitionWidth = lod.fadeTransitionWidth;
        // The floats can be stored directly, but a reference stored into managed memory has to be
        // reported to a generational collector. With a plain assignment the renderer array could
        // be collected while the LOD still refers to it.
        g_ScriptingRuntime.mono_gc_wbarrier_generic_store(&element->renderers, reinterpret_cast<MonoObject*>(renderers));
    }
    return lods;
}

// Copies the managed LODs into a native list, checks them on the way and hands the group the whole
// list at once. A null array counts as an empty one and so gives the group no LODs.
void LODGroup_SetLODs(MonoObject* self, MonoArray* managedLODs)
{
    int32_t count = managedLODs != nullptr ? ManagedArrayLength(managedLODs) : 0;
    if (count > kMaximumLODLevels)
    {
        MORIX_LOG_WARNING("SetLODs: Attempting to set more then the maximum number of LODS (%i) clamping", kMaximumLODLevels);
        // Only the surplus at the end is ignored; the first kMaximumLODLevels entries are still
        // checked and set.
        count = kMaximumLODLevels;
    }
    dynamic_array<LOD> lods(kMemDynamicArray);
    lods.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const auto* element = static_cast<const ManagedLOD*>(ManagedArrayElementAddress(managedLODs, i, sizeof(ManagedLOD)));
        LOD& lod = lods.emplace_back(kMemDynamicArray);
        // Clamped before the comparison below, so two different heights above 1 collide: 1.5 and
        // 1.2 both become 1.0, and the second one is refused.
        lod.screenRelativeHeight = std::clamp(element->screenRelativeHeight, 0.0f, 1.0f);
        // Heights have to fall strictly, and index 0 has no predecessor to compare with. 0.6, 0.3,
        // 0.1 passes, while 0.6, 0.6 stops at index 1.
        if (i > 0 && lod.screenRelativeHeight >= lods[static_cast<size_t>(i - 1)].screenRelativeHeight)
        {
            MORIX_LOG_ERROR("%s",
                            "SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher detail "
                            "LOD level.");
            // Leaves before the group is touched, so a refused array keeps the old LODs and bounds
            // whole, even if earlier entries were fine.
            return;
        }
        lod.fadeTransitionWidth = std::clamp(element->fadeTransitionWidth, 0.0f, 1.0f);
        const int32_t rendererCount = element->renderers != nullptr ? ManagedArrayLength(element->renderers) : 0;
        lod.renderers.resize_initialized(static_cast<size_t>(rendererCount), LODRenderer{});
        for (int32_t k = 0; k < rendererCount; ++k)
        {
            // Resolved as a plain Object because only the instance ID is needed. An element
            // without a native object keeps its slot with ID 0, so the indices stay those of the
            // managed array.
            const Object* native = NativeOfManaged<Object>(ManagedArrayObjectElement(element->renderers, k));
            lod.renderers[static_cast<size_t>(k)].renderer = native != nullptr ? native->GetInstanceID() : 0;
        }
    }
    LODGroup& group = ThisGroup(self);
    group.SetLODs(lods);
    // Has to follow SetLODs; in the other order the bounds would be worked out from the old LODs.
    group.RecalculateBounds();
}

float LODGroup_get_crossFadeAnimationDuration()
{
    const LODGroupRegistry* registry = GetLODGroupRegistry();
    // Without a registry the answer is 0, a duration that the setter below refuses.
    return registry != nullptr ? registry->GetCrossFadeAnimationDuration() : 0.0f;
}

void LODGroup_set_crossFadeAnimationDuration(float value)
{
    // Tested ahead of the registry, so 0 or a negative duration throws even when there is no
    // registry. A valid duration without a registry is dropped.
    if (value <= 0.0f)
        ThrowArgumentException("%s", "Duration must be positive.");
    if (LODGroupRegistry* registry = GetLODGroupRegistry())
        registry->SetCrossFadeAnimationDuration(value);
}

// clang-format off
#define MORIX_LODGROUP_CALLS(CALL) \
    CALL("LODGroup", INTERNAL_get_localReferencePoint, LODGroup_get_localReferencePoint) \
    CALL("LODGroup", INTERNAL_set_localReferencePoint, LODGroup_set_localReferencePoint) \
    CALL("LODGroup", get_size, LODGroup_get_size) \
    CALL("LODGroup", set_size, LODGroup_set_size) \
    CALL("LODGroup", get_lodCount, LODGroup_get_lodCount) \
    CALL("LODGroup", get_fadeMode, LODGroup_get_fadeMode) \
    CALL("LODGroup", set_fadeMode, LODGroup_set_fadeMode) \
    CALL("LODGroup", get_animateCrossFading, LODGroup_get_animateCrossFading) \
    CALL("LODGroup", set_animateCrossFading, LODGroup_set_animateCrossFading) \
    CALL("LODGroup", get_enabled, LODGroup_get_enabled) \
    CALL("LODGroup", set_enabled, LODGroup_set_enabled) \
    CALL("LODGroup", RecalculateBounds, LODGroup_RecalculateBounds) \
    CALL("LODGroup", ForceLOD, LODGroup_ForceLOD) \
    CALL("LODGroup", GetLODs, LODGroup_GetLODs) \
    CALL("LODGroup", SetLODs, LODGroup_SetLODs) \
    CALL("LODGroup", get_crossFadeAnimationDuration, LODGroup_get_crossFadeAnimationDuration) \
    CALL("LODGroup", set_crossFadeAnimationDuration, LODGroup_set_crossFadeAnimationDuration)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kLODGroup, MORIX_LODGROUP_CALLS)
} // namespace

// The managed name in the list need not match the function's: INTERNAL_get_localReferencePoint
// leads to LODGroup_get_localReferencePoint. The managed declaration has to match the first of the
// two.
void RegisterLODGroupBindings() { RegisterInternalCallTable(kLODGroupNames, kLODGroupFunctions); }
} // namespace morix
