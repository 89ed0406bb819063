/*
 * Turns the particles seen by one camera into vertices, through jobs that write into one shared
 * geometry chunk. PrepareGeometryJobs walks the renderers, refreshes each one's frame state,
 * reserves its byte range in running totals and retains its particle data; one more job may write
 * the quad indices that billboard renderers share. ParticleGeometryJob later fills each range and
 * drops the references, and the clean-up does so for jobs that never ran before it frees the
 * block. Ranges are sized from the particle count at reservation, so a store must not grow before
 * its job has run.
 */
#include "Modules/ParticleSystem/Renderer/ParticleGeometryJobs.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Culling/CameraCullData.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Geometry/BillboardQuadWriters.h"
#include "Modules/ParticleSystem/Geometry/MeshParticleGeometry.h"
#include "Modules/ParticleSystem/Geometry/ParticleRenderScratch.h"
#include "Modules/ParticleSystem/Particles/ParticleTextureSheetView.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Renderer/ParticleTrailGeometry.h"

namespace morix
{
namespace
{
// Arrays of at most this many bytes live on the stack.
constexpr size_t kStackPointerBytes = 1992;
// Bytes of one shared quad index, matching the uint16_t that WriteQuadIndices stores.
constexpr uint32_t kQuadIndexStride = 2;

// Works for multiples that are not powers of two, as vertex strides may be: 100 rounded to 36
// gives 108. A multiple of 0 returns the value unchanged instead of dividing by zero.
uint64_t RoundUp(uint64_t value, uint64_t multiple) { return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple; }

void ReleaseMeshReferences(MeshParticleList& list)
{
    for (uint32_t k = 0; k < list.count; ++k)
    {
        ReleaseMeshSharedData(list.entries[k].sharedData);
        list.entries[k].sharedData = nullptr;
    }
}

// A job's end: its meshes' shared data, then the store (and with it, for the last holder, the
// module block and the store itself).
void ReleaseJobReferences(ParticleGeometryJobRecord& record)
{
    ReleaseMeshReferences(record.meshes);
    ReleaseParticleData({record.store, record.modules});
    // A null store also tells the clean-up that this record holds nothing more to release.
    record.store = nullptr;
    record.modules = nullptr;
}

ParticleSystemRenderer* AsParticleRenderer(RendererCore* core)
{
    // The type test has to come before the cast, since a camera's list may hold renderers of other
    // kinds.
    if (core == nullptr || core->GetRendererType() != kRendererParticleSystem)
        return nullptr;
    return static_cast<ParticleSystemRenderer*>(Renderer::FromCore(core));
}

// Writes one system's vertices into its reserved range. It may return early at several points
// without touching the references, because ParticleGeometryJob releases them after the call in
// every case.
void WriteSystemGeometry(const DynamicGeometryJobRecord& descriptor, ParticleGeometryJobRecord& record)
{
    ParticleStore& store = *record.store;
    const size_t count = store.GetCount();
    // The job writes only the vertices reserved for it: a store grown since its preparation
    // (which the frame's order rules out) writes nothing rather than past its range.
    if (descriptor.vertexData == nullptr || count == 0 || (record.meshes.count == 0 && count > descriptor.vertexCount / 4))
        return;
    const ParticleTextureSheetView sheet = record.modules != nullptr ? GetTextureSheetView(*record.modules) : ParticleTextureSheetView();
    // A grid of one tile has a single frame and so needs no animation scratch; sprite mode asks
    // for it whatever the tile counts are.
    const bool animated = sheet.enabled && (sheet.tilesX > 1 || sheet.tilesY > 1 || sheet.UsesSprites());
    ParticleRenderScratch scratch;
    if (!scratch.Allocate(count, animated, record.parameters.sortMode != kParticleSortNone))
        return;
    PrepareParticleJob(record, scratch);
    if (record.meshes.count == 0)
    {
        BillboardQuadInput input;
        input.vertices = static_cast<uint8_t*>(descriptor.vertexData);
        input.render = &record.render;
        input.parameters = &record.parameters;
        input.sheet = sheet;
        input.store = &store;
        input.scratch = &scratch;
        WriteParticleQuads(ChooseBillboardQuadMember(record.parameters, store, sheet), input);
    }
    else
    {
        MeshParticleGeometryInput input;
        input.meshes = &record.meshes;
        input.render = &record.render;
        input.parameters = &record.parameters;
        input.store = &store;
        input.scratch = &scratch;
        input.sheet = sheet;
        input.alignToDirection = record.modules != nullptr && record.modules->shape.enabled && record.modules->shape.AlignsToDirection();
        input.vertices = static_cast<uint8_t*>(descriptor.vertexData);
        input.indices = descriptor.indexData;
        // The particle count test at the top covers quads only, so the mesh writers are handed the
        // reserved capacities. Without an index pointer the index capacity is 0.
        input.vertexCapacity = descriptor.vertexCount;
        input.indexCapacity = descriptor.indexData != nullptr ? descriptor.indexCount : 0;
        input.has32BitIndexBuffers = GraphicsCapabilitiesInstance().has32BitIndexBuffer;
        if (record.meshes.count == 1)
            GenerateMeshParticleGeometry(input);
        else
            GenerateRandomMeshParticleGeometry(input);
    }
    scratch.Release();
}
} // namespace

void WriteQuadIndices(uint16_t* indices, uint32_t indexCount)
{
    // The division drops an incomplete group of six. Quad 1 gets 4, 5, 6 and 4, 6, 7, two
    // triangles over its four vertices. Indices are 16 bits wide, so quad 16384 would wrap to
    // vertex 0; the caller has to bound the count.
    const uint32_t quads = indexCount / 6;
    for (uint32_t k = 0; k < quads; ++k)
    {
        const uint16_t v = static_cast<uint16_t>(4 * k);
        uint16_t* out = indices + 6 * k;
        out[0] = v;
        out[1] = static_cast<uint16_t>(v + 1);
        out[2] = static_cast<uint16_t>(v + 2);
        out[3] = v;
        out[4] = static_cast<uint16_t>(v + 2);
        out[5] = static_cast<uint16_t>(v + 3);
    }
}

void ParticleGeometryJob(void* jobData, uint32_t index)
{
    ParticleGeometryJobData& data = *static_cast<ParticleGeometryJobData*>(jobData);
    const DynamicGeometryJobRecord& descriptor = data.head.records[index];
    ParticleGeometryJobRecord& record = data.jobs[index];
    // A record without a store is the slot made by AddSharedQuadIndicesJob; it has indices to
    // write but no particles and no references.
    if (record.store == nullptr)
    {
        if (descriptor.indexData != nullptr)
            WriteQuadIndices(static_cast<uint16_t*>(descriptor.indexData), descriptor.indexCount);
        return;
    }
    WriteSystemGeometry(descriptor, record);
    ReleaseJobReferences(record);
    // Set only after the release, so the clean-up skips this record. Each job writes its own byte,
    // so the flags need no lock.
    data.released[index] = 1;
}

void ParticleGeometryJobsCleanup(void* jobData)
{
    ParticleGeometryJobData* data = static_cast<ParticleGeometryJobData*>(jobData);
    // Jobs that never ran (no chunk) still hold their references.
    for (uint32_t i = 0; i < data->count; ++i)
        if (data->released[i] == 0 && data->jobs[i].store != nullptr)
            ReleaseJobReferences(data->jobs[i]);
    // The records were built by placement new inside a raw block, so their destructors are called
    // by hand before the block goes. The count covers only slots that hold a built record.
    for (uint32_t i = 0; i < data->count; ++i)
        data->jobs[i].~ParticleGeometryJobRecord();
    MORIX_FREE(kMemTempJobAlloc, data);
}

void ParticleGeometryJobsDone(void*, const JobGroupHandle& fence)
{
    GetParticleSystemManager().SetGeometryJob(kParticleGeometryKindFirst, fence);
}

namespace
{
// The running totals of one camera's block, and its warnings, logged once a camera.
struct ParticleGeometryTotals
{
    // Byte totals are kept in 64 bits so that a sum past the 32-bit offsets is noticed before it
    // is narrowed.
    uint64_t vertexBytes = 0;
    uint64_t indexBytes = 0;
    // Counted in single quads, rounded up to whole groups of four: 5 particles count as 8.
    uint32_t largestQuads = 0;
    bool warned32Bit = false;
    bool warnedOverflow = false;
    bool device32BitIndices = false;
};

// One block: the header, the device's records, the particle records, the released flags.
ParticleGeometryJobData* AllocateGeometryJobData(uint32_t slots)
{
    // One allocation keeps the clean-up to a single free. Each offset is rounded up to suit the
    // array that starts there; the flags are bytes and need no rounding. The particle records stay
    // raw memory until a slot is built.
    const size_t recordsOffset = RoundUp(sizeof(ParticleGeometryJobData), 16);
    const size_t jobsOffset = RoundUp(recordsOffset + slots * sizeof(DynamicGeometryJobRecord), alignof(ParticleGeometryJobRecord));
    const size_t flagsOffset = jobsOffset + slots * sizeof(ParticleGeometryJobRecord);
    uint8_t* block = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, flagsOffset + slots, 16));
    if (block == nullptr)
        return nullptr;
    ParticleGeometryJobData* data = new (block) ParticleGeometryJobData();
    data->head.records = reinterpret_cast<DynamicGeometryJobRecord*>(block + recordsOffset);
    data->jobs = reinterpret_cast<ParticleGeometryJobRecord*>(block + jobsOffset);
    data->released = block + flagsOffset;
    std::memset(data->released, 0, slots);
    return data;
}

// Brings the renderer's frame state up to its system's particles. False when the renderer
// writes no geometry this camera (no system, no particles, no mesh to copy).
bool RefreshFrameGeometry(ParticleSystemRenderer& renderer, ParticleSystem* system)
{
    ParticleGeometryFrameState& frame = renderer.frameGeometry;
    if (system == nullptr)
    {
        // The frame state lives in the renderer between cameras, so the values of an earlier one
        // have to be cleared here.
        frame.particleCount = 0;
        frame.meshList = MeshParticleList();
        renderer.trailLightingKey = 0;
        frame.vertexStride = renderer.vertexStride;
        return false;
    }
    // The system's pending update job; the other systems' are not waited for.
    SyncJobGroup(system->updateJob);
    // The sprite frames the geometry job reads, and the sprites' texture in the block. The
    // frames are rebuilt in place: an earlier camera's jobs that read them finish first.
    UVModule& sheet = system->GetModules().uv;
    if (sheet.enabled && sheet.mode == UVModule::kModeSprites)
        GetParticleSystemManager().WaitForGeometryJobs();
    sheet.UpdateSpriteData(renderer);
    ParticleStore& store = system->GetParticles();
    // Read after the sync above, when the update job can no longer change the count.
    frame.particleCount = static_cast<uint32_t>(store.GetCount());
    if (store.GetCount() != 0)
        renderer.UpdateVertexLayout();
    frame.meshList = MeshParticleList();
    frame.vertexStride = renderer.vertexStride;
    frame.vertexLayout = renderer.vertexLayout;
    // Lit trails come with the trail module's settings; without them trails are unlit.
    renderer.trailLightingKey = 0;
    const bool meshMode = renderer.m_RenderMode == kParticleSystemRenderMesh;
    // Mesh mode is judged by the first mesh alone: if it is missing or has no vertices, the
    // renderer gets no geometry.
    const Mesh* firstMesh = renderer.GetCachedMesh(0);
    if (meshMode && (firstMesh == nullptr || firstMesh->GetVertexCount() == 0))
    {
        frame.meshList.indexCount = 0;
        frame.trailVertexCount = 0;
        return false;
    }
    // Zero particles or a zero stride would reserve an empty range, so no job is made for either.
    return store.GetCount() != 0 && frame.vertexStride != 0;
}

// Reserves the renderer's vertices (and, for meshes, indices) in the camera's block and fills
// its job's records. False when the renderer gets no job; the records are then left unbuilt.
bool ReserveSystemGeometry(ParticleSystemRenderer& renderer, ParticleSystem& system, const ParticleCameraState& camera,
                           const Matrix4x4f& worldToCamera, ParticleGeometryJobRecord* recordSlot, DynamicGeometryJobRecord& descriptor,
                           ParticleGeometryTotals& totals)
{
    ParticleGeometryFrameState& frame = renderer.frameGeometry;
    ParticleStore& store = system.GetParticles();
    const bool meshMode = renderer.m_RenderMode == kParticleSystemRenderMesh;
    // Built in place in the slot. Every path that returns false destroys it again, because the
    // caller then gives the same slot to the next renderer.
    ParticleGeometryJobRecord& record = *new (recordSlot) ParticleGeometryJobRecord();
    descriptor = DynamicGeometryJobRecord();
    record.label = store.GetLabel();
    renderer.PrepareRenderSettings(system, camera, worldToCamera, record.render, record.parameters);
    record.meshes = MeshParticleList();
    if (renderer.m_RenderMode == kParticleSystemRenderNone)
    {
        record.~ParticleGeometryJobRecord();
        return false;
    }
    const uint32_t stride = frame.vertexStride;
    // Starting at a multiple of the stride lets the offset be expressed as a whole vertex number:
    // with 100 bytes used and a stride of 36, the range starts at 108, which is vertex 3.
    const uint64_t vertexOffset = RoundUp(totals.vertexBytes, stride);
    // The new sums stay in locals until nothing can fail, so a refused renderer uses up no space
    // in the block.
    uint64_t newVertexBytes = vertexOffset;
    uint64_t newIndexBytes = totals.indexBytes;
    if (meshMode)
    {
        if (!renderer.PrepareMeshes(record.meshes, store, totals.device32BitIndices))
        {
            if (!totals.warned32Bit)
                MORIX_LOG_WARNING_OBJECT(
                    renderer.GetInstanceID(),
                    "Trying to render a mesh with 32 bit indices, but only 16 bit indices are supported on this platform.");
            totals.warned32Bit = true;
            // The references held by the list are given back before the record is destroyed, since
            // the clean-up will not see this slot.
            ReleaseMeshReferences(record.meshes);
            frame.meshList.indexCount = 0;
            record.~ParticleGeometryJobRecord();
            return false;
        }
        const uint32_t indexStride = record.meshes.indexFormat == ParticleIndexFormat::k32Bit ? 4 : 2;
        descriptor = DynamicGeometryJobRecord{nullptr, nullptr, record.meshes.vertexCount, record.meshes.indexCount, stride, indexStride};
        // With 6 index bytes used, 32-bit indices start at 8. The limit keeps the cast from
        // wrapping; an offset that reaches it through overflow is refused by the size test below.
        frame.indexByteOffset = static_cast<uint32_t>(std::min<uint64_t>(RoundUp(totals.indexBytes, indexStride), UINT32_MAX));
        newVertexBytes += static_cast<uint64_t>(stride) * record.meshes.vertexCount;
        newIndexBytes = RoundUp(totals.indexBytes, indexStride) + static_cast<uint64_t>(indexStride) * record.meshes.indexCount;
    }
    else
    {
        // Space is reserved in groups of four particles, 16 vertices each. For 5 particles that is
        // 2 groups and 32 vertices, room for 8, so a partly used last group still has all its
        // slots.
        const uint32_t quads = static_cast<uint32_t>((store.GetCount() + 3) / 4);
        descriptor = DynamicGeometryJobRecord{nullptr, nullptr, 16 * quads, 0, stride, kQuadIndexStride};
        // Provisional: the shared indices lie behind all mesh indices, whose total is known only
        // after the last renderer. AddSharedQuadIndicesJob then sets the real offset.
        frame.indexByteOffset = 0;
        newVertexBytes += static_cast<uint64_t>(stride) * 16 * quads;
    }
    // Totals past 32 bits: this renderer gets no geometry this camera; the earlier keep theirs.
    if (newVertexBytes > UINT32_MAX || newIndexBytes > UINT32_MAX)
    {
        if (!totals.warnedOverflow)
            MORIX_LOG_ERROR_OBJECT(renderer.GetInstanceID(), "Particle geometry of this camera exceeds 4 GB; the system is not drawn");
        totals.warnedOverflow = true;
        ReleaseMeshReferences(record.meshes);
        frame.particleCount = 0;
        record.~ParticleGeometryJobRecord();
        return false;
    }
    // One index range serves all billboard systems, so only the largest counts: systems of 5 and
    // 30 particles give 8 and 32, and 32 is kept.
    if (!meshMode)
        totals.largestQuads = std::max(totals.largestQuads, 4 * static_cast<uint32_t>((store.GetCount() + 3) / 4));
    frame.vertexByteOffset = static_cast<uint32_t>(vertexOffset);
    frame.meshList = record.meshes;
    totals.vertexBytes = newVertexBytes;
    totals.indexBytes = newIndexBytes;
    // Retained last, when no failure path remains, so the returns above have no particle data to
    // release. From here the job or the clean-up gives the reference back.
    const ParticleDataReference held = RetainParticleData(store, system.GetModules());
    record.store = held.store;
    record.modules = held.modules;
    return true;
}

// The shared quad indices follow every mesh index: the quad renderers' offset, and the job that
// writes them (for the largest quad count, up to the shared maximum).
void AddSharedQuadIndicesJob(ParticleGeometryJobData& data, uint32_t slot, void* const* quadUsers, uint32_t quadUserCount,
                             const ParticleGeometryTotals& totals)
{
    for (uint32_t i = 0; i < quadUserCount; ++i)
    {
        ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(quadUsers[i]);
        // An empty mesh list marks a renderer without indices of its own; mesh renderers keep the
        // offset they reserved.
        if (renderer->frameGeometry.meshList.count == 0)
            renderer->frameGeometry.indexByteOffset = static_cast<uint32_t>(RoundUp(totals.indexBytes, kQuadIndexStride));
    }
    new (&data.jobs[slot]) ParticleGeometryJobRecord();
    // No vertices and six indices a quad: 8 quads, if within the maximum, make 48 indices or 96
    // bytes.
    data.head.records[slot] =
        DynamicGeometryJobRecord{nullptr, nullptr, 0, 6 * std::min(totals.largestQuads, kMaxSharedQuads), 1, kQuadIndexStride};
}
} // namespace

void PrepareGeometryJobs(GfxDevice& device, RendererCore* const* renderers, int32_t count, const ParticleCameraState& camera,
                         const Matrix4x4f& worldToCamera)
{
    if (renderers == nullptr || count <= 0)
        return;
    // The extra slot is for the shared quad index job.
    const uint32_t slots = static_cast<uint32_t>(count) + 1;
    ParticleGeometryJobData* data = AllocateGeometryJobData(slots);
    if (data == nullptr)
        return;
    void* const block = data;

    // The renderers whose chunk handle takes the returned chunk, and those whose indices lie on
    // the shared quad indices.
    const size_t pointerBytes = slots * sizeof(void*);
    // With 8-byte pointers each stack array holds 249 entries, enough for 248 renderers and the
    // extra slot. Larger lists take one allocation, whose second half serves as quadUsers, so one
    // free at the end is enough.
    void* stackPointers[kStackPointerBytes / sizeof(void*)];
    void** pointers = pointerBytes <= kStackPointerBytes
                          ? stackPointers
                          : static_cast<void**>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, 2 * pointerBytes, alignof(void*)));
    void* stackQuadUsers[kStackPointerBytes / sizeof(void*)];
    void** quadUsers = pointerBytes <= kStackPointerBytes ? stackQuadUsers : pointers + slots;
    if (pointers == nullptr)
    {
        // No record has been built yet, so the block can be freed without running destructors.
        MORIX_FREE(kMemTempJobAlloc, block);
        return;
    }

    ParticleGeometryTotals totals;
    totals.device32BitIndices = GraphicsCapabilitiesInstance().has32BitIndexBuffer;
    uint32_t jobs = 0;
    uint32_t quadUserCount = 0;
    for (int32_t r = 0; r < count; ++r)
    {
        ParticleSystemRenderer* renderer = AsParticleRenderer(renderers[r]);
        if (renderer == nullptr)
            continue;
        // Added before the checks below, so the list also holds mesh renderers and those that end
        // up without a job.
        quadUsers[quadUserCount++] = renderer;
        ParticleSystem* system = FindParticleSystem(*renderer);
        if (!RefreshFrameGeometry(*renderer, system))
            continue;
        if (!ReserveSystemGeometry(*renderer, *system, camera, worldToCamera, &data->jobs[jobs], data->head.records[jobs], totals))
            continue;
        // The chunk exists only after scheduling, so the handle's address is noted under the job's
        // number. The number advances only on success, which keeps the used slots contiguous.
        pointers[jobs] = &renderer->frameGeometry.geometryChunk;
        ++jobs;
    }

    // The shared index job added next belongs to no renderer and has no entry in pointers, so the
    // loop that hands out the chunk must stop before it.
    const uint32_t systemJobs = jobs;
    if (totals.largestQuads > 0)
        AddSharedQuadIndicesJob(*data, jobs++, quadUsers, quadUserCount, totals);

    // Has to be stored before scheduling, because the clean-up reads it and may run during that
    // call.
    data->count = jobs;
    if (jobs > 0)
    {
        // The block belongs to the device from here: its clean-up may have freed it on return.
        DynamicGeometryChunkHandle chunk;
        // The jobs and the clean-up cast the pointer they receive back to ParticleGeometryJobData,
        // so head must stay at the very start of that struct.
        device.ScheduleDynamicGeometryJobs(&ParticleGeometryJob, &ParticleGeometryJobsCleanup, &ParticleGeometryJobsDone, &data->head, jobs,
                                           kPrimitiveTriangles, chunk);
        // All renderers share the one chunk and are told apart by the byte offsets in their frame
        // state.
        for (uint32_t i = 0; i < systemJobs; ++i)
            *static_cast<DynamicGeometryChunkHandle*>(pointers[i]) = chunk;
        GetParticleSystemManager().SetGeometryFence(kParticleGeometryKindFirst, device.InsertCpuFence());
    }
    else
        MORIX_FREE(kMemTempJobAlloc, block);
    if (pointers != stackPointers)
        MORIX_FREE(kMemTempAlloc, pointers);
    // Follows the loop above, in which RefreshFrameGeometry clears trailLightingKey, and runs even
    // when no particle job was scheduled.
    PrepareParticleTrailJobs(device, renderers, count, worldToCamera);
}

void ParticleRendererTypeCallback(RendererCore* const* renderers, int32_t count, const CameraCullData* cullData, void*)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || count <= 0)
        return;
    Camera* camera = nullptr;
    if (cullData != nullptr && cullData->cameraInstanceID != 0)
    {
        Object* object = DereferenceInstanceID(cullData->cameraInstanceID);
        // An ID that names no camera leaves this null and nothing is prepared; the current camera
        // stands in only when there is no cull data or its ID is 0.
        camera = object != nullptr && object->IsDerivedFrom(&Camera::s_TypeRecord) ? static_cast<Camera*>(object) : nullptr;
    }
    else if (CameraManager* manager = GetCameraManagerPtr())
        camera = manager->GetCurrentCamera();
    // The manager's pre-render update of the active systems comes with the core's frame update.
    if (camera == nullptr)
        return;
    PrepareGeometryJobs(*device, renderers, count, MakeParticleCameraState(*camera), camera->GetWorldToCameraMatrix());
}
} // namespace morix
