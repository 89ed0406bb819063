/*
 * Skins meshes on the GPU by binding bone, source, skin and output buffers to a compute shader and
 * dispatching one of its kernels. The shader is reached only through installed hooks, and is
 * loaded by the first skinning call and cached. Bone matrices arrive separately: their upload
 * waits for the jobs that produce them and then hands the pose record back.
 */
#include "Runtime/GfxDevice/Base/GfxDevice.h"

// GPU skinning with the built-in compute shader (ComputeSkinning.h).

#include <atomic>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Geometry/ComputeSkinning.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const GfxComputeSkinningHooks*> s_SkinningHooks;
// Loaded on first use and kept while the hooks stay.
std::atomic<ComputeSkinningShader*> s_SkinningShader{nullptr};

constexpr uint32_t kSkinnableChannels = kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskTangent;

// The strings are the shader's own property names, so a rename on either side must be made on
// both.
struct SkinningPropertyNames
{
    FastPropertyName bones{"g_mBones"};
    FastPropertyName sourceVertices{"g_SourceVBO"};
    FastPropertyName sourceSkin{"g_SourceSkin"};
    FastPropertyName outputVertices{"g_MeshVertsOut"};
    FastPropertyName vertexCount{"g_VertCount"};
};

// Interned once, on first use.
const SkinningPropertyNames& SkinningNames()
{
    // A function-local static is built on the first call, thread-safely, so no name is interned
    // during static initialization.
    static const SkinningPropertyNames names;
    return names;
}
} // namespace

void SetGfxComputeSkinningHooks(const GfxComputeSkinningHooks* hooks)
{
    s_SkinningHooks.Set(hooks);
    // The cached shader came from the previous hooks; clearing it makes the next skinning call
    // load one through the new hooks.
    s_SkinningShader.store(nullptr, std::memory_order_release);
}
const GfxComputeSkinningHooks* GetGfxComputeSkinningHooks() { return s_SkinningHooks.Get(); }

// Positions are mandatory and channels other than position, normal and tangent are refused with
// -1. Normals add 1, tangents add 2 and each pair of bones adds 4: all three channels with 4 bones
// give 1 + 2 + 4 * 2 = 11, positions alone with 1 bone give 0.
int GetComputeSkinningKernel(uint32_t channelMask, uint32_t bonesPerVertex)
{
    if ((channelMask & kShaderChannelMaskVertex) == 0 || (channelMask & ~kSkinnableChannels) != 0)
        return -1;
    return ((channelMask & kShaderChannelMaskNormal) != 0 ? 1 : 0) + ((channelMask & kShaderChannelMaskTangent) != 0 ? 2 : 0) +
           4 * int(bonesPerVertex / 2);
}

void GfxDevice::SkinOnGpuCompute(const SkinOnGpuRecord& skin)
{
    const GfxComputeSkinningHooks* hooks = s_SkinningHooks.Get();
    if (hooks == nullptr || hooks->LoadSkinningShader == nullptr || hooks->SetValueParam == nullptr || hooks->SetBufferParam == nullptr ||
        hooks->DispatchKernel == nullptr)
        return;
    ComputeSkinningShader* shader = s_SkinningShader.load(std::memory_order_acquire);
    if (shader == nullptr)
    {
        shader = hooks->LoadSkinningShader();
        // A failed load is not cached, so the next call tries again.
        if (shader == nullptr)
            return;
        s_SkinningShader.store(shader, std::memory_order_release);
    }
    const int kernel = GetComputeSkinningKernel(skin.channelMask, skin.bonesPerVertex);
    if (kernel < 0)
        return;
    const SkinningPropertyNames& names = SkinningNames();
    const uint32_t vertexCount = skin.vertexCount;
    // The vertex count is set once for the shader, while the buffers below are bound to the chosen
    // kernel.
    hooks->SetValueParam(shader, names.vertexCount.GetId(), sizeof(vertexCount), &vertexCount);
    hooks->SetBufferParam(shader, kernel, names.bones.GetId(), skin.boneBuffer);
    hooks->SetBufferParam(shader, kernel, names.sourceVertices.GetId(), skin.sourceBuffer);
    hooks->SetBufferParam(shader, kernel, names.sourceSkin.GetId(), skin.skinBuffer);
    hooks->SetBufferParam(shader, kernel, names.outputVertices.GetId(), skin.destinationBuffer);
    // Rounds up so that a last, partly filled group still runs. The 64-bit sum cannot wrap for
    // vertex counts near the 32-bit limit.
    hooks->DispatchKernel(shader, kernel, int((uint64_t(vertexCount) + kComputeSkinningGroupSize - 1) / kComputeSkinningGroupSize), 1, 1);
}

void GfxDevice::UpdateSkinBonePosesCompute(GfxBuffer* boneBuffer, const SkinBonePoses* poses)
{
    if (poses == nullptr)
        return;
    // The poses are const, so the wait works on a copy of the fence. It must come before the
    // matrices are read.
    JobGroupHandle fence = poses->fence;
    SyncJobGroup(fence);
    if (boneBuffer != nullptr && poses->matrices != nullptr && poses->boneCount != 0)
        SetComputeBufferData(boneBuffer, poses->matrices, size_t(poses->boneCount) * sizeof(Matrix4x4f), 0);
    // Runs even when nothing was uploaded, and last, because the release may end the record's
    // life.
    if (poses->release != nullptr)
        poses->release(poses);
}
} // namespace morix
