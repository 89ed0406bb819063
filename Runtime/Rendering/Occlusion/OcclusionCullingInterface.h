#pragma once
// The occlusion runtime as the engine reaches it: one record of operations that the occlusion
// module installs in the OcclusionCulling slot of the module interfaces
// (GetOcclusionCullingInterface); null means no occlusion culling, and cameras cull by
// frustum, layer and LOD alone. The runtime keeps no state of its own: every call is handed
// the baked data, the portal states, a camera's visibility or a culler. Its objects are
// opaque here.
//
// Boxes handed to the runtime are corner pairs (minimum, maximum); engine boxes (centre,
// extent) become (centre - extent, centre + extent).
//
// Threads: loading, unloading, portal states on the main thread; the queries and tests on
// job workers, many at once, each on its own work area and output range.

#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
struct AABB;
struct JobRange;
struct MinMaxAABB;
struct NodeCullParameters;
struct SceneCullOutput;
struct VisibleIndexList;
struct Vector3f;
struct Vector4f;

// The runtime's form of baked occlusion data.
struct OcclusionBakedData;
// One query's result: visible static objects, visible clusters and an occlusion buffer.
class OcclusionVisibility;
struct OcclusionBuffer;
// One bit per baked portal, 1 when open.
struct PortalStates;
// Where one light's casters can throw shadows onto visible receivers.
struct ShadowCasterCuller;

struct OcclusionCullingInterface
{
    // Null for null bytes, a zero count, or data the runtime refuses (it warns).
    OcclusionBakedData* (*LoadOcclusionData)(const void* bytes, int32_t byteCount) = nullptr;
    void (*UnloadOcclusionData)(OcclusionBakedData* data) = nullptr;
    int32_t (*GetOcclusionDataSize)(const OcclusionBakedData* data) = nullptr;
    int32_t (*GetStaticObjectCount)(const OcclusionBakedData* data) = nullptr;
    // -1 when the data carries no user values.
    int32_t (*GetStaticObjectUserValue)(const OcclusionBakedData* data, int32_t objectIndex) = nullptr;
    ShadowCasterCuller* (*CreateShadowCasterCuller)() = nullptr;
    void (*DestroyShadowCasterCuller)(ShadowCasterCuller* culler) = nullptr;
    const OcclusionBuffer* (*GetOcclusionBuffer)(const OcclusionVisibility* visibility) = nullptr;
    // Null storage takes (static object count) int32 indices from "TempJobAlloc".
    OcclusionVisibility* (*CreateVisibility)(const OcclusionBakedData* data, int32_t* objectStorage, MemoryLabel label) = nullptr;
    // Null is ignored; the object storage is freed only with freeObjectStorage.
    void (*DestroyVisibility)(OcclusionVisibility* visibility, bool freeObjectStorage, MemoryLabel label) = nullptr;
    // An index at or past the portal count logs "Invalid portal index" and changes nothing.
    void (*SetPortalState)(const OcclusionBakedData* data, PortalStates* states, uint32_t portalIndex, bool open) = nullptr;
    PortalStates* (*CreatePortalStates)(const OcclusionBakedData* data) = nullptr;
    // Compacts the range's light indices to the lights not hidden and writes the new count.
    void (*CullLightsWithOcclusion)(void* lightJobData, JobRange& range) = nullptr;
    // Writes the range's nodes that can cast a visible shadow; returns their count.
    int32_t (*CullShadowCastersWithOcclusion)(void* casterJobData, const JobRange& range, uint32_t jobIndex) = nullptr;
    // Merges visibilities 1..count-1 into visibility 0 and sets the size of the camera's
    // static visible list.
    void (*CombineVisibilities)(SceneCullOutput& output, const OcclusionBakedData* data, OcclusionVisibility* const* visibilities,
                                int32_t count) = nullptr;
    // This job's share of the camera query; true when the runtime could not answer it (the
    // caller then culls the camera without occlusion this frame).
    bool (*QueryCameraVisibility)(OcclusionVisibility* visibility, const NodeCullParameters& parameters, int32_t queryFlags, int32_t jobIndex,
                                  int32_t jobCount) = nullptr;
    int32_t (*ComputeShadowCasterCuller)(ShadowCasterCuller* culler, const OcclusionVisibility* cameraVisibility,
                                         const NodeCullParameters& lightParameters, const Vector3f& lightVector, const MinMaxAABB* receivers,
                                         int32_t receiverCount) = nullptr;
    // Keeps, in order, the listed indices whose box is visible in the buffer.
    void (*CullIndexedBoundsWithOcclusion)(const AABB* bounds, const OcclusionBuffer* buffer, VisibleIndexList& list) = nullptr;
    // Visible spheres get the bit set; hidden ones lose it only with clearWhenHidden.
    void (*CullSpheresWithOcclusion)(const Vector4f* spheres, const OcclusionBuffer* buffer, int32_t first, int32_t end, uint8_t* flags,
                                     uint8_t bit, bool clearWhenHidden) = nullptr;
};

// Baked data is reference counted: loading gives one reference and UnloadOcclusionData drops
// one. A holder that must outlive running culls (the renderable scene, a camera's cull results)
// takes its own; the last release frees it. Null is ignored. Any thread. Defined with the
// data's form (OcclusionBakedData.h), on this floor.
void RetainOcclusionData(const OcclusionBakedData* data);
void ReleaseOcclusionData(const OcclusionBakedData* data);
// The data's stored form (GetOcclusionDataSize bytes) into out; false when there is none or it
// does not fit.
bool CopyOcclusionDataBytes(const OcclusionBakedData* data, void* out, int32_t outBytes);
} // namespace morix
