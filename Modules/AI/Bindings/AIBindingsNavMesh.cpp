// The internal calls of "NavMesh": the queries with their filters, paths, areas, the mesh as
// triangles, the crowd-wide settings, data instances, script links and their owners, and the
// agent types' build settings.
#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/AI/Bindings/AIBindingFunctions.h"
#include "Modules/AI/Bindings/AIBindingHelpers.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Manager/AIManagedCache.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshPath.h"
#include "Modules/AI/Settings/NavMeshProjectSettings.h"

namespace morix
{
// AddLinkInternal reads this record straight through the script's pointer, so a native size that
// differs from the managed one would shift or overrun the fields. Only the size is checked here;
// the order of the fields must be kept in step by hand.
static_assert(sizeof(NavMeshLinkParams) == 44, "scripts pass the link description as 44 bytes");
// The settings calls assign a whole record into the caller's memory, so a larger native struct
// would write past the end of the script's 56 bytes.
static_assert(sizeof(NavMeshBuildSettings) == 56, "scripts pass build settings as 56 bytes");

namespace
{
// Fills the hit and gives the result for a query made while there is no global manager. A
// temporary manager answers, so the failure record is defined in one place; the zero position,
// default filter and zero distance are only there to complete the call.
bool Failure(NavMeshQueryHit& hit)
{
    // What the manager's queries give without a mesh.
    NavigationManager empty;
    return empty.SamplePosition(hit, Vector3f(0.0f, 0.0f, 0.0f), PathFilter(), 0.0f);
}

// Takes the class from the corlib table when the table and its entry exist, and otherwise asks the
// runtime directly, so integer arrays do not depend on the table being filled.
MonoClass* Int32Class()
{
    const CorlibClassTable* table = GetCorlibClassTable();
    return table != nullptr && table->int32Class != nullptr ? table->int32Class : g_ScriptingRuntime.mono_get_int32_class();
}

// Copies native values into a new managed array as raw bytes. T must therefore be a plain value
// type whose size equals the managed element's: six int32_t indices copy 24 bytes. References must
// not go through here, since memcpy tells the garbage collector nothing. Empty input gives a
// zero-length array and skips the copy; a failed allocation is passed on as null.
template<class T>
MonoArray* NewArrayOf(MonoClass* klass, const dynamic_array<T>& values)
{
    MonoArray* array = NewManagedArray(klass, int32_t(sizeof(T)), values.size());
    if (array != nullptr && !values.empty())
        memcpy(ManagedArrayElementAddress(array, 0, sizeof(T)), values.data(), values.size() * sizeof(T));
    return array;
}

// Shared end of both path calls. The managed path is resolved first, so a path without its native
// path throws even when there is no manager. Without a manager the result is 0, which the callers'
// test for more than 0 turns into false.
int32_t PolygonPath(const Vector3f& source, const Vector3f& target, MonoObject* managedPath, const PathFilter& filter)
{
    NavMeshPath& path = NativePathOf(managedPath);
    NavigationManager* manager = GetNavigationManager();
    return manager != nullptr ? manager->CalculatePolygonPath(path, source, target, filter) : 0;
}

// Logs at each call that finds no settings, and still returns null, so each caller needs its own
// neutral answer.
NavMeshProjectSettings* ProjectSettingsOrLog()
{
    NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    if (settings == nullptr)
        MORIX_LOG_ERROR("The navigation project settings are not loaded");
    return settings;
}

// The default record of an unknown agent type.
NavMeshBuildSettings UnknownAgentType()
{
    NavMeshBuildSettings settings;
    // Only the ID is replaced; the other fields keep their defaults, and scripts recognise the
    // failure by the -1.
    settings.agentTypeID = -1;
    return settings;
}
} // namespace

MonoObject* ManagedObjectOfClass(int32_t instanceID, const TypeRecord* type)
{
    Object* object = DereferenceInstanceID(instanceID);
    // The class is tested before the managed object is asked for, so an object of the wrong class
    // does not get a managed object created by this call.
    return object != nullptr && object->IsDerivedFrom(type) ? GetOrCreateManagedObject(object) : nullptr;
}

bool NavMesh_INTERNAL_CALL_Raycast(const Vector3f* source, const Vector3f* target, NavMeshQueryHit* hit, int32_t areaMask)
{
    // The filter variant takes the agent type before the mask. Both are int32_t, so swapping them
    // would compile and silently query with the wrong filter.
    return NavMesh_INTERNAL_CALL_RaycastFilter(source, target, hit, -1, areaMask);
}

bool NavMesh_INTERNAL_CALL_RaycastFilter(const Vector3f* source, const Vector3f* target, NavMeshQueryHit* hit, int32_t agentTypeID,
                                         int32_t areaMask)
{
    NavigationManager* manager = GetNavigationManager();
    // The hit is filled on this path too, so the script does not read whatever its record held
    // before.
    if (manager == nullptr)
        return Failure(*hit);
    return manager->Raycast(*hit, *source, *target, MakeQueryFilter(areaMask, agentTypeID));
}

bool NavMesh_INTERNAL_CALL_FindClosestEdge(const Vector3f* source, NavMeshQueryHit* hit, int32_t areaMask)
{
    return NavMesh_INTERNAL_CALL_FindClosestEdgeFilter(source, hit, -1, areaMask);
}

bool NavMesh_INTERNAL_CALL_FindClosestEdgeFilter(const Vector3f* source, NavMeshQueryHit* hit, int32_t agentTypeID, int32_t areaMask)
{
    NavigationManager* manager = GetNavigationManager();
    if (manager == nullptr)
        return Failure(*hit);
    return manager->FindClosestEdge(*hit, *source, MakeQueryFilter(areaMask, agentTypeID));
}

bool NavMesh_INTERNAL_CALL_SamplePosition(const Vector3f* source, NavMeshQueryHit* hit, int32_t areaMask, float maxDistance)
{
    // Here the mask and the distance trade places with the agent type in between: the script's
    // order is mask, distance, and the filter variant's is agent type, mask, distance.
    return NavMesh_INTERNAL_CALL_SamplePositionFilter(source, hit, -1, areaMask, maxDistance);
}

bool NavMesh_INTERNAL_CALL_SamplePositionFilter(const Vector3f* source, NavMeshQueryHit* hit, int32_t agentTypeID, int32_t areaMask,
                                                float maxDistance)
{
    NavigationManager* manager = GetNavigationManager();
    if (manager == nullptr)
        return Failure(*hit);
    return manager->SamplePosition(*hit, *source, MakeQueryFilter(areaMask, agentTypeID), maxDistance);
}

bool NavMesh_INTERNAL_CALL_CalculatePathInternal(const Vector3f* source, const Vector3f* target, int32_t areaMask, MonoObject* path)
{
    PathFilter filter = MakeQueryFilter(areaMask, -1);
    // Reads the settings without ProjectSettingsOrLog, so a path asked for before they are loaded
    // is calculated without an error in the log, with the filter's cost of 1.0 for each area.
    if (const NavMeshProjectSettings* settings = GetNavMeshProjectSettings())
        for (int area = 0; area < kPathFilterAreaCount; ++area)
            filter.areaCost[area] = settings->GetAreaCost(area);
    return PolygonPath(*source, *target, path, filter) > 0;
}

bool NavMesh_INTERNAL_CALL_CalculatePathFilterInternal(const Vector3f* source, const Vector3f* target, MonoObject* path,
                                                       int32_t agentTypeID, int32_t areaMask, MonoArray* costs)
{
    PathFilter filter = MakeQueryFilter(areaMask, agentTypeID);
    // Bounds the read on both sides. With 5 costs, areas 0 to 4 take the script's values and 5 to
    // 31 keep 1.0; with 40 costs, the last 8 are not read, which keeps the writes inside areaCost.
    const int32_t count = std::min(ManagedArrayLength(costs), kPathFilterAreaCount);
    for (int32_t area = 0; area < count; ++area)
        filter.areaCost[area] = *static_cast<const float*>(ManagedArrayElementAddress(costs, area, sizeof(float)));
    return PolygonPath(*source, *target, path, filter) > 0;
}

void NavMesh_SetAreaCost(int32_t area, float cost)
{
    // Without settings the cost is dropped after the error is logged; it is not kept for later.
    if (NavMeshProjectSettings* settings = ProjectSettingsOrLog())
        settings->SetAreaCost(area, cost);
}

float NavMesh_GetAreaCost(int32_t area)
{
    const NavMeshProjectSettings* settings = ProjectSettingsOrLog();
    // The fallback 0.0 differs from the neutral cost 1.0 of a filter, so it should not be taken
    // for a usable area cost.
    return settings != nullptr ? settings->GetAreaCost(area) : 0.0f;
}

int32_t NavMesh_GetAreaFromName(MonoString* name)
{
    const NavMeshProjectSettings* settings = ProjectSettingsOrLog();
    // The answer is -1 without settings, because 0 is itself an area index.
    return settings != nullptr ? settings->GetAreaFromName(ConvertManagedStringArgument(name)) : -1;
}

MonoObject* NavMesh_TriangulateInternal()
{
    const AIManagedCache* cache = GetAIManagedCache();
    MonoObject* result = cache != nullptr ? NewManagedObject(cache->navMeshTriangulation) : nullptr;
    // Leaves before the mesh is triangulated when there is no class or no object to hold the
    // result.
    if (result == nullptr)
        return nullptr;
    NavMeshTriangulationData triangles;
    // Without a manager the lists stay empty, and the result then carries three zero-length arrays
    // instead of null fields.
    if (NavigationManager* manager = GetNavigationManager())
        manager->Triangulate(triangles);
    // The order must match the managed fields: vertices, indices, areas. They are stored by raw
    // offset, with 8-byte pointers at 16, 24 and 32, so a reordered or inserted managed field
    // would receive the wrong array. The write barrier lets the garbage collector see references
    // stored from native code.
    MonoObject* fields[3] = {reinterpret_cast<MonoObject*>(NewArrayOf(GetEngineClass(kEngineClassVector3), triangles.vertices)),
                             reinterpret_cast<MonoObject*>(NewArrayOf(Int32Class(), triangles.indices)),
                             reinterpret_cast<MonoObject*>(NewArrayOf(Int32Class(), triangles.areas))};
    // The first three reference fields lie right after the object's header.
    for (int i = 0; i < 3; ++i)
        g_ScriptingRuntime.mono_gc_wbarrier_generic_store(reinterpret_cast<char*>(result) + 16 + i * sizeof(void*), fields[i]);
    return result;
}

void NavMesh_Triangulate(MonoArray** vertices, MonoArray** indices)
{
    NavMeshTriangulationData triangles;
    if (NavigationManager* manager = GetNavigationManager())
        manager->Triangulate(triangles);
    // The caller's variables may lie in managed memory, so the arrays are stored through the write
    // barrier instead of by plain assignment.
    g_ScriptingRuntime.mono_gc_wbarrier_generic_store(
        vertices, reinterpret_cast<MonoObject*>(NewArrayOf(GetEngineClass(kEngineClassVector3), triangles.vertices)));
    g_ScriptingRuntime.mono_gc_wbarrier_generic_store(indices, reinterpret_cast<MonoObject*>(NewArrayOf(Int32Class(), triangles.indices)));
}

// Kept for old scripts; the links come with the data now.
void NavMesh_AddOffMeshLinks() {}
void NavMesh_RestoreNavMesh() {}

void NavMesh_SetAvoidancePredictionTime(float seconds)
{
    // The value lives in the manager alone: set without one, it is lost, and the getter below goes
    // on answering the default.
    if (NavigationManager* manager = GetNavigationManager())
        manager->SetAvoidancePredictionTime(seconds);
}

float NavMesh_GetAvoidancePredictionTime()
{
    const NavigationManager* manager = GetNavigationManager();
    return manager != nullptr ? manager->GetAvoidancePredictionTime() : NavigationManager::kDefaultAvoidancePredictionTime;
}

void NavMesh_SetPathfindingIterationsPerFrame(int32_t count)
{
    if (NavigationManager* manager = GetNavigationManager())
        manager->SetPathfindingIterationsPerFrame(count);
}

int32_t NavMesh_GetPathfindingIterationsPerFrame()
{
    const NavigationManager* manager = GetNavigationManager();
    // Falls back to the same constant a script would otherwise have to know, so reading the
    // setting without a manager does not give 0.
    return manager != nullptr ? manager->GetPathfindingIterationsPerFrame() : NavigationManager::kDefaultPathfindingIterationsPerFrame;
}

bool NavMesh_IsValidNavMeshDataHandle(int32_t surfaceID)
{
    const NavigationManager* manager = GetNavigationManager();
    // Without a manager no handle counts as valid, whatever its value.
    return manager != nullptr && manager->IsValidDataHandle(surfaceID);
}

bool NavMesh_IsValidLinkHandle(int32_t handle)
{
    const NavigationManager* manager = GetNavigationManager();
    return manager != nullptr && manager->IsValidLinkHandle(handle);
}

MonoObject* NavMesh_InternalGetOwner(int32_t surfaceID)
{
    const NavigationManager* manager = GetNavigationManager();
    // The manager keeps the owner as an instance ID, and the object is looked up again at each
    // call. Asking for the base type Object lets an owner of any class through.
    return manager != nullptr ? ManagedObjectOfClass(manager->GetDataOwner(surfaceID), Object::GetStaticTypeRecord()) : nullptr;
}

bool NavMesh_InternalSetOwner(int32_t surfaceID, int32_t ownerID)
{
    NavigationManager* manager = GetNavigationManager();
    // The owner's ID is handed on without being looked up here; an ID that names no object shows
    // only when the owner is read back as null.
    return manager != nullptr && manager->SetDataOwner(surfaceID, ownerID);
}

MonoObject* NavMesh_InternalGetLinkOwner(int32_t handle)
{
    const NavigationManager* manager = GetNavigationManager();
    return manager != nullptr ? ManagedObjectOfClass(manager->GetLinkOwner(handle), Object::GetStaticTypeRecord()) : nullptr;
}

bool NavMesh_InternalSetLinkOwner(int32_t handle, int32_t ownerID)
{
    NavigationManager* manager = GetNavigationManager();
    return manager != nullptr && manager->SetLinkOwner(handle, ownerID);
}

int32_t NavMesh_AddNavMeshDataInternal(MonoObject* data)
{
    NavigationManager* manager = GetNavigationManager();
    // Without a manager the answer is 0, the same value AddLinkInternal gives in that case, so a
    // script can test the handle before keeping it.
    return manager != nullptr ? manager->AddNavMeshData(NativeOfManaged<NavMeshData>(data)) : 0;
}

int32_t NavMesh_INTERNAL_CALL_AddNavMeshDataTransformedInternal(MonoObject* data, const Vector3f* position, const Quaternionf* rotation)
{
    NavigationManager* manager = GetNavigationManager();
    return manager != nullptr ? manager->AddNavMeshDataTransformed(NativeOfManaged<NavMeshData>(data), *position, *rotation) : 0;
}

void NavMesh_RemoveNavMeshDataInternal(int32_t surfaceID)
{
    // With no manager there is no data to take out, so a late removal by a script is simply
    // ignored.
    if (NavigationManager* manager = GetNavigationManager())
        manager->RemoveNavMeshData(surfaceID);
}

int32_t NavMesh_INTERNAL_CALL_AddLinkInternal(const NavMeshLinkParams* link, const Vector3f* position, const Quaternionf* rotation)
{
    NavigationManager* manager = GetNavigationManager();
    return manager != nullptr ? manager->AddLink(*link, *position, *rotation) : 0;
}

void NavMesh_RemoveLinkInternal(int32_t handle)
{
    if (NavigationManager* manager = GetNavigationManager())
        manager->RemoveLink(handle);
}

void NavMesh_INTERNAL_CALL_CreateSettings(NavMeshBuildSettings* settings)
{
    NavMeshProjectSettings* project = ProjectSettingsOrLog();
    // The project returns a pointer to its record, and the line below copies it out. The script
    // thus holds a snapshot: editing it does not change the project's settings.
    const NavMeshBuildSettings* made = project != nullptr ? project->CreateSettings() : nullptr;
    *settings = made != nullptr ? *made : UnknownAgentType();
}

void NavMesh_RemoveSettings(int32_t agentTypeID)
{
    if (NavMeshProjectSettings* project = ProjectSettingsOrLog())
        project->RemoveSettings(agentTypeID);
}

void NavMesh_INTERNAL_CALL_GetSettingsByID(int32_t agentTypeID, NavMeshBuildSettings* settings)
{
    const NavMeshProjectSettings* project = ProjectSettingsOrLog();
    // Two failures end in the same record: settings not loaded, which is also logged, and an ID
    // the project does not know.
    const NavMeshBuildSettings* found = project != nullptr ? project->GetSettingsByID(agentTypeID) : nullptr;
    *settings = found != nullptr ? *found : UnknownAgentType();
}

void NavMesh_INTERNAL_CALL_GetSettingsByIndex(int32_t index, NavMeshBuildSettings* settings)
{
    const NavMeshProjectSettings* project = ProjectSettingsOrLog();
    const NavMeshBuildSettings* found = project != nullptr ? project->GetSettingsByIndex(index) : nullptr;
    *settings = found != nullptr ? *found : UnknownAgentType();
}

int32_t NavMesh_GetSettingsCount()
{
    const NavMeshProjectSettings* project = ProjectSettingsOrLog();
    // A count of 0 without settings makes a script's loop over GetSettingsByIndex run no times.
    return project != nullptr ? project->GetSettingsCount() : 0;
}

MonoString* NavMesh_GetSettingsNameFromID(int32_t agentTypeID)
{
    const NavMeshProjectSettings* project = ProjectSettingsOrLog();
    // The pointer may be null for two reasons, no settings or an unknown ID; both become the empty
    // string below, so null does not reach NewManagedString.
    const String* name = project != nullptr ? project->GetSettingsNameFromID(agentTypeID) : nullptr;
    return NewManagedString(name != nullptr ? name->c_str() : "");
}
} // namespace morix
