// The skinned renderer's frame work: one SkinningRecord per renderer (bone matrices, blend-shape
// weights, source and output vertices), handed to the device's geometry jobs (the record's
// first four fields are the job's output record: the device maps the renderer's skinned vertex
// buffer into them and runs the deformation on a job worker), or skinned on the device; the
// render node drawing the mesh with the skinned buffer; baking a pose into a mesh.
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"

#include <algorithm>
#include <new>

#include "Foundation/Jobs/JobBatcher.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/SkinningRecord.h"
#include "Runtime/GraphicsAssets/Skinning/AnimatorPoseJobData.h"
#include "Runtime/GraphicsAssets/Skinning/SkinnedMeshDeformation.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"
#include "Runtime/Rendering/MeshRenderers/MeshNodeDrawing.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRendererManager.h"
#include "Runtime/Rendering/MeshRenderers/SkinningBoneBuffer.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
// EnsureSkinnedVertexBuffer writes these targets and usages into the buffer description, and a
// change in either one makes it replace the buffer.
constexpr int32_t kSkinnedBufferTargetVertices = 1;
constexpr int32_t kSkinnedBufferTargetComputeVertices = 5;
constexpr int32_t kSkinnedBufferUsageDynamic = 1;
constexpr int32_t kSkinnedBufferUsageStreamed = 2;
constexpr int32_t kSkinnedBufferUsageGpuWritten = 3;
constexpr int kNormalChannel = 1;
constexpr int kTangentChannel = 7;

bool UseComputePath() { return (GraphicsCapabilitiesInstance().shaderCaps & kShaderRequireCompute) != 0; }

// Leaves out the reserved field on purpose: EnsureSkinnedVertexBuffer compares before it has drawn
// a buffer ID for the wanted description, so the two could differ there for one and the same
// buffer.
bool SameBuffer(const GfxBufferDesc& a, const GfxBufferDesc& b)
{
    return a.size == b.size && a.target == b.target && a.usage == b.usage && a.flags == b.flags && a.stride == b.stride;
}

// The bone matrices of a GPU record, as the device's pose upload takes them: released through
// the record once uploaded.
struct GpuPoseHolder
{
    // Must stay the first member: the device only sees a pointer to poses, and ReleaseGpuPoses
    // casts that pointer back to the whole holder.
    SkinBonePoses poses;
    SkinningRecord* record = nullptr;
};

// The release callback set by MakeGpuPoses. It gives back the record reference taken there and
// then frees the holder, with the same memory label it was allocated with; the record pointer has
// to be read before the holder is destroyed.
void ReleaseGpuPoses(const SkinBonePoses* poses)
{
    auto* holder = reinterpret_cast<GpuPoseHolder*>(const_cast<SkinBonePoses*>(poses));
    SkinningRecord::Release(holder->record);
    holder->~GpuPoseHolder();
    MORIX_FREE(kMemTempJobAlloc, holder);
}

// Wraps the record's matrices without copying them, so the holder retains the record:
// SubmitSkinningToDevice drops its own reference right after issuing the work, and the matrices
// must outlive that. Returns null when the holder can't be allocated, and then no reference has
// been taken.
const SkinBonePoses* MakeGpuPoses(SkinningRecord& record)
{
    void* block = MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(GpuPoseHolder), alignof(GpuPoseHolder));
    if (block == nullptr)
        return nullptr;
    auto* holder = new (block) GpuPoseHolder();
    record.Retain();
    holder->record = &record;
    // The matrices may still be in the making by the animator's pose job, so the fence travels
    // with them.
    holder->poses.fence = record.dependsOn;
    holder->poses.matrices = record.boneMatrices;
    holder->poses.boneCount = static_cast<uint32_t>(record.boneCount);
    holder->poses.release = &ReleaseGpuPoses;
    return &holder->poses;
}

void DrawSkinnedNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex, bool withPrevious)
{
    // An index outside the queue draws nothing; the check must come before GetNode.
    if (nodeIndex < 0 || nodeIndex >= queue.GetNodeCount())
        return;
    const RenderNode& node = queue.GetNode(nodeIndex);
    SetDeviceWorldMatrixAndType(node.renderData.worldMatrix, node.renderData.transformType);
    DrawMeshNodeStreams(queue, nodeIndex, channelMask, subMeshIndex, withPrevious);
}

void DrawSkinnedNodeOnly(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex)
{
    DrawSkinnedNode(queue, nodeIndex, channelMask, subMeshIndex, false);
}

// The draw for motion vectors: last frame's skinned vertices as a further stream.
void DrawSkinnedNodeWithPrevious(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex)
{
    DrawSkinnedNode(queue, nodeIndex, channelMask, subMeshIndex, true);
}

// The record's skin weights for the bones per vertex: 1, 2 or 4 (anything else as 4).
int32_t ClampBonesPerVertex(int32_t quality) { return quality == 1 || quality == 2 ? quality : 4; }
} // namespace

// Skinning with bones needs both weights and bind poses in the mesh, plus a source for the bone
// poses: the renderer's own bone list or, when that is empty, the skeleton indices.
// PrepareSkinning makes the same choice, taking matrices from the animator exactly when m_Bones is
// empty.
bool SkinnedMeshRenderer::CanSkinWithBones()
{
    if (m_CachedMesh == nullptr || m_CachedMesh->GetBoneWeights().empty() || m_CachedMesh->GetBindposes().empty())
        return false;
    if (!m_Bones.empty())
        return true;
    return !GetSkeletonIndices().empty();
}

// Describes the buffer that the mesh and the chosen skinning path need, keeps the present one if
// it matches, and otherwise deletes and recreates it. The description is built from vertex stream
// 0 only: 1000 vertices with a stride of 40 give 40000 bytes. On false after the comparison,
// m_SkinnedVertexBuffer is null, the old buffer being gone already.
bool SkinnedMeshRenderer::EnsureSkinnedVertexBuffer(bool gpu)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || m_CachedMesh == nullptr)
        return false;
    const VertexData& vertices = m_CachedMesh->GetVertexData();
    GfxBufferDesc desc;
    // The cast comes before the multiplication so that the product is formed in 64 bits.
    desc.size = uint64_t(vertices.GetStream(0).stride) * vertices.GetVertexCount();
    desc.stride = vertices.GetStream(0).stride;
    desc.flags = 0;
    const bool compute = gpu && UseComputePath();
    if (!gpu)
    {
        const GfxDeviceRenderer kind = device->GetRenderer();
        const bool gl = kind == GfxDeviceRenderer::OpenGLES20 || kind == GfxDeviceRenderer::OpenGLES3x || kind == GfxDeviceRenderer::OpenGLCore;
        // Streamed only where the OpenGL device can map the buffer by range; else dynamic.
        desc.target = kSkinnedBufferTargetVertices;
        desc.usage = gl && GraphicsCapabilitiesInstance().hasBufferRangeMapping ? kSkinnedBufferUsageStreamed : kSkinnedBufferUsageDynamic;
    }
    else if (compute)
    {
        desc.target = kSkinnedBufferTargetComputeVertices;
        desc.usage = 0;
    }
    else
    {
        desc.target = kSkinnedBufferTargetVertices;
        desc.usage = kSkinnedBufferUsageGpuWritten;
    }
    // A switch of skinning path shows up here too: from the CPU to the GPU without compute, the
    // target stays 1 but the usage becomes 3, so the buffer is replaced even if the size is
    // unchanged.
    if (m_SkinnedVertexBuffer != nullptr && SameBuffer(m_SkinnedVertexBuffer->desc, desc))
        return true;
    if (m_SkinnedVertexBuffer != nullptr)
    {
        // A geometry job may still be writing into the old buffer; it has to finish before the
        // buffer is deleted.
        CompletePendingWrite();
        device->DeleteBuffer(m_SkinnedVertexBuffer);
        m_SkinnedVertexBuffer = nullptr;
    }
    if (desc.size == 0)
        return false;
    // Of the targets used here, 5 meets this mask (5 & 0x7C is 4) and 1 does not, so only the
    // compute buffer is given an ID.
    if ((desc.target & 0x7C) != 0)
        desc.reserved = static_cast<int32_t>(device->NewBufferID());
    m_SkinnedVertexBuffer = device->CreateBuffer(desc, nullptr);
    return m_SkinnedVertexBuffer != nullptr;
}

// Collects all inputs of one skinning pass in a new record, which the caller then owns and must
// release or pass to SubmitSkinningToDevice. Null means there is nothing to skin or a step failed.
// The matrices need not be ready on return: with an animator they are written by a job, and
// record->dependsOn is the fence to wait for. Call it on the main thread, as it may read
// Transforms and changes the renderer's state.
SkinningRecord* SkinnedMeshRenderer::PrepareSkinning(SkinningPrepareFlags flags, JobBatcher* batcher)
{
    // Cleared before any check, so the flag is also clear after a call that returns null.
    m_NeedsSkinning = false;
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0 || mesh->GetVertexCount() == 0 || mesh->GetVertexData().GetDataPtr() == nullptr)
        return nullptr;
    const int32_t bindPoses = static_cast<int32_t>(mesh->GetBindposes().size());
    const int32_t weights = GetActiveBlendShapeCount();
    // The record holds exactly bindPoses matrices, so a mesh whose bone indices don't fit that
    // count is refused before anything is allocated.
    if (bindPoses > 0 && !mesh->CheckBoneIndices(bindPoses))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Bone weights do not match bones.");
        return nullptr;
    }
    // A mesh with bind poses but no usable bones is not refused: it goes on with zero bones, so
    // blend shapes still apply.
    const bool withBones = bindPoses > 0 && CanSkinWithBones();
    const int32_t bones = withBones ? bindPoses : 0;
    // Active blend shapes force the CPU path: with a single active weight, gpu is false even when
    // the caller allows it and the renderer asks for it.
    const bool gpu = withBones && weights == 0 && (flags & kSkinningPrepareAllowGpu) != 0 && UseGpuSkinning();
    const bool copyWeights = withBones ? weights > 0 : m_MeshBlendShapeChannelCount != 0;
    const int32_t weightCount = copyWeights ? weights : 0;
    const VertexData& vertices = mesh->GetVertexData();
    m_SkinnedChannels = vertices.GetChannelMask();

    SkinningRecord* record = SkinningRecord::Create(bones, weightCount);
    if (record == nullptr)
        return nullptr;
    record->boneCount = bones;
    record->blendShapeCount = weightCount;
    record->skinOnGpu = gpu ? 1 : 0;
    record->vertexCount = static_cast<int32_t>(vertices.GetVertexCount());
    if (withBones)
    {
        record->bonesPerVertex = ClampBonesPerVertex(GetQuality());
        // The influences are fetched for the clamped count, since their layout depends on it: a
        // quality of 3 becomes 4 in both fields.
        record->boneInfluences = mesh->GetSkinWeights(record->bonesPerVertex);
        // Without a bone list the animator writes the matrices in a job; with one, they are
        // computed from the Transforms right here.
        if (m_Bones.empty())
        {
            AnimatorPoseJobData* pose = CreateAnimatorPoseJobData(record->boneMatrices, bones, true, 0);
            const AnimationModuleInterface* animation = GetAnimationInterface();
            if (pose == nullptr || animation == nullptr || animation->AnimatorPoseJob == nullptr)
            {
                DestroyAnimatorPoseJobData(pose);
                SkinningRecord::Release(record);
                return nullptr;
            }
            JobGroupHandle after;
            if (animation->GetEvaluationFence != nullptr)
            {
                // The pose job reads what the animator's evaluation produces, so it is ordered
                // after that evaluation if there is one to wait for.
                if (JobGroupHandle* fence = animation->GetEvaluationFence(*m_Animator))
                    after = *fence;
            }
            // m_PoseJobFence is about to be reused. An earlier pose job of this renderer has to
            // finish first, or nothing could wait for it any more.
            SyncJobGroup(m_PoseJobFence);
            // The pose job writes the bone matrices and frees its record: without workers (or
            // on a queue shutting down) it runs here.
            if (batcher != nullptr)
                batcher->AddOrRunHere(m_PoseJobFence, animation->AnimatorPoseJob, pose, after);
            else
                m_PoseJobFence.SubmitAfterOrRunHere(animation->AnimatorPoseJob, pose, after);
            // Copied only after the submission, as that is what sets the fence to the new job.
            record->dependsOn = m_PoseJobFence;
        }
        else
        {
            Transform* root = GetActualRootBone();
            // Skin matrices are relative to the root bone with its scale left out. This runs at
            // once, so no fence is needed on this branch.
            if (root == nullptr || !CalculateSkinMatrices(root->GetWorldToLocalMatrixNoScale(), record->boneMatrices, bones))
            {
                SkinningRecord::Release(record);
                return nullptr;
            }
        }
    }
    else
    {
        record->boneMatrices = nullptr;
        record->boneInfluences = nullptr;
    }
    if (weightCount > 0)
    {
        // The weights are copied, so later changes on the renderer don't reach a running job; the
        // shape data itself is only pointed to and stays in the mesh.
        std::copy(m_BlendShapeWeights.begin(), m_BlendShapeWeights.begin() + weightCount, record->blendShapeWeights);
        record->blendShapeData = &mesh->GetBlendShapeData();
    }
    const StreamInfo& stream = vertices.GetStream(0);
    // Only stream 0 is deformed, read directly from the mesh's memory. The output keeps the same
    // stride, which is also what EnsureSkinnedVertexBuffer sizes the buffer for.
    record->sourceVertices = vertices.GetDataPtr() + stream.offset;
    record->sourceStride = stream.stride;
    record->outputStride = stream.stride;
    // BakeMesh sets the flag because its output goes into a mesh instead of the renderer's buffer.
    if ((flags & kSkinningPrepareNoVertexBuffer) == 0 && !EnsureSkinnedVertexBuffer(gpu))
    {
        SkinningRecord::Release(record);
        return nullptr;
    }
    // The normal and tangent offsets below are left unset for a GPU record; SubmitSkinningToDevice
    // passes the device a channel mask instead.
    if (gpu)
        return record;
    const ChannelInfo& normal = vertices.GetChannel(kNormalChannel);
    const ChannelInfo& tangent = vertices.GetChannel(kTangentChannel);
    // A channel counts only if it lies in stream 0, since sourceVertices covers no other: tangents
    // in stream 1 give hasTangents 0 and are not deformed.
    record->hasNormals = normal.IsValid() && normal.stream == 0 ? 1 : 0;
    record->normalOffset = normal.offset;
    record->hasTangents = tangent.IsValid() && tangent.stream == 0 ? 1 : 0;
    record->tangentOffset = tangent.offset;
    return record;
}

// The skin buffer can only be chosen after PrepareSkinning, which decides both whether the GPU is
// used and how many bones per vertex apply.
SkinningRecord* SkinnedMeshRenderer::PrepareSkinningWithGpuSource(SkinningPrepareFlags flags, JobBatcher* batcher)
{
    SkinningRecord* record = PrepareSkinning(flags, batcher);
    if (record != nullptr && record->skinOnGpu)
        record->gpuSkinSource = m_CachedMesh->GetSkinBuffer(record->bonesPerVertex);
    return record;
}

// Takes over the caller's reference to the record. A CPU record becomes one entry in entries, to
// be scheduled by the caller, and lives on for the job; on failure, and after GPU work is issued,
// the reference is released here. The caller must provide room for one more entry. lastGpuRecord
// matters only on the GPU path without compute.
void SkinnedMeshRenderer::SubmitSkinningToDevice(SkinningRecord* record, bool lastGpuRecord, GfxDevice& device, GeometryJobData* entries,
                                                 uint32_t& entryCount)
{
    // Has to come before m_PendingDeviceWrite is overwritten below, or the earlier write could no
    // longer be waited for.
    CompletePendingWrite();
    if (!record->skinOnGpu)
    {
        if (m_SkinnedVertexBuffer == nullptr)
        {
            SkinningRecord::Release(record);
            return;
        }
        // The job reads vertices through pointers into the mesh's data, so the record takes hold
        // of that data first.
        record->sharedMeshData = m_CachedMesh->AcquireSharedData();
        m_PendingDeviceWrite = device.CreateGeometryJobFence();
        // A fence of 0 means that none was created; nothing is scheduled then.
        if (m_PendingDeviceWrite == 0)
        {
            SkinningRecord::Release(record);
            return;
        }
        GeometryJobData& entry = entries[entryCount++];
        // UpdateSkinnedMeshes passes uninitialised storage, so the entry is reset to its defaults
        // before single fields are set.
        entry = GeometryJobData();
        entry.jobIndex = m_PendingDeviceWrite;
        // The record's first four fields are the job's output record.
        entry.output = reinterpret_cast<GeometryJobOutput*>(record);
        entry.vertexBuffer = m_SkinnedVertexBuffer;
        entry.vertexOffset = 0;
        entry.vertexBytes = static_cast<uint32_t>(m_SkinnedVertexBuffer->desc.size);
        return;
    }
    // The pose upload holds its own reference (MakeGpuPoses) and drops it once uploaded.
    SkinOnGpuRecord skin;
    const MeshBuffers* buffers = m_CachedMesh->GetMeshBuffers();
    skin.boneCount = static_cast<uint32_t>(record->boneCount);
    skin.sourceBuffer = buffers != nullptr ? buffers->GetVertexStream(0).buffer : nullptr;
    skin.destinationBuffer = m_SkinnedVertexBuffer;
    skin.vertexCount = static_cast<uint32_t>(record->vertexCount);
    skin.bonesPerVertex = static_cast<uint32_t>(record->bonesPerVertex);
    skin.channelMask = m_CachedMesh->GetVertexData().GetStream(0).channelMask;
    skin.skinBuffer = static_cast<GfxBuffer*>(const_cast<void*>(record->gpuSkinSource));
    if (m_BoneMatrixBuffer != nullptr && UseComputePath())
    {
        skin.boneBuffer = m_BoneMatrixBuffer->Update(device, skin.boneCount, MakeGpuPoses(*record));
        device.SkinOnGpuCompute(skin);
    }
    else
    {
        if (const SkinBonePoses* poses = MakeGpuPoses(*record))
            device.UpdateSkinBonePoses(m_GpuSkinningObject, poses);
        skin.skinning = m_GpuSkinningObject;
        // Set for the last GPU record of a batch only, so a batch asks for one flush and not one
        // per renderer.
        skin.flush = lastGpuRecord;
        device.SkinOnGpu(skin);
    }
    SkinningRecord::Release(record);
}

// Skins a single renderer outside the batch, for AddAsRenderNode. It forms a batch of one, so its
// record counts as the last GPU record, and without a batcher the pose job is submitted directly.
// True means the work was handed on, not that it is finished: the caller still waits with
// CompletePendingWrite and checks the buffer.
bool SkinnedMeshRenderer::SkinImmediately()
{
    GfxDevice* device = CurrentGfxDevice();
    SkinningRecord* record = PrepareSkinningWithGpuSource(kSkinningPrepareAllowGpu, nullptr);
    if (record == nullptr || device == nullptr)
    {
        SkinningRecord::Release(record);
        return false;
    }
    GeometryJobData entry;
    uint32_t count = 0;
    SubmitSkinningToDevice(record, true, *device, &entry, count);
    // A GPU record adds no entry, so count stays 0 and there is no geometry job to schedule.
    if (count != 0)
        device->ScheduleGeometryJobs(&DeformSkinnedMeshJob, &entry, count);
    return true;
}

// Works in two passes: first all records are prepared, with their pose jobs gathered in one batch,
// then they are submitted and the CPU ones scheduled in a single call. For a CPU, a GPU and
// another GPU record, lastGpu is 2 and entryCount ends at 1. Renderers with a cloth are handled
// only when withoutCloth is false, and one by one.
void SkinnedMeshRenderer::UpdateSkinnedMeshes(bool withoutCloth, SkinnedMeshRenderer* const* renderers, int32_t count)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || count <= 0)
        return;
    if (!withoutCloth)
    {
        // The cloth group: prepared, skinned on the CPU and handed to the cloth at once.
        for (int32_t i = 0; i < count; ++i)
        {
            SkinnedMeshRenderer& renderer = *renderers[i];
            if (renderer.m_Cloth != nullptr && renderer.PrepareClothSkinning())
            {
                renderer.SkinForCloth();
                renderer.HandSkinnedVerticesToCloth(false);
                renderer.ReleaseClothSkinning();
            }
        }
        return;
    }
    dynamic_array<SkinningRecord*> records(kMemTempAlloc);
    dynamic_array<SkinnedMeshRenderer*> owners(kMemTempAlloc);
    records.reserve(size_t(count));
    owners.reserve(size_t(count));
    JobBatcher batcher;
    // The batcher never flushes by itself, so the pose jobs wait until the explicit Flush after
    // the loop.
    batcher.Init(JobBatcher::kFlagNone, JobBatcher::kNeverFlush);
    int32_t lastGpu = -1;
    for (int32_t i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer& renderer = *renderers[i];
        if (renderer.m_Cloth != nullptr)
            continue;
        SkinningRecord* record = renderer.PrepareSkinningWithGpuSource(kSkinningPrepareAllowGpu, &batcher);
        if (record == nullptr)
            continue;
        // Nobody here releases a CPU record once its job is scheduled, so the job has to do it.
        record->releaseAfterJob = 1;
        // This is an index into records, not into renderers. If renderer 1 of 0 to 3 is skipped
        // for its cloth and renderer 3 skins on the GPU, its index is 2.
        if (record->skinOnGpu)
            lastGpu = static_cast<int32_t>(records.size());
        records.push_back(record);
        owners.push_back(&renderer);
    }
    // Must precede the submission: the records' fences stand for these pose jobs, and device work
    // waiting for them needs the jobs to be under way.
    batcher.Flush();
    dynamic_array<GeometryJobData> entries(kMemTempAlloc);
    // Sized for the case that every record is skinned on the CPU; only the first entryCount
    // entries get filled and scheduled.
    entries.resize_uninitialized(records.size());
    uint32_t entryCount = 0;
    for (size_t i = 0; i < records.size(); ++i)
        owners[i]->SubmitSkinningToDevice(records[i], static_cast<int32_t>(i) == lastGpu, *device, entries.data(), entryCount);
    if (entryCount != 0)
        device->ScheduleGeometryJobs(&DeformSkinnedMeshJob, entries.data(), entryCount);
}

// Leaves the gathering to the manager; without one, nothing is skinned and outRenderers stays as
// it was.
void SkinnedMeshRenderer::UpdateAllSkinnedMeshes(bool withoutCloth, dynamic_array<SkinnedMeshRenderer*>* outRenderers)
{
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->PrepareSkinnedRenderers(withoutCloth, outRenderers);
}

// Makes sure the skinned vertices are current, then adds a node that draws the mesh with them.
// Skinning is repeated only if it is flagged as needed or no buffer exists yet, so a renderer
// already handled by UpdateSkinnedMeshes is normally just waited for. Returns the node's index, or
// -1 when the renderer can't be drawn.
int32_t SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    if (m_CachedMesh == nullptr)
        return -1;
    // Comes before the skinning, because the GPU path reads the mesh's vertex stream and skin
    // buffer from the device.
    if ((m_CachedMesh->GetDirtyFlags() & (kMeshDirtyVertices | kMeshDirtyIndices)) != 0)
        m_CachedMesh->UploadToGpu();
    if (m_Cloth != nullptr)
    {
        // Skinned outside the cloth job: the cloth reads its current particles back at once.
        if (m_NeedsSkinning || m_SkinnedVertexBuffer == nullptr)
        {
            if (!PrepareClothSkinning())
                return -1;
            SkinForCloth();
            HandSkinnedVerticesToCloth(true);
            ReleaseClothSkinning();
            ApplyClothResults();
        }
    }
    else if ((m_NeedsSkinning || m_SkinnedVertexBuffer == nullptr) && !SkinImmediately())
        return -1;
    // The node will draw from this buffer, so the job writing it has to be finished first.
    CompletePendingWrite();
    // Tested again because SkinImmediately can return true without leaving a buffer.
    if (m_SkinnedVertexBuffer == nullptr || args.cursor == nullptr)
        return -1;
    const int32_t index = RendererCore::FillRenderNode(queue, args);
    RenderNode& node = queue.GetNode(index);
    node.geometryKey = static_cast<int32_t>(m_CachedMesh->GetMeshID());
    void* memory = AllocateFromNodeCursor(*args.cursor, sizeof(MeshDrawSource));
    if (memory == nullptr)
    {
        // The node has been filled already, so the references it took are given back before the
        // failure is reported.
        ReleaseRenderNodeReferences(node);
        NoteRefusedNodeData(args);
        return -1;
    }
    auto* source = new (memory) MeshDrawSource();
    FillMeshDrawSource(*source, *m_CachedMesh, nullptr, GetInstanceID(), reinterpret_cast<uintptr_t>(m_SkinnedVertexBuffer),
                       reinterpret_cast<uintptr_t>(m_PreviousSkinnedVertexBuffer));
    node.customData = source;
    node.drawCallback = &DrawSkinnedNodeOnly;
    node.secondDrawCallback = &DrawSkinnedNodeWithPrevious;
    // Each skinned renderer draws from a vertex buffer of its own, so the node gets no batch
    // callback and is marked as not to be batched.
    node.batchDrawCallback = nullptr;
    node.cleanupCallback = &ReleaseMeshNodeData;
    node.nodeFlags = kRenderNodeDoNotBatch;
    return index;
}

// Writes the current pose as plain vertices into target, always on the CPU. The renderer's own
// mesh is refused as a target, since the deformation would overwrite its own source.
void SkinnedMeshRenderer::BakeMesh(Mesh& target)
{
    if (m_CachedMesh == nullptr || &target == m_CachedMesh)
        return;
    const InstanceID savedRoot = m_RootBone;
    // Cleared so that the set root bone doesn't take part in the baked matrices. The value is
    // restored at the very end, so don't add a return in between.
    m_RootBone = 0;
    SkinningRecord* record = PrepareSkinning(kSkinningPrepareNoVertexBuffer, nullptr);
    if (record != nullptr)
    {
        Mesh& source = *m_CachedMesh;
        // Private after UnshareDataIfShared: the target's block is written in place.
        target.UnshareDataIfShared();
        // The baked vertices are already deformed; with bone weights left in place, the target
        // could be skinned a second time.
        target.SetBoneWeights(nullptr, 0);
        const VertexData& from = source.GetVertexData();
        VertexData& to = const_cast<VertexData&>(target.GetVertexData());
        if (to.Resize(static_cast<uint32_t>(record->vertexCount), from.GetChannelMask(), ~from.GetChannelMask(), from.GetStreamLayout(),
                      from.GetChannelFormats()))
        {
            // Taken only after Resize, which may move the vertex memory.
            record->outputVertices = to.GetDataPtr() + to.GetStream(0).offset;
            DeformSkinnedMesh(*record);
            // Stream 0 was written by the deformation, so only the channels of the other streams
            // are copied: with a mask of binary 1011 and 0011 in stream 0, that leaves 1000.
            CopyVertexChannels(static_cast<uint32_t>(record->vertexCount), from.GetChannelMask() & ~from.GetStream(0).channelMask, from, to);
        }
        SkinningRecord::Release(record);
        MeshSharedData& shared = const_cast<MeshSharedData&>(target.GetSharedData());
        shared.indexFormat = source.GetSharedData().indexFormat;
        // When both meshes share one data block, the arrays are the same, and assigning them from
        // themselves must be avoided.
        if (&shared != &source.GetSharedData())
        {
            shared.indexBuffer.assign(source.GetSharedData().indexBuffer.begin(), source.GetSharedData().indexBuffer.end());
            shared.subMeshes.assign(source.GetSharedData().subMeshes.begin(), source.GetSharedData().subMeshes.end());
        }
        target.MarkModified(from.GetChannelMask(), true);
        const int32_t bones = GetBindposeCount();
        Transform* own = GetRenderingTransform();
        // Bounds are recomputed only for a mesh with bind poses; if there are none or the
        // calculation fails, this block leaves the target's bounds alone. A minimum of (-1, 0, -1)
        // and a maximum of (3, 2, 1) give centre (1, 1, 0) and extent (2, 1, 1).
        if (own != nullptr && bones > 0)
        {
            dynamic_array<Matrix4x4f> matrices(kMemTempAlloc);
            matrices.resize_uninitialized(size_t(bones));
            Vector3f minimum, maximum;
            if (CalculateBoneMatrices(own->GetWorldToLocalMatrixNoScale(), matrices.data(), bones) &&
                CalculateBoneBounds(matrices.data(), bones, minimum, maximum))
                target.SetBounds(AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f));
        }
    }
    m_RootBone = savedRoot;
}

// Builds a record with bone matrices and blend-shape weights only: no vertex pointers, no device
// buffer, and none of the renderer's fields change. The matrices come from the manager at once,
// relative to the given matrix, so there is no pose job to wait for. The caller owns the result;
// null comes back only without a mesh or a record.
SkinningRecord* SkinnedMeshRenderer::CreateSkinningRecordForSampling(const Matrix4x4f& matrix)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return nullptr;
    const int32_t bindPoses = static_cast<int32_t>(mesh->GetBindposes().size());
    const int32_t weights = GetActiveBlendShapeCount();
    SkinningRecord* record = SkinningRecord::Create(bindPoses, weights);
    if (record == nullptr)
        return nullptr;
    record->vertexCount = static_cast<int32_t>(mesh->GetVertexCount());
    record->skinOnGpu = 0;
    const bool withBones = bindPoses > 0 && mesh->CheckBoneIndices(bindPoses) && CanSkinWithBones();
    if (withBones)
    {
        record->boneCount = bindPoses;
        record->bonesPerVertex = ClampBonesPerVertex(GetQuality());
        record->boneInfluences = mesh->GetSkinWeights(record->bonesPerVertex);
        SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get();
        // Failed matrices don't fail the call: the bone count drops to 0, and the record is still
        // returned with its blend shapes.
        if (manager == nullptr || !manager->CalculateSkinMatrices(*this, matrix, mesh->GetBindposes().data(), record->boneMatrices, bindPoses))
            record->boneCount = 0;
    }
    if (weights > 0 && (withBones || m_MeshBlendShapeChannelCount != 0))
    {
        record->blendShapeCount = weights;
        std::copy(m_BlendShapeWeights.begin(), m_BlendShapeWeights.begin() + weights, record->blendShapeWeights);
        record->blendShapeData = &mesh->GetBlendShapeData();
    }
    return record;
}
} // namespace morix
