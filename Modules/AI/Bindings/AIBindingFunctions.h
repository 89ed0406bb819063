#pragma once
// The native functions of the navigation module's built internal calls (Bindings/AIBindings.inc).
// Vectors, rotations, bounds and records arrive by pointer into the caller's memory; engine
// objects as their managed objects; bools as bytes. A managed path without its native path (never
// constructed, or destroyed) throws "NullReferenceException" with the message "(null)"; a
// NavMeshData accessor on a null or destroyed object throws it with an empty message. Query
// failures are answers (false, 0, the failure record), never errors.
//
// Main thread, inside internal calls made by scripts.

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/AI/Bindings/AIBindingsNavMeshAgent.h"
#include "Modules/AI/Bindings/AIBindingsNavMeshObstacle.h"
#include "Modules/AI/Bindings/AIBindingsOffMeshLink.h"

namespace morix
{
struct NavMeshQueryHit;
struct NavMeshLinkParams;
struct NavMeshBuildSettings;

// NavMeshPath (Bindings/AIBindingsNavMeshPath.cpp). The managed object holds the native path's
// pointer in its first field and the corner cache after it.
void NavMeshPath_ctor(MonoObject* self);
// Frees the native path and clears the pointer, so a second call (a finalizer after Dispose)
// frees nothing.
void NavMeshPath_DestroyNavMeshPath(MonoObject* self);
int32_t NavMeshPath_GetCornersNonAlloc(MonoObject* self, MonoArray* results);
MonoArray* NavMeshPath_CalculateCornersInternal(MonoObject* self);
void NavMeshPath_ClearCornersInternal(MonoObject* self);
int32_t NavMeshPath_get_status(MonoObject* self);
#if MORIX_TEST_FAULTS
// Tests only: how many times the corner calculation took its scratch from temporary memory.
int32_t GetCornerScratchAllocationsForTests();
#endif

// NavMeshData (Bindings/AIBindingsNavMeshData.cpp).
void NavMeshData_Internal_Create(MonoObject* managed, int32_t agentTypeID);
void NavMeshData_INTERNAL_get_sourceBounds(MonoObject* self, AABB* bounds);
void NavMeshData_INTERNAL_get_position(MonoObject* self, Vector3f* position);
void NavMeshData_INTERNAL_set_position(MonoObject* self, const Vector3f* position);
void NavMeshData_INTERNAL_get_rotation(MonoObject* self, Quaternionf* rotation);
void NavMeshData_INTERNAL_set_rotation(MonoObject* self, const Quaternionf* rotation);

// NavMesh (Bindings/AIBindingsNavMesh.cpp). The filter of each query: costs 1.0, the call's mask,
// the call's agent type or -1 for the calls without "Filter".
bool NavMesh_INTERNAL_CALL_Raycast(const Vector3f* source, const Vector3f* target, NavMeshQueryHit* hit, int32_t areaMask);
bool NavMesh_INTERNAL_CALL_RaycastFilter(const Vector3f* source, const Vector3f* target, NavMeshQueryHit* hit, int32_t agentTypeID,
                                         int32_t areaMask);
bool NavMesh_INTERNAL_CALL_FindClosestEdge(const Vector3f* source, NavMeshQueryHit* hit, int32_t areaMask);
bool NavMesh_INTERNAL_CALL_FindClosestEdgeFilter(const Vector3f* source, NavMeshQueryHit* hit, int32_t agentTypeID, int32_t areaMask);
bool NavMesh_INTERNAL_CALL_SamplePosition(const Vector3f* source, NavMeshQueryHit* hit, int32_t areaMask, float maxDistance);
bool NavMesh_INTERNAL_CALL_SamplePositionFilter(const Vector3f* source, NavMeshQueryHit* hit, int32_t agentTypeID, int32_t areaMask,
                                                float maxDistance);
// The project's 32 area costs.
bool NavMesh_INTERNAL_CALL_CalculatePathInternal(const Vector3f* source, const Vector3f* target, int32_t areaMask, MonoObject* path);
// At most 32 of the script's costs; the areas past a shorter array cost 1.0.
bool NavMesh_INTERNAL_CALL_CalculatePathFilterInternal(const Vector3f* source, const Vector3f* target, MonoObject* path,
                                                       int32_t agentTypeID, int32_t areaMask, MonoArray* costs);
// "SetLayerCost", "GetLayerCost" and "GetNavMeshLayerFromName" are the same calls.
void NavMesh_SetAreaCost(int32_t area, float cost);
float NavMesh_GetAreaCost(int32_t area);
int32_t NavMesh_GetAreaFromName(MonoString* name);
// A new "NavMeshTriangulation" (no constructor run) with vertices, indices and areas in its first
// three reference fields.
MonoObject* NavMesh_TriangulateInternal();
// The vertices and indices; the areas are dropped.
void NavMesh_Triangulate(MonoArray** vertices, MonoArray** indices);
void NavMesh_AddOffMeshLinks();
void NavMesh_RestoreNavMesh();
void NavMesh_SetAvoidancePredictionTime(float seconds);
float NavMesh_GetAvoidancePredictionTime();
void NavMesh_SetPathfindingIterationsPerFrame(int32_t count);
int32_t NavMesh_GetPathfindingIterationsPerFrame();
bool NavMesh_IsValidNavMeshDataHandle(int32_t surfaceID);
bool NavMesh_IsValidLinkHandle(int32_t handle);
// The owners as objects: looked up by instance ID (loaded when needed); null for 0 or no object.
MonoObject* NavMesh_InternalGetOwner(int32_t surfaceID);
bool NavMesh_InternalSetOwner(int32_t surfaceID, int32_t ownerID);
MonoObject* NavMesh_InternalGetLinkOwner(int32_t handle);
bool NavMesh_InternalSetLinkOwner(int32_t handle, int32_t ownerID);
int32_t NavMesh_AddNavMeshDataInternal(MonoObject* data);
int32_t NavMesh_INTERNAL_CALL_AddNavMeshDataTransformedInternal(MonoObject* data, const Vector3f* position, const Quaternionf* rotation);
void NavMesh_RemoveNavMeshDataInternal(int32_t surfaceID);
int32_t NavMesh_INTERNAL_CALL_AddLinkInternal(const NavMeshLinkParams* link, const Vector3f* position, const Quaternionf* rotation);
void NavMesh_RemoveLinkInternal(int32_t handle);
void NavMesh_INTERNAL_CALL_CreateSettings(NavMeshBuildSettings* settings);
void NavMesh_RemoveSettings(int32_t agentTypeID);
// An unknown ID or index gives the default record with agent type -1.
void NavMesh_INTERNAL_CALL_GetSettingsByID(int32_t agentTypeID, NavMeshBuildSettings* settings);
void NavMesh_INTERNAL_CALL_GetSettingsByIndex(int32_t index, NavMeshBuildSettings* settings);
int32_t NavMesh_GetSettingsCount();
// The empty string for an unknown ID.
MonoString* NavMesh_GetSettingsNameFromID(int32_t agentTypeID);

// The building calls (Bindings/AIBindingsNavMeshBuilder.cpp).
MonoArray* NavMeshBuildSettings_INTERNAL_CALL_InternalValidationReport(const NavMeshBuildSettings* settings, const AABB* bounds);
// The object of the instance ID when it is of the class asked for (a Component, any Object, a
// Transform), else null.
MonoObject* NavMeshBuildSource_InternalGetComponent(int32_t instanceID);
MonoObject* NavMeshBuildSource_InternalGetObject(int32_t instanceID);
MonoObject* NavMeshBuildMarkup_InternalGetRootGO(int32_t instanceID);
// The markups are 16-byte records; a byte length that is no multiple of 16 reads the whole
// records only.
MonoArray* NavMeshBuilder_INTERNAL_CALL_CollectSourcesInternal(int32_t includedLayerMask, const AABB* bounds, MonoObject* root,
                                                               uint8_t useBounds, int32_t geometry, int32_t defaultArea,
                                                               MonoArray* markups);
// A list's count past its item array's length is bounded by the array.
bool NavMeshBuilder_INTERNAL_CALL_UpdateNavMeshDataListInternal(MonoObject* data, const NavMeshBuildSettings* settings, MonoObject* sources,
                                                                const AABB* bounds);
MonoObject* NavMeshBuilder_INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal(MonoObject* data, const NavMeshBuildSettings* settings,
                                                                            MonoObject* sources, const AABB* bounds);
void NavMeshBuilder_Cancel(MonoObject* data);

// The obstacle's and the link's calls are declared by their own files' header, included here
// when their rows are laid out.
} // namespace morix

#include "Modules/AI/Bindings/AIBindingsNavMeshAgent.h"
