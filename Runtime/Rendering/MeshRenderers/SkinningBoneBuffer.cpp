#include "Runtime/Rendering/MeshRenderers/SkinningBoneBuffer.h"

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"

namespace morix
{
GfxBuffer* SkinningBoneBuffer::Update(GfxDevice& device, uint32_t boneCount, const SkinBonePoses* poses)
{
    if (m_Buffer == nullptr || boneCount != m_BoneCount)
    {
        Release();
        m_BoneCount = boneCount;
        if (boneCount != 0)
        {
            // Ids come from the device the render thread drives, so that every thread's buffers
            // share them.
            GfxDevice* backend = BackendGfxDevice() != nullptr ? BackendGfxDevice() : &device;
            GfxBufferDesc desc;
            desc.size = uint64_t(boneCount) * sizeof(Matrix4x4f);
            desc.target = kSkinningBoneBufferTarget;
            desc.stride = sizeof(Matrix4x4f);
            desc.reserved = static_cast<int32_t>(backend->NewBufferID());
            m_Buffer = device.CreateBuffer(desc, nullptr);
        }
    }
    // Also without a buffer: the device waits for the job and releases it.
    if (poses != nullptr)
        device.UpdateSkinBonePosesCompute(m_Buffer, poses);
    return m_Buffer;
}

void SkinningBoneBuffer::Release()
{
    if (m_Buffer != nullptr)
    {
        if (GfxDevice* device = CurrentOrMainGfxDevice())
            device->DeleteBuffer(m_Buffer);
    }
    m_Buffer = nullptr;
}
} // namespace morix
