/*
 * Implements the occlusion culling interface on top of the occlusion runtime and publishes it as a
 * table of function pointers. A camera query fills an OcclusionVisibility with visible object
 * indices, visible cells and a depth buffer; when several jobs share a query, CombineVisibilities
 * merges their results into the first. The bounds, sphere, light and shadow caster tests then work
 * from these results. Portal states are an array of 32-bit words with one bit per baked gate, set
 * when open: CreatePortalStates builds it, SetPortalState edits it and each query works on its own
 * copy.
 */
#include "Runtime/Rendering/OcclusionModule/OcclusionCulling.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Jobs/JobRanges.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/LightCulling.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/OcclusionData/OcclusionCullingData.h"
#include "Runtime/Rendering/OcclusionData/OcclusionCullingSettings.h"
#include "Runtime/Rendering/OcclusionData/OcclusionPortal.h"
#include "Runtime/Rendering/OcclusionData/OcclusionSceneTables.h"
#include "Runtime/Rendering/Renderers/NodeSource.h"
#include "PlatformLayers/OcclusionRuntime/OcclusionRuntime.h"

namespace morix
{
namespace
{
const char kDeprecatedDataWarning[] = "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.";

// These two are the runtime's allocator callbacks; both use kMemCulling, because a block has to be
// freed under the label it was allocated with.
void* AllocateRuntimeData(size_t bytes, void*) { return MORIX_MALLOC(kMemCulling, bytes); }
void ReleaseRuntimeData(void* memory, void*) { MORIX_FREE(kMemCulling, memory); }

// Maps missing baked data to null runtime data, so callers need a single null check.
const occlusion::Data* RuntimeData(const OcclusionBakedData* data) { return data != nullptr ? data->runtimeData : nullptr; }

occlusion::Vec3 ToVec3(const Vector3f& v) { return occlusion::Vec3{v.x, v.y, v.z}; }

// Converts centre and half-size to minimum and maximum corners: centre 5 with extent 2 becomes 3
// to 7.
occlusion::Box ToBox(const AABB& box)
{
    return occlusion::Box{ToVec3(box.m_Center - box.m_Extent), ToVec3(box.m_Center + box.m_Extent)};
}

// The sphere is x, y, z with its radius in w. The box encloses it, so the test errs towards
// visible: a hidden sphere may pass because a corner of its box shows.
occlusion::Box SphereBox(const Vector4f& sphere)
{
    return occlusion::Box{occlusion::Vec3{sphere.x - sphere.w, sphere.y - sphere.w, sphere.z - sphere.w},
                          occlusion::Vec3{sphere.x + sphere.w, sphere.y + sphere.w, sphere.z + sphere.w}};
}

occlusion::Plane ToPlane(const Plane& plane) { return occlusion::Plane{plane.normal.x, plane.normal.y, plane.normal.z, plane.distance}; }

// Rounds up to whole words: 32 gates need (32 + 31) / 32 = 1 word, 33 need 2, and none need 0.
int32_t GateWordCount(const occlusion::Data* data) { return data != nullptr ? (data->gateCount + 31) / 32 : 0; }

OcclusionBakedData* LoadOcclusionData(const void* bytes, int32_t byteCount)
{
    if (bytes == nullptr || byteCount <= 0)
        return nullptr;
    const occlusion::Allocator allocator{&AllocateRuntimeData, &ReleaseRuntimeData, nullptr};
    occlusion::Status status = occlusion::Status::Ok;
    occlusion::Data* runtimeData = occlusion::Load(bytes, static_cast<size_t>(byteCount), allocator, status);
    // Every failed load ends in this one warning and a null result. The wrapper is allocated only
    // afterwards, so a failure leaves no wrapper to free.
    if (runtimeData == nullptr)
    {
        MORIX_LOG_WARNING("%s", kDeprecatedDataWarning);
        return nullptr;
    }
    OcclusionBakedData* data = MORIX_NEW(OcclusionBakedData, kMemCulling);
    data->runtimeData = runtimeData;
    return data;
}

void UnloadOcclusionData(OcclusionBakedData* data) { ReleaseOcclusionData(data); }

int32_t GetOcclusionDataSize(const OcclusionBakedData* data)
{
    const occlusion::Data* runtime = RuntimeData(data);
    return runtime != nullptr ? static_cast<int32_t>(runtime->totalBytes) : 0;
}

int32_t GetStaticObjectCount(const OcclusionBakedData* data)
{
    const occlusion::Data* runtime = RuntimeData(data);
    return runtime != nullptr ? runtime->objectCount : 0;
}

// Gives -1 for missing data as well as for an index outside the baked objects.
int32_t GetStaticObjectUserValue(const OcclusionBakedData* data, int32_t objectIndex)
{
    const occlusion::Data* runtime = RuntimeData(data);
    if (runtime == nullptr || objectIndex < 0 || objectIndex >= runtime->objectCount)
        return -1;
    return runtime->objectUserValues[objectIndex];
}

ShadowCasterCuller* CreateShadowCasterCuller()
{
    ShadowCasterCuller* culler = MORIX_NEW(ShadowCasterCuller, kMemTempAlloc);
    culler->culler = MORIX_NEW(occlusion::ShadowCuller, kMemTempAlloc);
    // The culler starts without planes and receivers; ComputeShadowCasterCuller fills it before
    // casters are tested.
    culler->culler->planeCount = 0;
    culler->culler->hasReceivers = false;
    return culler;
}

void DestroyShadowCasterCuller(ShadowCasterCuller* culler)
{
    if (culler == nullptr)
        return;
    // The inner culler goes first, since it is reached through the outer one.
    MORIX_DELETE(culler->culler, kMemTempAlloc);
    MORIX_DELETE(culler, kMemTempAlloc);
}

const OcclusionBuffer* GetOcclusionBuffer(const OcclusionVisibility* visibility) { return visibility != nullptr ? &visibility->buffer : nullptr; }

// Both lists are sized for the worst case, in which every baked object and every cell is visible.
// An array passed as objectStorage must therefore have room for the data's whole object count;
// with null, the function allocates the list itself.
OcclusionVisibility* CreateVisibility(const OcclusionBakedData* data, int32_t* objectStorage, MemoryLabel label)
{
    const occlusion::Data* runtime = RuntimeData(data);
    OcclusionVisibility* visibility = MORIX_NEW(OcclusionVisibility, label);
    visibility->data = data;
    visibility->objectCapacity = runtime != nullptr ? runtime->objectCount : 0;
    visibility->clusterCapacity = runtime != nullptr ? runtime->cellCount : 0;
    visibility->objects = objectStorage;
    if (objectStorage == nullptr)
        visibility->objects =
            static_cast<int32_t*>(MORIX_MALLOC(kMemTempJobAlloc, sizeof(int32_t) * static_cast<size_t>(std::max(visibility->objectCapacity, 1))));
    // The minimum of one element keeps the allocation from having size zero when there is no data
    // or no cell.
    visibility->clusters =
        static_cast<int32_t*>(MORIX_MALLOC(label, sizeof(int32_t) * static_cast<size_t>(std::max(visibility->clusterCapacity, 1))));
    visibility->buffer.depth = MORIX_NEW(occlusion::DepthBuffer, label);
    occlusion::ClearBuffer(*visibility->buffer.depth);
    // Until a query writes it, the buffer hides nothing and culls by no plane.
    visibility->buffer.depth->planeCount = 0;
    std::memset(visibility->buffer.depth->worldToClip, 0, sizeof(visibility->buffer.depth->worldToClip));
    // Elements 0, 5, 10 and 15 are the diagonal of the 4x4 matrix, so the buffer starts with an
    // identity transform.
    for (int i = 0; i < 4; ++i)
        visibility->buffer.depth->worldToClip[i * 5] = 1.0f;
    return visibility;
}

void DestroyVisibility(OcclusionVisibility* visibility, bool freeObjectStorage, MemoryLabel label)
{
    if (visibility == nullptr)
        return;
    MORIX_FREE(label, visibility->clusters);
    MORIX_DELETE(visibility->buffer.depth, label);
    // Passing false leaves the object array alone, as is needed when the caller supplied it to
    // CreateVisibility.
    if (freeObjectStorage && visibility->objects != nullptr)
        MORIX_FREE(label, visibility->objects);
    MORIX_DELETE(visibility, label);
}

void SetPortalState(const OcclusionBakedData* data, PortalStates* states, uint32_t portalIndex, bool open)
{
    const occlusion::Data* runtime = RuntimeData(data);
    if (runtime == nullptr)
        return;
    // Checked before the null test on states, so a bad index is logged even while no states exist.
    if (portalIndex >= static_cast<uint32_t>(runtime->gateCount))
    {
        MORIX_LOG_ERROR("Invalid portal index");
        return;
    }
    if (states == nullptr)
        return;
    // PortalStates is only an opaque name for the word array. Gate 37 lies in word 37 / 32 = 1 at
    // bit 37 % 32 = 5, so its mask is 0x20.
    uint32_t& word = reinterpret_cast<uint32_t*>(states)[portalIndex / 32];
    const uint32_t bit = 1u << (portalIndex % 32);
    word = open ? (word | bit) : (word & ~bit);
}

// Works in two passes: it merges the loaded scenes' portals into one table, then walks the baked
// gates and looks up the portal behind each. As a side effect, each portal found receives its gate
// index, through which its later state changes reach the bits. The returned block is kMemCulling
// memory that passes to the caller.
PortalStates* CreatePortalStates(const OcclusionBakedData* data)
{
    const occlusion::Data* runtime = RuntimeData(data);
    OcclusionCullingData* active = GetActiveOcclusionCullingData();
    if (runtime == nullptr || active == nullptr)
        return nullptr;
    const int64_t rendererCount = active->GetStaticRendererCount();
    // Slot s names the portal object of the baked portal whose user value is R + s. Every
    // loaded scene's settings take part, whichever data they name: each places its portals at
    // the index its own data gives.
    dynamic_array<InstanceID> table(kMemTempAlloc);
    dynamic_array<OcclusionCullingSettings*> loaded(kMemTempAlloc);
    CollectLoadedOcclusionCullingSettings(loaded);
    for (OcclusionCullingSettings* settings : loaded)
    {
        const OcclusionCullingData* named = settings->GetOcclusionCullingData();
        const OcclusionScene* entry = named != nullptr ? named->FindOcclusionScene(settings->GetSceneGUID()) : nullptr;
        const occlusion::Data* namedRuntime = named != nullptr ? RuntimeData(named->GetRuntimeData()) : nullptr;
        // The range is checked against the gates of the data these settings name, which need not
        // be the data passed in.
        if (entry == nullptr || namedRuntime == nullptr ||
            !IsOcclusionSceneRangeUsable(*settings, entry->indexPortals, entry->sizePortals, namedRuntime->gateCount, "portal"))
            continue;
        const size_t end = static_cast<size_t>(entry->indexPortals) + static_cast<size_t>(entry->sizePortals);
        // The table only grows: a scene with a lower range must not cut off slots that an earlier
        // one filled. Slots in gaps hold 0.
        if (table.size() < end)
            table.resize_initialized(end, 0);
        const dynamic_array<PPtr<OcclusionPortal>>& portals = settings->GetPortals();
        for (size_t i = 0; i < portals.size() && i < static_cast<size_t>(entry->sizePortals); ++i)
            table[static_cast<size_t>(entry->indexPortals) + i] = portals[i].GetInstanceID();
    }
    // Null stands for no portal states at all; a camera query given null passes no gate bits to
    // the runtime.
    if (runtime->gateCount == 0 || table.empty())
        return nullptr;
    const size_t words = static_cast<size_t>(GateWordCount(runtime));
    uint32_t* bits = static_cast<uint32_t*>(MORIX_MALLOC(kMemCulling, words * sizeof(uint32_t)));
    // All gates start open, so a gate whose portal object is missing or not loaded blocks nothing.
    std::memset(bits, 0xFF, words * sizeof(uint32_t));
    PortalStates* states = reinterpret_cast<PortalStates*>(bits);
    for (int32_t j = 0; j < runtime->gateCount; ++j)
    {
        // Baked user values number the renderers first and the portals after them. With 200
        // renderers, value 203 is portal slot 3, while 150 gives -50 and is skipped.
        const int64_t slot = static_cast<int64_t>(runtime->gates[j].userValue) - rendererCount;
        if (slot < 0 || slot >= static_cast<int64_t>(table.size()))
            continue;
        OcclusionPortal* portal = PPtr<OcclusionPortal>::FromInstanceID(table[static_cast<size_t>(slot)]).Get();
        if (portal == nullptr)
            continue;
        portal->SetPortalIndex(j);
        // Written straight into the new array, which the renderable scene cannot hold yet;
        // PushPortalState would address the scene's own states instead.
        SetPortalState(data, states, static_cast<uint32_t>(j), portal->GetEffectivePortalState());
    }
    return states;
}

// The union of two index lists in order of first appearance, through a bit set.
int32_t UnionIndices(int32_t* target, int32_t targetCount, int32_t capacity, const int32_t* extra, int32_t extraCount, uint32_t* bits,
                     int32_t bitCount)
{
    // The bits must already mark what target holds, as MakeBitSet does for the first list. Target
    // {4, 7} with extra {7, 2, 4, 9} becomes {4, 7, 2, 9} and the result is 4. Once target is
    // full, the remaining indices are dropped.
    for (int32_t i = 0; i < extraCount && targetCount < capacity; ++i)
    {
        const int32_t index = extra[i];
        if (index < 0 || index >= bitCount)
            continue;
        uint32_t& word = bits[index / 32];
        const uint32_t bit = 1u << (index % 32);
        if ((word & bit) != 0)
            continue;
        word |= bit;
        target[targetCount++] = index;
    }
    return targetCount;
}

// Indices outside the range are ignored. At least one word is allocated even for a bitCount of 0,
// and the caller frees the block under kMemTempAlloc.
uint32_t* MakeBitSet(const int32_t* indices, int32_t count, int32_t bitCount)
{
    const size_t words = static_cast<size_t>(std::max(bitCount, 1) + 31) / 32;
    uint32_t* bits = static_cast<uint32_t*>(MORIX_MALLOC(kMemTempAlloc, words * sizeof(uint32_t)));
    std::memset(bits, 0, words * sizeof(uint32_t));
    for (int32_t i = 0; i < count; ++i)
    {
        if (indices[i] >= 0 && indices[i] < bitCount)
            bits[indices[i] / 32] |= 1u << (indices[i] % 32);
    }
    return bits;
}

// Merges the per-job results in place into the first visibility. Only the size of the static list
// is set here, so its indices must already be the array that first.objects points to.
void CombineVisibilities(SceneCullOutput& output, const OcclusionBakedData*, OcclusionVisibility* const* visibilities, int32_t count)
{
    VisibleIndexList& staticList = output.lists[static_cast<int>(NodeSourceKind::Static)];
    if (visibilities == nullptr || count <= 0 || visibilities[0] == nullptr)
        return;
    OcclusionVisibility& first = *visibilities[0];
    staticList.size = first.objectCount;
    if (count == 1)
        return;
    // Each bit set is built once and kept current by UnionIndices, so an index found by several of
    // the later jobs is also added just once.
    uint32_t* objectBits = MakeBitSet(first.objects, first.objectCount, first.objectCapacity);
    uint32_t* clusterBits = MakeBitSet(first.clusters, first.clusterCount, first.clusterCapacity);
    for (int32_t k = 1; k < count; ++k)
    {
        const OcclusionVisibility* other = visibilities[k];
        if (other == nullptr)
            continue;
        first.objectCount = UnionIndices(first.objects, first.objectCount, first.objectCapacity, other->objects, other->objectCount, objectBits,
                                         first.objectCapacity);
        first.clusterCount = UnionIndices(first.clusters, first.clusterCount, first.clusterCapacity, other->clusters, other->clusterCount,
                                          clusterBits, first.clusterCapacity);
        occlusion::CombineRows(*first.buffer.depth, *other->buffer.depth, k, count);
    }
    // Runs once, after the last rows are merged, because the tiles are derived from the buffer's
    // rows. A single visibility returns earlier and keeps its buffer as the query left it.
    occlusion::UpdateTiles(*first.buffer.depth);
    staticList.size = first.objectCount;
    MORIX_FREE(kMemTempAlloc, objectBits);
    MORIX_FREE(kMemTempAlloc, clusterBits);
}

// Returns true only when the runtime reports the camera outside the baked cells. False covers a
// normal query, but also missing data and other statuses, so it does not prove that the lists were
// filled.
bool QueryCameraVisibility(OcclusionVisibility* visibility, const NodeCullParameters& parameters, int32_t, int32_t jobIndex, int32_t jobCount)
{
    if (visibility == nullptr)
        return false;
    // Reset before the data check, so a query without data leaves empty lists and not those of an
    // earlier one.
    visibility->objectCount = 0;
    visibility->clusterCount = 0;
    const occlusion::Data* runtime = RuntimeData(parameters.occlusionData);
    if (runtime == nullptr)
        return false;
    // The gate bits are copied once, so a portal changed while the query runs cannot give
    // this query half of each state.
    const size_t gateBytes = sizeof(uint32_t) * static_cast<size_t>(GateWordCount(runtime));
    const size_t searchBytes = occlusion::WorkspaceBytes(runtime);
    // One block serves both purposes: the gate copy at its start and the runtime's search memory
    // right behind it, at workspace + gateBytes.
    uint8_t* workspace = static_cast<uint8_t*>(MORIX_MALLOC(kMemTempJobAlloc, std::max<size_t>(gateBytes + searchBytes, 16)));
    const uint32_t* gateBits = nullptr;
    if (parameters.portalStates != nullptr)
    {
        std::memcpy(workspace, parameters.portalStates, gateBytes);
        gateBits = reinterpret_cast<const uint32_t*>(workspace);
    }
    occlusion::Plane extraPlanes[NodeCullParameters::kMaxCullingPlanes];
    int32_t extraCount = 0;
    // The first six planes are left out here, and the view itself goes in through worldToClip.
    // With a plane count of 8, planes 6 and 7 are passed on; with 6 or fewer, none.
    for (int32_t i = 6; i < std::min(parameters.cullingPlaneCount, int32_t(NodeCullParameters::kMaxCullingPlanes)); ++i)
        extraPlanes[extraCount++] = ToPlane(parameters.cullingPlanes[i]);
    occlusion::QueryInput input{};
    input.data = runtime;
    input.gateBits = gateBits;
    std::memcpy(input.camera.worldToClip, parameters.worldToClipMatrix.m_Data, sizeof(input.camera.worldToClip));
    input.camera.position = ToVec3(parameters.lodParameters.cameraPosition);
    input.camera.extraPlanes = extraPlanes;
    input.camera.extraPlaneCount = extraCount;
    input.jobIndex = jobIndex;
    input.jobCount = jobCount;
    // The lists point straight at the visibility's arrays, so only their sizes have to be copied
    // back after the query.
    occlusion::IndexList objects{visibility->objects, 0, visibility->objectCapacity};
    occlusion::IndexList clusters{visibility->clusters, 0, visibility->clusterCapacity};
    const occlusion::Status status =
        occlusion::QueryCamera(input, objects, clusters, *visibility->buffer.depth, workspace + gateBytes, searchBytes);
    MORIX_FREE(kMemTempJobAlloc, workspace);
    visibility->objectCount = objects.size;
    visibility->clusterCount = clusters.size;
    return status == occlusion::Status::OutsideCells;
}

// Prepares the culler for one light from the light's planes, its vector, the receiver boxes and
// the objects the camera sees. Without a camera visibility, the runtime gets no data and no
// objects. The result is an occlusion::Status as an integer.
int32_t ComputeShadowCasterCuller(ShadowCasterCuller* culler, const OcclusionVisibility* cameraVisibility, const NodeCullParameters& lightParameters,
                                  const Vector3f& lightVector, const MinMaxAABB* receivers, int32_t receiverCount)
{
    if (culler == nullptr || culler->culler == nullptr)
        return static_cast<int32_t>(occlusion::Status::BadArguments);
    occlusion::Plane planes[NodeCullParameters::kMaxCullingPlanes];
    // Unlike the camera query, this passes on the light's planes from the first one; a negative
    // count becomes 0.
    const int32_t planeCount = std::clamp(lightParameters.cullingPlaneCount, 0, int32_t(NodeCullParameters::kMaxCullingPlanes));
    for (int32_t i = 0; i < planeCount; ++i)
        planes[i] = ToPlane(lightParameters.cullingPlanes[i]);
    static_assert(sizeof(MinMaxAABB) == sizeof(occlusion::Box), "receiver boxes are handed over as they are");
    // Remembered for CullShadowCastersWithOcclusion, which needs the same baked data to find
    // static casters.
    culler->data = cameraVisibility != nullptr ? cameraVisibility->data : nullptr;
    const occlusion::Status status = occlusion::ComputeShadowCuller(
        *culler->culler, RuntimeData(culler->data), cameraVisibility != nullptr ? cameraVisibility->objects : nullptr,
        cameraVisibility != nullptr ? cameraVisibility->objectCount : 0, planes, planeCount, ToVec3(lightVector),
        reinterpret_cast<const occlusion::Box*>(receivers), receivers != nullptr ? receiverCount : 0);
    return static_cast<int32_t>(status);
}

void CullIndexedBoundsWithOcclusion(const AABB* bounds, const OcclusionBuffer* buffer, VisibleIndexList& list)
{
    // Without a depth buffer the list stays as it is, so everything in it counts as visible.
    if (buffer == nullptr || buffer->depth == nullptr)
        return;
    int32_t kept = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        // Compacts in place and keeps the order; kept never passes i, so no unread entry is
        // overwritten. Indices {5, 8, 9} with 8 hidden become {5, 9}.
        if (occlusion::IsBoxVisible(*buffer->depth, ToBox(bounds[list.indices[i]])))
            list.indices[kept++] = list.indices[i];
    }
    list.size = kept;
}

void CullSpheresWithOcclusion(const Vector4f* spheres, const OcclusionBuffer* buffer, int32_t first, int32_t end, uint8_t* flags, uint8_t bit,
                              bool clearWhenHidden)
{
    for (int32_t i = first; i < end; ++i)
    {
        // A missing buffer counts as visible, so the bit is then set for the whole range.
        const bool visible = buffer == nullptr || buffer->depth == nullptr || occlusion::IsBoxVisible(*buffer->depth, SphereBox(spheres[i]));
        if (visible)
            flags[i] |= bit;
        else if (clearWhenHidden)
            flags[i] &= static_cast<uint8_t>(~bit);
    }
}

// Filters one range of the visible light list in place and lowers range.count to what remains.
// Lights with a non-zero shadow byte end up in front, the others behind them. The early returns
// leave the range unchanged.
void CullLightsWithOcclusion(void* lightJobData, JobRange& range)
{
    LightCullJobData& job = *static_cast<LightCullJobData*>(lightJobData);
    if (job.results == nullptr || !job.results->sceneCullOutput.useOcclusion || range.count == 0 || job.visibleList == nullptr)
        return;
    const OcclusionVisibility* visibility = job.results->sceneCullOutput.occlusionVisibility;
    if (visibility == nullptr)
        return;
    const occlusion::DepthBuffer& buffer = *visibility->buffer.depth;
    const dynamic_array<uint8_t>& shadowBytes = job.results->lightShadowBytes;
    int32_t* list = job.visibleList + range.start;
    const int32_t count = static_cast<int32_t>(range.count);
    // The back group and the front group's boxes, for this range only.
    const size_t bytes = (sizeof(int32_t) + sizeof(occlusion::Box)) * static_cast<size_t>(count);
    uint8_t* workspace = static_cast<uint8_t*>(MORIX_MALLOC(kMemTempJobAlloc, bytes));
    occlusion::Box* frontBoxes = reinterpret_cast<occlusion::Box*>(workspace);
    int32_t* back = reinterpret_cast<int32_t*>(workspace + sizeof(occlusion::Box) * static_cast<size_t>(count));
    int32_t front = 0, backCount = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t light = list[i];
        // Entries that name no light within the capacity are dropped along with the hidden ones.
        if (light < 0 || light >= job.capacity)
            continue;
        const occlusion::Box box = SphereBox(job.spheres[light]);
        if (!occlusion::IsBoxVisible(buffer, box))
            continue;
        // A light beyond the end of the shadow bytes is treated like one with a zero byte.
        const bool fullShadows = static_cast<size_t>(light) < shadowBytes.size() && shadowBytes[static_cast<size_t>(light)] != 0;
        if (fullShadows)
        {
            // Box and light go to the same position, because the cell test below takes the two
            // arrays as a pair.
            frontBoxes[front] = box;
            list[front++] = light;
        }
        else
        {
            back[backCount++] = light;
        }
    }
    occlusion::IndexList frontList{list, front, front};
    const occlusion::Data* runtime = RuntimeData(visibility->data);
    // Only the front group gets this second test, against the cells the camera query found.
    // Without runtime data the group stays whole.
    if (runtime != nullptr)
        occlusion::CullBoxesByCells(*runtime, visibility->clusters, visibility->clusterCount, frontBoxes, frontList);
    // The back group closes up behind the surviving front group. With three front lights cut to
    // two and two in the back, the back lands at positions 2 and 3 and the count becomes 4.
    std::copy(back, back + backCount, list + frontList.size);
    range.count = static_cast<uint64_t>(frontList.size + backCount);
    MORIX_FREE(kMemTempJobAlloc, workspace);
}

// Writes the casters of one range to the output at the range's own start and returns how many
// there are. Ranges therefore do not overlap in the output, but gaps remain between their results.
int32_t CullShadowCastersWithOcclusion(void* casterJobData, const JobRange& range, uint32_t)
{
    const ShadowCasterCullJobData& job = *static_cast<const ShadowCasterCullJobData*>(casterJobData);
    if (job.culler == nullptr || job.culler->culler == nullptr || job.output == nullptr || job.lightParameters == nullptr)
        return 0;
    const NodeSource& source = job.lightParameters->sources[job.listIndex];
    const int64_t start = static_cast<int64_t>(range.start);
    // Cut to both the source and the output capacity. With start 100, count 50 and 120 nodes, end
    // is 120 and at most 20 indices are written.
    const int64_t end = std::min<int64_t>({start + static_cast<int64_t>(range.count), source.count, job.output->capacity});
    if (end <= start)
        return 0;
    occlusion::IndexList out{job.output->indices + start, 0, static_cast<int32_t>(end - start)};
    const occlusion::ShadowCuller& culler = *job.culler->culler;
    // Static nodes are tested through the baked data by object index, not by their bounds. Without
    // baked data this yields no static casters.
    if (job.listIndex == static_cast<int32_t>(NodeSourceKind::Static))
    {
        if (const occlusion::Data* runtime = RuntimeData(job.culler->data))
            occlusion::QueryStaticCasters(culler, *runtime, static_cast<int32_t>(start), static_cast<int32_t>(end - start), out);
        return out.size;
    }
    for (int64_t i = start; i < end; ++i)
    {
        // Other nodes have no baked entry, so each is tested by its bounding box.
        if (occlusion::CanCastShadow(culler, ToBox(source.bounds[i])))
            out.indices[out.size++] = static_cast<int32_t>(i);
    }
    return out.size;
}
} // namespace

void FillOcclusionCullingInterface(OcclusionCullingInterface& record)
{
    // Resetting first leaves any entry not assigned below at its default instead of a stale
    // pointer from an earlier fill.
    record = OcclusionCullingInterface();
    record.LoadOcclusionData = &LoadOcclusionData;
    record.UnloadOcclusionData = &UnloadOcclusionData;
    record.GetOcclusionDataSize = &GetOcclusionDataSize;
    record.GetStaticObjectCount = &GetStaticObjectCount;
    record.GetStaticObjectUserValue = &GetStaticObjectUserValue;
    record.CreateShadowCasterCuller = &CreateShadowCasterCuller;
    record.DestroyShadowCasterCuller = &DestroyShadowCasterCuller;
    record.GetOcclusionBuffer = &GetOcclusionBuffer;
    record.CreateVisibility = &CreateVisibility;
    record.DestroyVisibility = &DestroyVisibility;
    record.SetPortalState = &SetPortalState;
    record.CreatePortalStates = &CreatePortalStates;
    record.CullLightsWithOcclusion = &CullLightsWithOcclusion;
    record.CullShadowCastersWithOcclusion = &CullShadowCastersWithOcclusion;
    record.CombineVisibilities = &CombineVisibilities;
    record.QueryCameraVisibility = &QueryCameraVisibility;
    record.ComputeShadowCasterCuller = &ComputeShadowCasterCuller;
    record.CullIndexedBoundsWithOcclusion = &CullIndexedBoundsWithOcclusion;
    record.CullSpheresWithOcclusion = &CullSpheresWithOcclusion;
}
} // namespace morix
