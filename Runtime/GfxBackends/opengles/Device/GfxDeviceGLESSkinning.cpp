// GfxDeviceGLES's GPU skinning operations, through transform feedback.
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Skinning/TransformFeedbackSkinning.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"

namespace morix
{
namespace
{
// The device's skinning data is its pose buffer.
BonePoseBuffer* AsPoseBuffer(GpuSkinningData* data) { return reinterpret_cast<BonePoseBuffer*>(data); }
} // namespace

// Returns null when the context cannot skin through transform feedback. The handle is the
// BonePoseBuffer itself under an opaque type, so it must only be turned back through AsPoseBuffer.
GpuSkinningData* GfxDeviceGLES::CreateGpuSkinningData()
{
    if (!m_Api.GetGLCapabilities().hasTransformFeedbackSkinning)
        return nullptr;
    return reinterpret_cast<GpuSkinningData*>(MORIX_NEW(BonePoseBuffer, kMemGfxDevice, m_Api, m_State));
}

void GfxDeviceGLES::DeleteGpuSkinningData(GpuSkinningData* skinning)
{
    if (BonePoseBuffer* poses = AsPoseBuffer(skinning))
        MORIX_DELETE(poses, kMemGfxDevice);
}

void GfxDeviceGLES::UpdateSkinBonePoses(GpuSkinningData* skinning, const SkinBonePoses* poses)
{
    if (poses == nullptr)
        return;
    // The poses are const, so the wait works on a copy of the fence. It has to finish before
    // Update reads the matrices, which jobs may still be writing.
    JobGroupHandle fence = poses->fence;
    SyncJobGroup(fence);
    if (BonePoseBuffer* buffer = AsPoseBuffer(skinning))
        buffer->Update(poses->matrices, poses->boneCount);
    // The release callback runs even when there was no buffer to update, so the caller's pose
    // memory is given back either way. Nothing may read poses after it.
    if (poses->release != nullptr)
        poses->release(poses);
}

void GfxDeviceGLES::SkinOnGpu(const SkinOnGpuRecord& skin)
{
    TransformFeedbackSkinRequest request;
    request.source = static_cast<BufferGLES*>(skin.sourceBuffer);
    // The stride comes from the source buffer's own description; without a buffer it is 0 and the
    // request carries a null source.
    request.sourceStride = skin.sourceBuffer != nullptr ? uint32_t(skin.sourceBuffer->desc.stride) : 0u;
    request.skinStream = static_cast<BufferGLES*>(skin.skinBuffer);
    request.poses = AsPoseBuffer(skin.skinning);
    request.destination = static_cast<BufferGLES*>(skin.destinationBuffer);
    request.vertexCount = skin.vertexCount;
    request.bonesPerVertex = skin.bonesPerVertex;
    request.channelFlags = static_cast<SkinningChannelFlags>(skin.channelMask);
    SkinWithTransformFeedback(m_Api, m_State, *this, request, skin.flush);
}
} // namespace morix
