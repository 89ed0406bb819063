#pragma once
// The bone matrices a skinned mesh renderer hands to compute skinning: one device buffer of
// 64 bytes per bone, made for the count it holds and made again when the count changes.
//
//     GfxBuffer* bones = m_BoneBuffer.Update(device, boneCount, poses);
//     ... device.SkinOnGpuCompute(skin with bones);
//
// Threads: the thread that skins, with that thread's device; the old buffer is released on
// CurrentOrMainGfxDevice, so a release from anywhere reaches the device that owns it.

#include <cstdint>

namespace morix
{
class GfxDevice;
struct GfxBuffer;
struct SkinBonePoses;

// The device buffer kind of bone matrices.
constexpr int32_t kSkinningBoneBufferTarget = 4;

class SkinningBoneBuffer
{
public:
    SkinningBoneBuffer() = default;
    ~SkinningBoneBuffer() { Release(); }
    SkinningBoneBuffer(const SkinningBoneBuffer&) = delete;
    SkinningBoneBuffer& operator=(const SkinningBoneBuffer&) = delete;

    // Without a buffer or for another count: the old buffer released, a new one of
    // boneCount x 64 bytes made on device (its id from the back end's), none for a count of 0.
    // Then the poses (may be null) go to the device's upload into it, which releases them; the
    // buffer is returned.
    GfxBuffer* Update(GfxDevice& device, uint32_t boneCount, const SkinBonePoses* poses);
    // Gives the buffer back; the handle becomes null.
    void Release();

    uint32_t GetBoneCount() const { return m_BoneCount; }
    GfxBuffer* GetBuffer() const { return m_Buffer; }

private:
    uint32_t m_BoneCount = 0;
    GfxBuffer* m_Buffer = nullptr;
};
} // namespace morix
