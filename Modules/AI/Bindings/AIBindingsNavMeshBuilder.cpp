// The building calls of scripts: the validation report of build settings, the objects behind
// sources and markups, the collection of sources and the synchronous and asynchronous updates
// of navigation data.
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Bindings/Assets/AsyncOperationBindings.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Modules/AI/Bindings/AIBindingFunctions.h"
#include "Modules/AI/Bindings/AIBindingHelpers.h"
#include "Modules/AI/Builder/BuildSourceCollection.h"
#include "Modules/AI/Building/RuntimeNavMeshBuilder.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Manager/AIManagedCache.h"
#include "Modules/AI/Settings/BuildSettingsValidation.h"

namespace morix
{
namespace
{
// A script's List<NavMeshBuildSource>: the first element of its item array and its count, the
// count bounded by what the array holds. Not a list (or null): no sources.
const NavMeshBuildSource* ListSources(MonoObject* list, size_t& count)
{
    // The count is cleared before the first early return, so a null result goes with a count of 0
    // and the callers can pass both on without a check of their own.
    count = 0;
    ManagedListLayout layout;
    // Null and a wrong type give the same empty result, but only a wrong type is logged: a null
    // list counts as "no sources".
    if (list == nullptr || !GetManagedListLayout(list, layout))
    {
        if (list != nullptr)
            MORIX_LOG_ERROR("The build sources are not a list of NavMeshBuildSource");
        return nullptr;
    }
    MonoArray* items = GetManagedListItems(list, layout);
    const int32_t listed = GetManagedListCount(list, layout);
    if (items == nullptr || listed <= 0)
        return nullptr;
    count = static_cast<size_t>(listed);
    // Points straight into the managed item array; no element is copied, so the records are only
    // good while that array lives.
    return static_cast<const NavMeshBuildSource*>(ManagedArrayElementAddress(items, 0, sizeof(NavMeshBuildSource)));
}
} // namespace

MonoArray* NavMeshBuildSettings_INTERNAL_CALL_InternalValidationReport(const NavMeshBuildSettings* settings, const AABB* bounds)
{
    NavMeshBuildSettings validated;
    dynamic_array<String> messages(kMemTempAlloc);
    // The corrected settings are a required output of the validation and are dropped here: the
    // script gets the messages only, and its own settings stay as they were.
    ValidateBuildSettings(validated, &messages, *settings, *bounds);
    return NewManagedStringArray(messages);
}

MonoObject* NavMeshBuildSource_InternalGetComponent(int32_t instanceID)
{
    return ManagedObjectOfClass(instanceID, Component::GetStaticTypeRecord());
}

MonoObject* NavMeshBuildSource_InternalGetObject(int32_t instanceID)
{
    return ManagedObjectOfClass(instanceID, Object::GetStaticTypeRecord());
}

// Despite the name, the type asked for is Transform, so the script side receives a Transform and
// not a game object.
MonoObject* NavMeshBuildMarkup_InternalGetRootGO(int32_t instanceID)
{
    return ManagedObjectOfClass(instanceID, Transform::GetStaticTypeRecord());
}

MonoArray* NavMeshBuilder_INTERNAL_CALL_CollectSourcesInternal(int32_t includedLayerMask, const AABB* bounds, MonoObject* root,
                                                               uint8_t useBounds, int32_t geometry, int32_t defaultArea, MonoArray* markups)
{
    const AIManagedCache* cache = GetAIManagedCache();
    // Without the cached element class no result array can be typed, so the script gets null here,
    // whereas a collection that finds nothing returns an array of length 0.
    if (cache == nullptr || cache->navMeshBuildSource == nullptr)
        return nullptr;
    // Whole 16-byte records of the array's bytes only, whatever its element size.
    const int32_t length = ManagedArrayLength(markups);
    // The array's class is read only when it has elements; an empty one gives size 0, which also
    // keeps the record count at 0.
    const int64_t elementSize =
        length > 0 ? GetManagedArrayClassElementSize(GetClassOfManagedObject(reinterpret_cast<MonoObject*>(markups))) : 0;
    // The product is taken in 64 bits so that a long array cannot overflow it. Three elements of
    // 24 bytes are 72 bytes, hence 4 whole records, and the last 8 bytes are ignored.
    const int64_t markupCount = elementSize > 0 ? int64_t(length) * elementSize / int64_t(sizeof(NavMeshBuildMarkup)) : 0;
    const NavMeshBuildMarkup* markupRecords =
        markupCount > 0 ? static_cast<const NavMeshBuildMarkup*>(ManagedArrayElementAddress(markups, 0, size_t(elementSize))) : nullptr;
    dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
    CollectBuildSources(includedLayerMask, *bounds, NativeOfManaged<Transform>(root), useBounds != 0, geometry, defaultArea, markupRecords,
                        size_t(markupCount > 0 ? markupCount : 0), sources);
    MonoArray* result = NewManagedArray(cache->navMeshBuildSource, int32_t(sizeof(NavMeshBuildSource)), sources.size());
    // A plain byte copy does without the collector's write barrier; it relies on the records
    // naming their source object by instance ID, not by managed reference. The test skips a failed
    // allocation and an empty collection.
    if (result != nullptr && !sources.empty())
        memcpy(ManagedArrayElementAddress(result, 0, sizeof(NavMeshBuildSource)), sources.data(),
               sources.size() * sizeof(NavMeshBuildSource));
    return result;
}

bool NavMeshBuilder_INTERNAL_CALL_UpdateNavMeshDataListInternal(MonoObject* data, const NavMeshBuildSettings* settings, MonoObject* sources,
                                                                const AABB* bounds)
{
    size_t count = 0;
    const NavMeshBuildSource* records = ListSources(sources, count);
    // Null records with a count of 0 are still passed on, so a missing or mistyped list runs the
    // update with no sources instead of cancelling it.
    return UpdateNavMeshData(NativeOfManaged<NavMeshData>(data), *settings, records, count, *bounds);
}

MonoObject* NavMeshBuilder_INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal(MonoObject* data, const NavMeshBuildSettings* settings,
                                                                            MonoObject* sources, const AABB* bounds)
{
    size_t count = 0;
    // The list is read before the builder is looked up, so a mistyped list is logged even when
    // there is no builder.
    const NavMeshBuildSource* records = ListSources(sources, count);
    RuntimeNavMeshBuilder* builder = GetRuntimeNavMeshBuilder();
    if (builder == nullptr)
    {
        MORIX_LOG_ERROR("Navigation data cannot be built without the navigation module's builder");
        return nullptr;
    }
    // The script object holds the call's reference from here on; its destroy releases it.
    return CreateScriptAsyncOperation(
        UpdateNavMeshDataAsync(NativeOfManaged<NavMeshData>(data), *settings, records, count, *bounds, builder));
}

void NavMeshBuilder_Cancel(MonoObject* data)
{
    // With no builder there is nothing to cancel, and the call returns silently, unlike the
    // asynchronous update, which logs an error.
    if (RuntimeNavMeshBuilder* builder = GetRuntimeNavMeshBuilder())
        builder->CancelBuilds(NativeOfManaged<NavMeshData>(data));
}
} // namespace morix
