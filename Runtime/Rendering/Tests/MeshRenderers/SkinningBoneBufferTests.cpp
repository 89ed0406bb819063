#include "Runtime/Rendering/MeshRenderers/SkinningBoneBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Buffers of their own for the spy to hand out, and what happened to them in order: "create
// <bytes>", "delete <bytes>" and "upload <bytes>" (of the buffer uploaded into, "none" without).
class BoneBufferDevice : public test::SpyGfxDevice
{
public:
    explicit BoneBufferDevice(std::vector<std::string>& events, const char* name) : m_Events(events), m_Name(name)
    {
        SetExpectOwnerThread(false);
    }
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data) override
    {
        SpyGfxDevice::CreateBuffer(desc, data);
        m_Made.push_back(std::make_unique<GfxBuffer>());
        m_Made.back()->desc = desc;
        m_Events.push_back(m_Name + " create " + std::to_string(desc.size));
        return m_Made.back().get();
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        SpyGfxDevice::DeleteBuffer(buffer);
        m_Events.push_back(m_Name + " delete " + std::to_string(buffer->desc.size));
    }
    void UpdateSkinBonePosesCompute(GfxBuffer* buffer, const SkinBonePoses* poses) override
    {
        m_Events.push_back(m_Name + " upload " + (buffer != nullptr ? std::to_string(buffer->desc.size) : std::string("none")));
        SpyGfxDevice::UpdateSkinBonePosesCompute(buffer, poses);
    }

private:
    std::vector<std::string>& m_Events;
    std::string m_Name;
    std::vector<std::unique_ptr<GfxBuffer>> m_Made;
};

int s_Released = 0;

// Steps of bone counts: a new count gives the old buffer back (on the main device, the skinning
// thread's device making the new one) before the new one is made; the same count makes nothing;
// a count of 0 gives the buffer back and makes none. Every step's poses reach the upload, which
// releases them, also without a buffer.
TEST(SkinningBoneBuffer, ACountChangeReleasesTheOldBufferBeforeMakingOneOfTheNewSize)
{
    std::vector<std::string> events;
    BoneBufferDevice main(events, "main");
    BoneBufferDevice skinning(events, "skinning");
    GfxDevice* savedMain = GetMainGfxDevice();
    SetMainGfxDevice(&main);
    struct Step
    {
        uint32_t bones;
        std::vector<std::string> expected;
    };
    const Step steps[] = {
        {3, {"skinning create 192", "skinning upload 192"}},
        {3, {"skinning upload 192"}},
        {5, {"main delete 192", "skinning create 320", "skinning upload 320"}},
        {0, {"main delete 320", "skinning upload none"}},
        {0, {"skinning upload none"}},
        {2, {"skinning create 128", "skinning upload 128"}},
    };
    SkinningBoneBuffer buffer;
    std::vector<int32_t> ids;
    s_Released = 0;
    int stepIndex = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(stepIndex++);
        events.clear();
        SkinBonePoses poses;
        poses.boneCount = step.bones;
        poses.release = [](const SkinBonePoses*) { ++s_Released; };
        GfxBuffer* made = buffer.Update(skinning, step.bones, &poses);
        EXPECT_EQ(events, step.expected);
        EXPECT_EQ(made, buffer.GetBuffer());
        EXPECT_EQ(made == nullptr, step.bones == 0);
        if (made != nullptr)
        {
            EXPECT_EQ(made->desc.target, 4);
            EXPECT_EQ(made->desc.stride, 64);
            EXPECT_EQ(made->desc.usage, 0);
            EXPECT_EQ(made->desc.flags, 0);
            EXPECT_NE(made->desc.reserved, 0);
            if (ids.empty() || ids.back() != made->desc.reserved)
                ids.push_back(made->desc.reserved);
        }
    }
    EXPECT_EQ(s_Released, 6);
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);

    events.clear();
    buffer.Release();
    buffer.Release();
    EXPECT_EQ(events, std::vector<std::string>{"main delete 128"});
    EXPECT_EQ(buffer.GetBuffer(), nullptr);
    SetMainGfxDevice(savedMain);
}

// A count large enough that 64 bytes each passes 32 bits keeps its whole size.
TEST(SkinningBoneBuffer, TheSizeOfALargeCountIsWorkedOutInSixtyFourBits)
{
    std::vector<std::string> events;
    BoneBufferDevice device(events, "device");
    GfxDevice* savedMain = GetMainGfxDevice();
    SetMainGfxDevice(&device);
    {
        SkinningBoneBuffer buffer;
        GfxBuffer* made = buffer.Update(device, 0x4000001u, nullptr);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->desc.size, uint64_t(0x4000001u) * 64u);
    }
    EXPECT_EQ(events.back(), "device delete " + std::to_string(uint64_t(0x4000001u) * 64u)) << "given back when the holder goes";
    SetMainGfxDevice(savedMain);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
